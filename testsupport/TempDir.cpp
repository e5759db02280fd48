#include "testsupport/TempDir.h"

#include <QtCore/QDir>
#include <gtest/gtest.h>

namespace testsupport {

TempDir::TempDir()
    : m_dir(QDir::tempPath() + QStringLiteral("/t-XXXXXX"))
{
    EXPECT_TRUE(m_dir.isValid()) << "cannot make a temporary folder under " << qPrintable(QDir::tempPath());
    // Canonical, so that paths compare equal to what the code under test computes.
    m_path = QDir(m_dir.path()).canonicalPath();
}

QString TempDir::file(const QString& relative) const
{
    return m_path + u'/' + relative;
}

} // namespace testsupport
