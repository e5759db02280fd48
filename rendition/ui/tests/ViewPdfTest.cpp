// Showing a written PDF: the desktop's opener judged by how it ends, the suite's viewer when it
// cannot show the file, and a message when nothing can.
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

class ViewPdfTest : public ::testing::Test {
protected:
    ViewPdfTest()
    {
        m_previousHook = plat::setProcessStartHook([this](const plat::StartedProcess& started) {
            m_started << QFileInfo(started.program).fileName() + ' ' + started.arguments.join(' ');
        });
    }
    ~ViewPdfTest() override
    {
        plat::setProcessStartHook(m_previousHook);
        SetDesktopOpenerForTests({});
    }
    // A program that runs the shell text given, as the desktop's opener or the viewer.
    QString Script(const QString& name, const QByteArray& body)
    {
        const QString path = m_dir.file(name);
        testsupport::writeFile(path, "#!/bin/sh\n" + body + "\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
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
    const struct {
        const char* opener;      // the desktop opener's shell text
        bool viewerRegistered;
        bool shown;
        QStringList started;     // programs started, after the opener
        int messages;            // boxes shown
        const char* why;
    } cases[] = {
        {"exit 0", true, true, {}, 0, "the desktop's viewer took it"},
        {"sleep 5", true, true, {}, 0, "an opener still running shows the file"},
        {"echo 'xdg-open: no method available for opening' >&2; exit 3", true, true, {"viewer " + pdf}, 1,
         "no PDF viewer on the desktop: the suite's viewer shows it, and the user is told once"},
        {"exit 3", false, false, {}, 2, "neither can: the user is told"},
    };
    for (const auto& c : cases) {
        SetDesktopOpenerForTests(Script("opener", c.opener));
        if (c.viewerRegistered)
            plat::Registry::setValue(plat::RegRoot::LocalMachine, AppPathsKey(QStringLiteral("Tolvery.exe")), QString(),
                                     plat::RegValue::fromString(Script("viewer", "exit 0")));
        else
            plat::Registry::deleteValue(plat::RegRoot::LocalMachine, AppPathsKey(QStringLiteral("Tolvery.exe")), QString());
        m_answers.always(IDOK, "CMessageBoxDialog");
        m_started.clear();
        const int seenBefore = m_answers.seen().size();
        bool desktopFailed = false;
        EXPECT_EQ(ViewPdf(pdf, desktopFailed), c.shown) << c.why;
        QStringList started = m_started.mid(1);
        EXPECT_EQ(m_started.value(0), "opener " + pdf) << c.why;
        EXPECT_EQ(started, c.started) << c.why;
        EXPECT_EQ(m_answers.seen().size() - seenBefore, c.messages) << c.why << qPrintable(Messages().join("\n--\n"));
        if (c.messages > 0) {
            EXPECT_TRUE(m_answers.seen()[seenBefore].text.endsWith("Therefore, it will be opened with Tolvery."));
        }
        if (!c.shown) {
            EXPECT_EQ(m_answers.seen().last().text, pdf + " could not be shown: the desktop has no program for PDF "
                                                          "files, and Tolvery could not open it either.");
        }
    }
}

TEST_F(ViewPdfTest, AfterTheDesktopFailedOnceTheViewerIsTakenAtOnce)
{
    const QString pdf = m_dir.file("out.pdf");
    SetDesktopOpenerForTests(Script("opener", "exit 3"));
    bool desktopFailed = true;
    int seen = 0;
    EXPECT_TRUE(ViewPdf(pdf, desktopFailed, [&seen](const QString&) { return ++seen > 0; }));
    EXPECT_EQ(seen, 1) << "the viewer's own window";
    EXPECT_TRUE(m_started.isEmpty()) << "the desktop's opener is not asked again";
    EXPECT_TRUE(m_answers.seen().isEmpty());
}

TEST_F(ViewPdfTest, TheOfferAfterARunShowsThePdfWithTheViewerWhenTheDesktopHasNone)
{
    const QString pdf = m_dir.file("bound.pdf");
    SetDesktopOpenerForTests(Script("opener", "echo 'xdg-open: no method available for opening' >&2; exit 3"));
    plat::Registry::setValue(plat::RegRoot::LocalMachine, AppPathsKey(QStringLiteral("Tolvery.exe")), QString(),
                             plat::RegValue::fromString(Script("viewer", "exit 0")));
    m_answers.answer(IDYES, "CMessageBoxDialog", "Rendering to PDF was successful")
        .answer(IDOK, "CMessageBoxDialog", "Therefore, it will be opened with Tolvery.");
    OfferToOpenPdf(pdf, {});
    EXPECT_EQ(m_answers.unusedAnswers(), 0) << qPrintable(Messages().join("\n--\n"));
    EXPECT_EQ(m_started, QStringList({"opener " + pdf, "viewer " + pdf}));
}

} // namespace
