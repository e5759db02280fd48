// Binding documents into one PDF: real documents rendered by the document viewer's batch run,
// the outline read back with qpdf (titles, nesting, the page each entry lands on), documents
// that fail to convert left out with the counts still right, and Cancel leaving no output.
#include "zandrel/report/PdfBinding.h"

#include "zandrel/report/Ghostscript.h"

#include "Common/feedback/ProgressSink.h"
#include "Common/system/SiblingPrograms.h"
#include "platform/Registry.h"
#include "platform/TempFolder.h"
#include "testsupport/TempDir.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>

#include <gtest/gtest.h>

namespace {

/// The outline as lines "<two blanks per level><title> p<page>", in outline order.
void Flatten(const QJsonArray& items, int depth, QStringList& out)
{
    // An entry's line is written before those of its children, so the flat list keeps the reading
    // order and the indent alone shows the nesting.
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        out << QString(depth * 2, u' ') + item["title"].toString() + " p"
                   + QString::number(item["destpageposfrom1"].toInt());
        Flatten(item["kids"].toArray(), depth + 1, out);
    }
}

// A timeout comes back as a line of text, so the caller's comparison fails and shows the reason.
// Output that is not valid JSON gives an empty list.
QStringList Outline(const QString& pdf)
{
    QProcess qpdf;
    qpdf.start("qpdf", {"--json", "--json-key=outlines", pdf});
    if (!qpdf.waitForFinished(60000))
        return {"qpdf did not finish"};
    QStringList out;
    Flatten(QJsonDocument::fromJson(qpdf.readAllStandardOutput()).object()["outlines"].toArray(), 0, out);
    return out;
}

// Output that is not a number, or none at all, gives 0, which fails a comparison with a real page
// count.
int PageCount(const QString& pdf)
{
    QProcess qpdf;
    qpdf.start("qpdf", {"--show-npages", pdf});
    qpdf.waitForFinished(60000);
    return qpdf.readAllStandardOutput().trimmed().toInt();
}

/// A progress sink that presses Cancel at its stepAt-th step.
class CountingProgress : public ProgressSink {
public:
    // The default -1 never equals a number of recorded texts, so such a sink does not cancel.
    explicit CountingProgress(int cancelAt = -1) : m_cancelAt(cancelAt) {}
    void SetRange(qint64, qint64, quint32) override {}
    qint64 SetPos(qint64) override { return 0; }
    bool SetText(const QString&) override { return true; }
    bool StepIt(const QString& text, qint64) override
    {
        // The text is recorded before the count is compared, so the step that cancels is counted
        // too: with cancelAt 2, the second call returns true and texts holds two entries. Nothing
        // resets the flag afterwards.
        texts << text;
        if (int(texts.size()) == m_cancelAt)
            m_cancelled = true;
        return m_cancelled;
    }
    void PumpMessages(bool) override {}
    bool IsCancelled() const override { return m_cancelled; }
    QStringList texts;

private:
    int m_cancelAt;
    bool m_cancelled = false;
};

class PdfBindingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The documents are rendered by the viewer program the registry names.
        plat::Registry::setValue(plat::RegRoot::LocalMachine, AppPathsKey(QStringLiteral("Tolvery.exe")), QString(),
                             plat::RegValue::fromString(QStringLiteral(TOLVERY_EXE)));
        // A skip in SetUp also keeps the test body from running. Ghostscript is needed to make the
        // test documents, qpdf to read the results back.
        if (psu_FindGhostscript().isEmpty() || QStandardPaths::findExecutable("qpdf").isEmpty())
            GTEST_SKIP() << "Ghostscript or qpdf is missing";
    }

    /// A PDF of the given pages, each page showing its name and number; with ownOutline the
    /// PDF carries an outline entry of its own.
    void WritePdf(const QString& relative, int pages, bool ownOutline = false)
    {
        const QString path = m_dir.file(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QByteArray ps = "%!PS\n/Helvetica findfont 20 scalefont setfont\n";
        if (ownOutline)
            ps += "[/Title (Own heading) /Page 1 /OUT pdfmark\n";
        for (int page = 1; page <= pages; ++page)
            ps += "72 700 moveto (" + QFileInfo(path).baseName().toUtf8() + " page " + QByteArray::number(page)
                  + ") show showpage\n";
        // Written at the root of the temporary folder and removed after the conversion, so that it
        // does not turn up among the documents of a folder being bound.
        const QString source = m_dir.file("source.ps");
        QFile file(source);
        // A failed ASSERT leaves only this helper; the test that called it goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(ps);
        // Closing flushes the buffered text to disk before Ghostscript opens the file.
        file.close();
        ASSERT_EQ(GsConvertFile(psu_FindGhostscript(), "pdfwrite", source, path), 1);
        QFile::remove(source);
    }

    void WriteFile(const QString& relative, const QByteArray& content)
    {
        const QString path = m_dir.file(relative);
        // QFile::open creates a file but not its missing folders.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    /// Five documents in two sub-folders, one of them plain text for the office converter, and
    /// one broken PostScript that no converter can render.
    void WriteTree()
    {
        // The only document with an outline of its own. The expected outlines show one entry for
        // it and no "Own heading".
        WritePdf("tree/alpha.pdf", 2, true);
        WritePdf("tree/one/beta.pdf", 1);
        WriteFile("tree/one/gamma.txt", "Plain text document\n");
        WritePdf("tree/two/delta.pdf", 3);
        // A leading dot does not keep a file from being bound, whereas the folder .hidden below is
        // passed over with its content.
        WritePdf("tree/two/.epsilon.pdf", 1);
        WriteFile("tree/two/broken.ps", "%!PS\nthis is not postscript at all\n");
        WritePdf("tree/two/.hidden/never.pdf", 1);
        WritePdf("tree/two/x$diffundo0001$old.pdf", 1);
    }

    testsupport::TempDir m_dir;
};

TEST_F(PdfBindingTest, OneFolderBindsItsTreeWithTheFolderOutlineAndSkipsTheBrokenDocument)
{
    WriteTree();
    const QString out = m_dir.file("out/tree.pdf");
    // The output folder lies beside the tree, not in it, so the result cannot become one of its
    // own inputs.
    QDir().mkpath(m_dir.file("out"));
    QStringList skipped;
    CountingProgress progress;
    ASSERT_EQ(ps_RenderPDF(m_dir.file("tree"), out, true, false, false, "[", "]", false, &progress, &skipped), 1);
    EXPECT_EQ(skipped, QStringList{m_dir.file("tree/two/broken.ps")});
    // alpha 2 pages, beta 1, gamma 1, delta 3, .epsilon 1: 8 pages; "two" counts 2 children,
    // not the broken document; the hidden folder and the undo backup are not bound.
    EXPECT_EQ(PageCount(out), 8);
    // A folder's entry points to the page of its first bound document: alpha fills pages 1 and 2,
    // so both [one] and beta land on 3. Within "two", .epsilon comes before delta and takes page
    // 5.
    const QStringList expected{"alpha p1", "[one] p3", "  beta p3", "  gamma p4",
                               "[two] p5", "  .epsilon p5", "  delta p6"};
    EXPECT_EQ(Outline(out), expected);
    EXPECT_TRUE(progress.texts.contains("Processing \ndelta.pdf..."));
}

TEST_F(PdfBindingTest, BindingInputFileGivesNestedNodesTitlesAndPages)
{
    WriteTree();
    // RELPATH is resolved from the folder of the list file, so "../tree" seen from "input" is the
    // tree written above. A # starts a comment, also behind a node's title. The text after a file
    // name is that entry's title; without it the file name is used.
    WriteFile("input/list.txt",
              "# the book\r\n"
              "RELPATH \"../tree\"\r\n"
              "NODE Part One # first part\r\n"
              "  FILE \"alpha.pdf\" Opening\r\n"
              "  NODE Inner\r\n"
              "    FILE \"one/beta.pdf\"\r\n"
              "    FILE \"two/broken.ps\"\r\n"
              "    FILE \"two/missing.pdf\"\r\n"
              "  ENDNODE\r\n"
              "ENDNODE\r\n"
              "FILE \"two/delta.pdf\"\r\n");
    const QString out = m_dir.file("bound.pdf");
    QStringList skipped;
    ASSERT_EQ(ps_RenderPDF(m_dir.file("input/list.txt"), out, false, false, true, "[", "]", false, nullptr, &skipped),
              1);
    // A file that does not exist is reported in the same way as one that cannot be converted, in
    // the order of the list.
    EXPECT_EQ(skipped, (QStringList{m_dir.file("tree/two/broken.ps"), m_dir.file("tree/two/missing.pdf")}));
    EXPECT_EQ(PageCount(out), 6);
    // Pages are 2 for alpha, 1 for beta and 3 for delta, 6 in all. [Inner] starts on page 3, and
    // the two documents skipped after beta take no page, so delta starts on 4.
    const QStringList expected{"[Part One] p1", "  Opening p1", "  [Inner] p3", "    beta.pdf p3", "delta.pdf p4"};
    EXPECT_EQ(Outline(out), expected);
}

TEST_F(PdfBindingTest, ListOfInputsGivesEachFolderALevelAndFailsOnlyWhenNothingConverted)
{
    WritePdf("a/first.pdf", 1);
    WritePdf("b/second.pdf", 2);
    WriteFile("bad.ps", "%!PS\nnonsense\n");
    const QString out = m_dir.file("list.pdf");
    QStringList skipped;
    // The last input fails: the others still make the PDF.
    const QString inputs = m_dir.file("a") + "|" + m_dir.file("b/second.pdf") + "||" + m_dir.file("bad.ps");
    // The empty item between the two bars is passed over: it gives neither an outline entry nor a
    // skipped document.
    ASSERT_EQ(ps_RenderPDF(inputs, out, true, false, true, "<", ">", false, nullptr, &skipped), 1);
    EXPECT_EQ(skipped, QStringList{m_dir.file("bad.ps")});
    // Only the folder input gets a level of its own, in the brackets passed to the call; the
    // single file stands at the top level.
    EXPECT_EQ(Outline(out), (QStringList{"<a> p1", "  first.pdf p1", "second.pdf p2"}));

    const QString none = m_dir.file("none.pdf");
    // With no document converted at all the call reports a failure, and no empty PDF is left
    // behind.
    EXPECT_EQ(ps_RenderPDF(m_dir.file("bad.ps"), none, true, false, true, "[", "]", false, nullptr, &skipped),
              PB_DOCUMENT_FAILED);
    EXPECT_FALSE(QFile::exists(none));
}

TEST_F(PdfBindingTest, CancelMidwayLeavesNoOutputAndNoWorkFiles)
{
    WritePdf("c/one.pdf", 1);
    WritePdf("c/two.pdf", 1);
    WritePdf("c/three.pdf", 1);
    const QString out = m_dir.file("cancelled.pdf");
    const QString temp = plat::privateTempFolder();
    // Compared with the state afterwards rather than with an empty list, since entries of this
    // name may already be there from elsewhere.
    const QStringList before = QDir(temp).entryList({"PSTMP*"}, QDir::AllEntries);
    // Cancels at the second of three documents, so one finished before it and one is still to
    // come. A third recorded text would show that the run went on.
    CountingProgress progress(2);
    EXPECT_EQ(ps_RenderPDF(m_dir.file("c"), out, true, false, true, "[", "]", false, &progress), PB_STOPPED);
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_EQ(progress.texts.size(), 2) << "nothing after Cancel";
    // The bookmark list is shared by the whole process, so a cancelled run must empty it as well.
    EXPECT_EQ(ps_BookmarkHead(), nullptr);
    EXPECT_EQ(QDir(temp).entryList({"PSTMP*"}, QDir::AllEntries), before) << "the work folder is gone";
}

TEST(PdfBindingTitles, EscapeGivesUtf16OctalWithByteOrderMark)
{
    EXPECT_EQ(ps_EscapeTitle(""), "");
    // An empty title gets no byte-order mark. "A" is U+0041: the mark FE FF and the bytes 00 41
    // become octal 376 377 000 101.
    EXPECT_EQ(ps_EscapeTitle("A"), "\\376\\377\\000\\101");
    // The closing parenthesis, U+0029, becomes 000 051, so it cannot end the PostScript string
    // that holds the title.
    EXPECT_EQ(ps_EscapeTitle(QString::fromUtf8("é)")), "\\376\\377\\000\\351\\000\\051") << "no raw parenthesis";
}

TEST(PdfBindingList, RemoveUnlinksHeadTailAndMiddle)
{
    // The list is global, so entries left by an earlier test in the same process would upset the
    // order checked below.
    ps_FreeBookmarkList();
    for (quint32 seq = 1; seq <= 4; ++seq) {
        auto* node = new BookmarkNode;
        node->nSeq = seq;
        ps_AppendBookmark(node);
    }
    auto* again = new BookmarkNode;
    again->nSeq = 2;
    ps_AppendBookmark(again); // replaces the node 2 and goes to the tail
    const auto order = [] {
        QList<quint32> seqs;
        for (BookmarkNode* node = ps_BookmarkHead(); node; node = node->pNext)
            seqs << node->nSeq;
        return seqs;
    };
    // Appending 1 to 4 and then a second 2 drops the old 2 from the middle and puts the new one
    // last.
    EXPECT_EQ(order(), (QList<quint32>{1, 3, 4, 2}));
    // From 1, 3, 4, 2 this takes the head, then the middle one of 3, 4, 2, then the tail of 3, 2.
    ps_RemoveBookmark(1);
    ps_RemoveBookmark(4);
    ps_RemoveBookmark(2);
    EXPECT_EQ(order(), QList<quint32>{3});
    // The remaining node must have lost both neighbours; a link left set would point to a removed
    // node.
    EXPECT_EQ(ps_FindBookmark(3)->pPrev, nullptr);
    EXPECT_EQ(ps_FindBookmark(3)->pNext, nullptr);
    ps_FreeBookmarkList();
    EXPECT_EQ(ps_BookmarkHead(), nullptr);
}

} // namespace
