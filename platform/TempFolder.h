#pragma once
// The per-user private temporary folder and exclusive temporary files in it.
//
// The folder is $TMPDIR/zandrel-<uid> (TMPDIR defaults to /tmp), created with mode 0700. An
// existing one is used only when it is a real folder (not a symlink), owned by this user and
// not open to group or others; otherwise a fresh folder zandrel-<uid>.XXXXXX is made with
// mkdtemp for this process (and removed with everything in it when the process that made it
// exits normally), or, when that fails too, privateTempFolder() returns "" and says why. Files
// are created with O_CREAT|O_EXCL and mode 0600 and never re-created by name.
#include <QtCore/QString>
#include <functional>

namespace plat {

/// The private temp folder (no trailing "/"), or "" with errorText set when none can be had.
QString privateTempFolder(QString* errorText = nullptr);

/// A sub-folder of the private temp folder, created 0700 when missing and checked like the
/// folder itself (e.g. "zandrel_log"). "" when it cannot be had.
QString privateTempSubFolder(const QString& name, QString* errorText = nullptr);

/// Creates a new empty file named prefix + unique part + suffix in folder (empty: the
/// private temp folder), exclusively, mode 0600. Returns its path, or "" on failure.
QString createTempFile(const QString& prefix, const QString& suffix = {}, const QString& folder = {},
                       QString* errorText = nullptr);

/// For tests only: makes the unique part of temporary file names come from source (empty
/// function: random again), so that a test can plant an entry under the next name.
void setTempNameSourceForTests(std::function<QString()> source);

/// A temporary file with one owner: created like createTempFile, removed when the owner ends
/// (unless released). The file descriptor stays open for writing until close().
class TempFile {
public:
    TempFile() = default;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    TempFile(TempFile&& other) noexcept;
    TempFile& operator=(TempFile&& other) noexcept;
    ~TempFile();

    /// False on failure, with errorText() and errno saying why.
    bool create(const QString& prefix, const QString& suffix = {}, const QString& folder = {});
    bool isValid() const { return !m_path.isEmpty(); }
    const QString& path() const { return m_path; }
    int fd() const { return m_fd; }
    /// Writes all bytes at the current position. False on any short or failed write.
    bool write(const QByteArray& bytes);
    /// Closes the descriptor. False when the close reported an error (a write the file system
    /// could not complete), with errorText() saying why; the descriptor is closed either way.
    bool close();
    /// Keeps the file: the owner no longer removes it. Returns the path.
    QString release();
    /// Closes and removes the file now.
    void remove();
    QString errorText() const { return m_error; }

private:
    QString m_path;
    int m_fd = -1;
    QString m_error;
};

} // namespace plat
