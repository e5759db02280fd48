// Whether the document converter is installed: its program found on the search path or not.
#include "rendition/DocumentConverter.h"

#include "testsupport/ScopedEnv.h"
#include "testsupport/TempDir.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Puts a private folder alone on PATH and checks the lookup in three states: the folder empty, the
// program's file there without an execute bit, and the same file made executable, when its full
// path must come back.
TEST(DocumentConverter, FoundOnlyWhenItsProgramIsOnThePath)
{
    testsupport::TempDir dir;
    const QString bin = dir.file(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    {
        testsupport::ScopedEnv path("PATH", bin.toUtf8());
        EXPECT_FALSE(IsDocumentConverterInstalled()) << "nothing on the path";
        EXPECT_TRUE(FindDocumentConverter().isEmpty());

        const QString program = bin + QStringLiteral("/soffice");
        QFile file(program);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        EXPECT_FALSE(IsDocumentConverterInstalled()) << "a file that cannot be run is not the program";
        // The file's content and place stay the same, so the execute bits alone turn the answer;
        // the lookup has to look again on each call and can't keep its earlier result.
        ASSERT_EQ(::chmod(program.toUtf8().constData(), 0755), 0);
        EXPECT_TRUE(IsDocumentConverterInstalled());
        EXPECT_EQ(FindDocumentConverter(), program);
    }
}

} // namespace
