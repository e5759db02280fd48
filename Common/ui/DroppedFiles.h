#pragma once
// Files and folders dropped from a file manager: a drop carries them as file: URLs (the MIME
// type text/uri-list). The controls that take drops read them here.
#include <QtCore/QStringList>

class QDropEvent;
class QMimeData;

/// The local paths of a drop in its order, each without a trailing "/" (the root "/" stays as it
/// is). URLs that name no local file are left out; empty when the drop holds no files.
QStringList DroppedFilePaths(const QMimeData* data);
/// path without trailing "/" separators; "/" itself is kept.
QString WithoutTrailingSeparator(const QString& path);
/// Accepts a drag (entering or moving) that carries files and ignores any other.
void AcceptFileDrag(QDropEvent* event);
/// The paths a drop carries, the drop accepted; empty, and the drop ignored, when it has none.
QStringList TakeDroppedFiles(QDropEvent* event);
