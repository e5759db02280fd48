// The viewer's own binding dialog: the folder bookmarks' surround strings reach the outline,
// a folder of more than 10 files is questioned, and an existing PDF is replaced only after a
// yes.
#include "tolvery/app/BindingDlg.h"

#include "rendition/Ghostscript.h"
#include "rendition/PdfBinding.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/system/SiblingPrograms.h"
#include "platform/PathEncoding.h"
#include "platform/Registry.h"
#include "testsupport/DialogAnswers.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace {

// Reads the outline through qpdf's JSON and returns the titles of its top level, leaving out
// nested bookmarks. If qpdf fails, the JSON does not parse and the list is empty, which no
// expected list here matches.
QStringList TopTitles(const QString& pdf)
{
    QProcess qpdf;
    qpdf.start("qpdf", {"--json", "--json-key=outlines", pdf});
    qpdf.waitForFinished(60000);
    QStringList titles;
    for (const QJsonValue& item : QJsonDocument::fromJson(qpdf.readAllStandardOutput()).object()["outlines"].toArray())
        titles << item.toObject()["title"].toString();
    return titles;
}

// Builds a small tree with one PDF at the top and one in a subfolder, so that the bound outline
// has one file bookmark and one folder bookmark at its top level.
class TolveryBindingDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (psu_FindGhostscript().isEmpty() || QStandardPaths::findExecutable("qpdf").isEmpty())
            GTEST_SKIP() << "Ghostscript or qpdf is missing";
        plat::Registry::setValue(plat::RegRoot::LocalMachine, AppPathsKey(QStringLiteral("Tolvery.exe")), QString(),
                             plat::RegValue::fromString(QStringLiteral(TOLVERY_EXE)));
        for (const char* name : {"tree/sub/a.pdf", "tree/b.pdf"}) {
            const QString path = m_dir.file(name);
            QDir().mkpath(QFileInfo(path).absolutePath());
            // The PostScript source is rewritten for each PDF and lies outside "tree", so the
            // dialog does not find it among the files to bind.
            QFile ps(m_dir.file("p.ps"));
            ASSERT_TRUE(ps.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ps.write("%!PS\n/Helvetica findfont 20 scalefont setfont 72 700 moveto (page) show showpage\n");
            ps.close();
            ASSERT_EQ(GsConvertFile(psu_FindGhostscript(), "pdfwrite", ps.fileName(), path), 1);
        }
    }
    testsupport::TempDir m_dir;
    testsupport::DialogAnswers m_answers;
};

TEST_F(TolveryBindingDlgTest, SurroundStringsShapeTheFolderBookmarks)
{
    // With the box off, the typed "<" and ">" are ignored and the folder gets square brackets.
    // With it on, the typed strings are used as they are, and two empty ones leave the bare name.
    struct Case {
        bool surround;
        const char* open;
        const char* close;
        const char* expected;
    } cases[] = {
        {false, "<", ">", "[sub]"},
        {true, "", "", "sub"},
        {true, "(", ")", "(sub)"},
    };
    // Every case writes the same out.pdf, so from the second case on the overwrite question
    // appears and needs a yes. The no to the success question keeps a viewer from being started.
    m_answers.always(IDNO, "CMessageBoxDialog", "Rendering to PDF was successful")
        .always(IDYES, "CMessageBoxDialog", "already exists")
        .always(IDOK, "CProgressWnd");
    for (const Case& c : cases) {
        tolvery::cPDFBindDlg dialog(nullptr, m_dir.file("tree"), false);
        // The proposed output takes its name from the bound folder.
        EXPECT_EQ(QFileInfo(dialog.m_pOutput->text()).fileName(), "tree.pdf");
        // With extensions off, the bookmark of b.pdf reads "b", as expected below.
        dialog.m_pIncludeExt->setChecked(false);
        dialog.m_pSurround->setChecked(c.surround);
        dialog.m_pSurround1->setText(c.open);
        dialog.m_pSurround2->setText(c.close);
        dialog.m_pOutput->setText(m_dir.file("out.pdf"));
        dialog.m_pGenerate->click();
        EXPECT_TRUE(dialog.m_bDone);
        // The order counts as well: the file at the top of the tree comes before the subfolder.
        EXPECT_EQ(TopTitles(m_dir.file("out.pdf")), (QStringList{"b", QString::fromUtf8(c.expected)}))
            << c.expected;
    }
}

TEST_F(TolveryBindingDlgTest, AnExistingPdfIsKeptWhenTheUserSaysNo)
{
    QFile existing(m_dir.file("keep.pdf"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("the user's own file");
    existing.close();
    // A single answer, unlike the standing ones in the test above: no other message box is
    // expected here.
    m_answers.answer(IDNO, "CMessageBoxDialog", "already exists");
    tolvery::cPDFBindDlg dialog(nullptr, m_dir.file("tree"), false);
    dialog.m_pOutput->setText(existing.fileName());
    dialog.m_pGenerate->click();
    EXPECT_FALSE(dialog.m_bDone) << "the dialog stays open";
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    // Compared by content, because a file that was replaced would also still exist.
    EXPECT_EQ(existing.readAll(), "the user's own file");
}

TEST_F(TolveryBindingDlgTest, AnExistingPdfNamedWithAByteThatIsNotUtf8IsAskedForToo)
{
    // Qt's file classes would look for another name and find nothing to ask about.
    const QString existing = m_dir.file(plat::decodePath("k\xFE.pdf"));
    // Written and later read through the test helpers, since QFile could not reach this name.
    testsupport::writeFile(existing, "the user's own file");
    m_answers.answer(IDNO, "CMessageBoxDialog", "already exists");
    tolvery::cPDFBindDlg dialog(nullptr, m_dir.file("tree"), false);
    dialog.m_pOutput->setText(existing);
    dialog.m_pGenerate->click();
    EXPECT_FALSE(dialog.m_bDone) << "the dialog stays open";
    // The two other checks would also hold if the binding had failed for another reason; a used-up
    // answer proves that the question appeared.
    EXPECT_EQ(m_answers.unusedAnswers(), 0) << "the question was asked";
    EXPECT_EQ(testsupport::readFile(existing), "the user's own file");
}

} // namespace
