#pragma once
// Builds a folder tree for a test: files with content or size, folders, symbolic links,
// modification times and modes. A call that the file system refuses records a test failure
// (ADD_FAILURE) and the test goes on.
#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QString>

namespace testsupport {

class TreeBuilder {
public:
    explicit TreeBuilder(QString root) : m_root(std::move(root)) {}
    const QString& root() const { return m_root; }
    QString path(const QString& relative) const;

    /// A file with this content; missing parent folders are made.
    TreeBuilder& file(const QString& relative, const QByteArray& content = {});
    /// A file of size bytes of a repeating pattern that depends on seed (so two files of one
    /// size and seed are equal, and different seeds differ).
    TreeBuilder& sizedFile(const QString& relative, qint64 size, int seed = 0);
    TreeBuilder& folder(const QString& relative);
    /// A symbolic link at relative pointing at target (taken as written).
    TreeBuilder& symlink(const QString& relative, const QString& target);
    /// Sets the modification time (and access time) of an entry, without following a link.
    TreeBuilder& mtime(const QString& relative, const QDateTime& when);
    TreeBuilder& mtime(const QString& relative, qint64 unixSeconds);
    TreeBuilder& mode(const QString& relative, unsigned int mode);

    /// Content of a file in the tree ("" when it cannot be read).
    QByteArray read(const QString& relative) const;

    /// The pattern sizedFile writes, for comparing.
    static QByteArray pattern(qint64 size, int seed);

private:
    QString m_root;
};

/// Writes content as the whole file at path, its folder made when missing.
void writeFile(const QString& path, const QByteArray& content);
/// The whole content of the file at path ("" when it cannot be read).
QByteArray readFile(const QString& path);

} // namespace testsupport
