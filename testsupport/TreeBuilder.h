#pragma once
// Builds a folder tree for a test: files with content or size, folders, symbolic links,
// modification times and modes. A call that the file system refuses records a test failure
// (ADD_FAILURE) and the test goes on.
#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QString>

namespace testsupport {

/// Where a TreeBuilder makes its entries when not on the disk (an in-memory file system). Each
/// call returns false when the entry cannot be made or read.
class TreeTarget {
public:
    virtual ~TreeTarget() = default;
    /// The folder and the folders above it that are missing.
    virtual bool makeFolders(const QString& path) = 0;
    /// A file with this content (replacing one that is there); its folder must exist.
    virtual bool writeFile(const QString& path, const QByteArray& content) = 0;
    virtual bool makeSymlink(const QString& path, const QString& target) = 0;
    /// Modification (and access) time of an entry, the link itself for a link.
    virtual bool setTimes(const QString& path, qint64 unixSeconds) = 0;
    virtual bool setMode(const QString& path, unsigned int mode) = 0;
    /// The whole content of a file ("" when it cannot be read).
    virtual QByteArray readFile(const QString& path) = 0;
};

class TreeBuilder {
public:
    /// Builds below root on the disk, or through target when given (not owned).
    explicit TreeBuilder(QString root, TreeTarget* target = nullptr) : m_root(std::move(root)), m_target(target) {}
    TreeTarget* target() const { return m_target; }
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
    bool makeParent(const QString& full) const;

    QString m_root;
    TreeTarget* m_target = nullptr;
};

/// Writes content as the whole file at path, its folder made when missing.
void writeFile(const QString& path, const QByteArray& content);
/// The whole content of the file at path ("" when it cannot be read).
QByteArray readFile(const QString& path);
/// The whole content of the file at path, or whenUnreadable (a marker such as "<missing>") for a
/// test that must tell an empty file from none.
QByteArray readFile(const QString& path, const QByteArray& whenUnreadable);

} // namespace testsupport
