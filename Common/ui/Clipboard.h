#pragma once
// The clipboard's text. Without a GUI application there is no clipboard: every function then
// reports failure (false).
#include <QtCore/QString>

/// Puts text on the clipboard; false for an empty text or when the clipboard refused it.
bool CopyTextToClipboard(const QString& text);
/// The clipboard's text; false when it holds none.
bool GetClipboardText(QString& text);
bool IsClipboardTextAvailable();
/// 13, the clipboard format number of Unicode text.
unsigned GetUnicodeClipboardFormat();
