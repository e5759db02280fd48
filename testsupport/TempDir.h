#pragma once
// A temporary folder for one test, removed with everything in it when the test ends, names
// that are not valid UTF-8 included (removeTree of Sandbox.h).
#include <QtCore/QString>

namespace testsupport {

class TempDir {
public:
    TempDir();
    /// A folder in parent instead of the sandbox's temporary folder (another file system).
    explicit TempDir(const QString& parent);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const QString& path() const { return m_path; }
    /// path() + "/" + relative
    QString file(const QString& relative) const;

private:
    QString m_path;
};

} // namespace testsupport
