/*
 * Makes a uniquely named folder with mkdtemp, keeps its canonical path and removes the tree on
 * destruction; when that fails, the test is marked failed.
 */
#include "testsupport/TempDir.h"

#include "platform/FileSystem.h"
#include "platform/PathEncoding.h"
#include "testsupport/Sandbox.h"

#include <QtCore/QDir>
#include <gtest/gtest.h>

#include <cstdlib>

namespace testsupport {

TempDir::TempDir() : TempDir(QDir::tempPath())
{
}

TempDir::TempDir(const QString& parent)
{
    // mkdtemp fills in the X's in this buffer, so the name is decoded only afterwards.
    QByteArray pattern = plat::encodePath(parent + QStringLiteral("/t-XXXXXX"));
    const bool made = ::mkdtemp(pattern.data()) != nullptr;
    EXPECT_TRUE(made) << "cannot make a temporary folder under " << qPrintable(parent);
    // Canonical, so that paths compare equal to what the code under test computes.
    if (made)
        m_path = plat::canonicalPath(plat::decodePath(pattern));
}

TempDir::~TempDir()
{
    // Empty when no folder was made.
    if (!m_path.isEmpty())
        removeTree(m_path);
}

QString TempDir::file(const QString& relative) const
{
    return m_path + u'/' + relative;
}

} // namespace testsupport
