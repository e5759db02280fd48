#pragma once
// The folder picker, a modal dialog that the dialog answer hook can answer.
#include <QtCore/QString>

class QWidget;

/// path holds the start folder on entry (may be empty) and the chosen
/// folder on return. True when a folder was chosen. Answerable by the dialog hook (kind
/// "BrowseForFolder"): an answer of 1 (accepted) chooses the start folder, anything else is
/// Cancel.
bool BrowseForFolder(QWidget* owner, const QString& title, QString& path);
