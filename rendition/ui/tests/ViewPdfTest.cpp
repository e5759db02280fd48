// Showing a written PDF: the desktop asked for its program of PDF files, its opener judged by
// how it ends however late, the suite's viewer when the desktop cannot show the file, and a
// message when nothing can.
#include "rendition/ui/PdfRenditionSteps.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/system/SiblingPrograms.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "testsupport/DialogAnswers.h"
#include "testsupport/TempDir.h"
#include "testsupport/TempRegistry.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

namespace {

// Runs ViewPdf and OfferToOpenPdf against real shell scripts that stand in for the desktop's
// opener, its query for the PDF program and the suite's viewer. The start hook writes down each
// program started, while message boxes are answered from m_answers, so a test compares two plain
// lists: what ran and what the user was told.
class ViewPdfTest : public ::testing::Test {
protected:
    ViewPdfTest()
    {
        // An entry is the program's file name, a space and its arguments, as in "opener
        // /tmp/x/out.pdf". Leaving out the program's folder lets a test name a script without
        // knowing where the temp folder put it.
        m_previousHook = plat::setProcessStartHook([this](const plat::StartedProcess& started) {
            m_started << QFileInfo(started.program).fileName() + ' ' + started.arguments.join(' ');
        });
    }
    ~ViewPdfTest() override
    {
        // The hook captures this fixture, so it has to be taken out before m_started goes; the
        // opener setting outlives a test in the same way and is cleared next.
        plat::setProcessStartHook(m_previousHook);
        SetDesktopOpenerForTests({});
    }
    // A program that runs the shell text given, as the desktop's opener or the viewer.
    QString Script(const QString& name, const QByteArray& body)
    {
        const QString path = m_dir.file(name);
        testsupport::writeFile(path, "#!/bin/sh\n" + body + "\n");
        // The scripts are started as programs by their path, which fails without the execute bit.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    // The viewer is found through its App Paths entry. Taking the entry out matters as much as
    // setting it, since the rows of one test share a registry and an earlier row has already
    // registered the viewer.
    void RegisterViewer(bool registered)
    {
        if (registered)
            plat::Registry::setValue(plat::RegRoot::LocalMachine, AppPathsKey(QStringLiteral("Tolvery.exe")), QString(),
                                     plat::RegValue::fromString(Script("viewer", "exit 0")));
        else
            plat::Registry::deleteValue(plat::RegRoot::LocalMachine, AppPathsKey(QStringLiteral("Tolvery.exe")), QString());
    }
    // Texts of the boxes seen since the test began, oldest first; a caller that wants one step's
    // boxes cuts the list itself.
    QStringList Messages() const
    {
        QStringList texts;
        for (const plat::DialogRequest& request : m_answers.seen())
            texts << request.text;
        return texts;
    }

    testsupport::TempDir m_dir;
    testsupport::TempRegistry m_registry;
    testsupport::DialogAnswers m_answers;
    QStringList m_started;
    plat::ProcessStartHookFn m_previousHook;
};

TEST_F(ViewPdfTest, TheViewerShowsWhatTheDesktopCannotAndTheUserHearsWhenNothingCan)
{
    const QString pdf = m_dir.file("out.pdf");
    const QString told = "\nShellExecuteEx() failed with [" + pdf + "]...\n\nTherefore, it will be opened with Tolvery.";
    const struct {
        const char* query;       // the desktop's answer to which program opens PDF files
        const char* opener;      // the desktop opener's shell text
        bool viewerRegistered;
        bool shown;
        QStringList started;     // programs started but the query
        QStringList messages;    // boxes shown
        const char* why;
    } cases[] = {
        {"echo viewer.desktop", "exit 0", true, true, {"opener " + pdf}, {}, "the desktop's viewer took it"},
        {"echo viewer.desktop", "exec sleep 1", true, true, {"opener " + pdf}, {},
         "an opener still running shows the file"},
        {"exit 0", "exit 3", true, true, {"viewer " + pdf}, {"The desktop has no program for PDF files." + told},
         "no PDF viewer on the desktop: its opener is not tried, the suite's viewer shows it, and the user is told "
         "why in sentences of their own"},
        {"exit 0", "exit 3", false, false, {},
         {"The desktop has no program for PDF files." + told,
          pdf + " could not be shown: the desktop has no program for PDF files, and Tolvery could not open it either."},
         "neither can: the user is told"},
        {"exit 5", "exit 0", true, true, {"opener " + pdf}, {}, "a desktop that cannot be asked: its opener decides"},
    };
    // Each row expects the query to be asked afresh, even right after a row in which the desktop
    // failed; a failure must not carry over once the opener is set anew.
    for (const auto& c : cases) {
        SetDesktopOpenerForTests(Script("opener", c.opener), Script("query", c.query));
        RegisterViewer(c.viewerRegistered);
        m_answers.always(IDOK, "CMessageBoxDialog");
        m_started.clear();
        // seen() grows from row to row, so the count taken here marks where this row's boxes
        // begin.
        const int seenBefore = m_answers.seen().size();
        EXPECT_EQ(ViewPdf(pdf), c.shown) << c.why;
        // Until the opener has ended: it decides what is shown.
        FinishPendingPdfViews();
        // The first "query" is the script's name, the second its first argument. The query must
        // come before the opener or viewer, which is why the next check skips one entry.
        EXPECT_EQ(m_started.value(0), "query query default application/pdf") << c.why;
        EXPECT_EQ(m_started.mid(1), c.started) << c.why;
        EXPECT_EQ(Messages().mid(seenBefore), c.messages) << c.why;
    }
}

TEST_F(ViewPdfTest, AnOpenerThatFailsLateStillHandsTheFileToTheViewer)
{
    // Slower than any fixed wait for the opener's verdict would allow.
    const QString pdf = m_dir.file("out.pdf");
    const QString opener = Script("opener", "sleep 2.5; exit 3");
    SetDesktopOpenerForTests(opener, Script("query", "echo viewer.desktop"));
    RegisterViewer(true);
    m_answers.always(IDOK, "CMessageBoxDialog");
    // True while the opener is still asleep: the call does not wait 2.5 seconds for the verdict.
    EXPECT_TRUE(ViewPdf(pdf));
    EXPECT_EQ(m_started.mid(1), QStringList({"opener " + pdf}));
    EXPECT_TRUE(Messages().isEmpty()) << "nothing is known yet";
    // Waits for the opener's exit code 3; the viewer's start and the message follow from that, so
    // both are checked after this call.
    FinishPendingPdfViews();
    EXPECT_EQ(m_started.mid(1), QStringList({"opener " + pdf, "viewer " + pdf}));
    EXPECT_EQ(Messages(), QStringList({opener + " ended with 3.\nShellExecuteEx() failed with [" + pdf
                                       + "]...\n\nTherefore, it will be opened with Tolvery."}));
}

TEST_F(ViewPdfTest, AfterTheDesktopFailedOnceTheViewerIsTakenAtOnce)
{
    const QString pdf = m_dir.file("out.pdf");
    SetDesktopOpenerForTests(Script("opener", "exit 3"), Script("query", "exit 0"));
    m_answers.always(IDOK, "CMessageBoxDialog");
    int seen = 0;
    // Counts its calls and reports success, in place of a registered viewer; this test registers
    // none.
    const auto viewer = [&seen](const QString&) { return ++seen > 0; };
    EXPECT_TRUE(ViewPdf(pdf, viewer));
    // Emptied so that a list still empty after the second call proves that neither query nor
    // opener ran again.
    m_started.clear();
    EXPECT_TRUE(ViewPdf(pdf, viewer));
    EXPECT_EQ(seen, 2) << "the viewer's own window";
    EXPECT_TRUE(m_started.isEmpty()) << "the desktop is not asked again";
    EXPECT_EQ(Messages().size(), 1) << "the user is told once";
}

TEST_F(ViewPdfTest, TheOfferAfterARunShowsThePdfWithTheViewerWhenTheDesktopHasNone)
{
    const QString pdf = m_dir.file("bound.pdf");
    SetDesktopOpenerForTests(Script("opener", "exit 3"), Script("query", "exit 0"));
    RegisterViewer(true);
    // Two boxes are expected in turn: Yes to the offer, then OK to the notice that the viewer
    // takes over. No answer left unused proves that both appeared.
    m_answers.answer(IDYES, "CMessageBoxDialog", "Rendering to PDF was successful")
        .answer(IDOK, "CMessageBoxDialog", "Therefore, it will be opened with Tolvery.");
    OfferToOpenPdf(pdf, {});
    EXPECT_EQ(m_answers.unusedAnswers(), 0) << qPrintable(Messages().join("\n--\n"));
    EXPECT_EQ(m_started.mid(1), QStringList({"viewer " + pdf}));
}

} // namespace
