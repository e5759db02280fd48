// The notice of the missing document converter: its texts, its link, and that it is shown only
// while the converter is missing.
#include "rendition/ui/OivtDownload.h"

#include "Common/ui/StaticLink.h"
#include "testsupport/DialogAnswers.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TempDir.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtWidgets/QDialog>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Checks the texts twice: on the widgets themselves, then as the dialog answer hook sees them once
// the notice is run.
TEST(OivtDownload, TheNoticeSaysWhatIsMissingAndLinksToTheHelpPage)
{
    OivtDownload notice;
    EXPECT_EQ(notice.windowTitle(), QStringLiteral("Missing Oracle OIVT Library"));
    EXPECT_EQ(notice.m_link->text(), QStringLiteral("Oracle OIVT evaluation copy"));
    EXPECT_EQ(notice.m_link->m_link, QStringLiteral("https://www.varrick.com/zandrel/help/Appendix.htm#_document_converter"));
    EXPECT_TRUE(IsOpenableLink(notice.m_link->m_link));

    // The answer has to be queued before DoModal, which would otherwise find none for the notice.
    testsupport::DialogAnswers answers;
    answers.answer(QDialog::Accepted, QStringLiteral("OivtDownload"));
    EXPECT_EQ(notice.DoModal(), QDialog::Accepted);
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_EQ(answers.seen()[0].id, OivtDownload::IDD);
    EXPECT_TRUE(answers.seen()[0].text.contains(
        QStringLiteral("To perform PDF rendition or to view non-text file, Oracle OIVT library should be installed on the system.")));
    EXPECT_TRUE(answers.seen()[0].text.contains(QStringLiteral(
        "You can download its evaluation copy from Zandrel website.  Click the following link to download / install it:")));
}

// Both halves use the same PATH and differ only in the program file, so a result remembered from
// the first call would fail the second.
TEST(OivtDownload, ShownOnlyWhileTheConverterIsMissing)
{
    testsupport::TempDir dir;
    const QString bin = dir.file(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    // PATH holds nothing but an empty folder, so a converter installed on the test machine can't
    // be found.
    testsupport::ScopedEnv path("PATH", bin.toUtf8());
    {
        testsupport::DialogAnswers answers;
        answers.answer(QDialog::Accepted, QStringLiteral("OivtDownload"));
        EXPECT_TRUE(ShowOivtDownloadIfMissing(nullptr));
        EXPECT_EQ(answers.unusedAnswers(), 0) << "the notice was shown";
    }
    QFile program(bin + QStringLiteral("/soffice"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\n");
    program.close();
    // QFile creates the file without execute permission, so it is added here to make it count as a
    // program.
    ASSERT_EQ(::chmod(program.fileName().toUtf8().constData(), 0755), 0);
    testsupport::DialogAnswers none;
    EXPECT_FALSE(ShowOivtDownloadIfMissing(nullptr)) << "installed: no notice (an unanswered one fails the test)";
    EXPECT_TRUE(none.seen().isEmpty());
}

} // namespace
