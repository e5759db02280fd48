#pragma once
// A folder tree as one value, for comparing it before and after a test's steps.
#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>

namespace testsupport {

/// Every file and folder below root: its name relative to root ("/a/b") -> its content, "<dir>"
/// for a folder. A symbolic link is not entered; it stands with what reading through it gives
/// ("<unreadable>" when that fails, as for a link to a folder).
QMap<QString, QByteArray> treeContents(const QString& root);

} // namespace testsupport
