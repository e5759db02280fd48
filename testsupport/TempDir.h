#pragma once
// A temporary folder for one test, removed with everything in it when the test ends.
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

namespace testsupport {

class TempDir {
public:
    TempDir();
    const QString& path() const { return m_path; }
    /// path() + "/" + relative
    QString file(const QString& relative) const;

private:
    QTemporaryDir m_dir;
    QString m_path;
};

} // namespace testsupport
