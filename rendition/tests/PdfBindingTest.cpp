// Binding documents into one PDF: real documents rendered by the document viewer's converter,
// the outline read back with qpdf (titles, nesting, the page each entry lands on), documents
// that fail to convert left out with the counts still right, and Cancel (between documents or
// while the converter runs) leaving no output.
#include "rendition/PdfBinding.h"

#include "rendition/Ghostscript.h"

#include "Common/feedback/ProgressSink.h"
#include "platform/PathEncoding.h"
#include "platform/TempFolder.h"
#include "testsupport/TempDir.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <functional>

namespace {

/// The outline as lines "<two blanks per level><title> p<page>", in outline order.
void Flatten(const QJsonArray& items, int depth, QStringList& out)
{
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        out << QString(depth * 2, u' ') + item["title"].toString() + " p"
                   + QString::number(item["destpageposfrom1"].toInt());
        Flatten(item["kids"].toArray(), depth + 1, out);
    }
}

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

int PageCount(const QString& pdf)
{
    QProcess qpdf;
    qpdf.start("qpdf", {"--show-npages", pdf});
    qpdf.waitForFinished(60000);
    return qpdf.readAllStandardOutput().trimmed().toInt();
}

/// A progress sink that presses Cancel at its cancelAt-th step, or when it is pumped (while a
/// conversion runs) and cancelWhenPumped says so.
class CountingProgress : public ProgressSink {
public:
    explicit CountingProgress(int cancelAt = -1, std::function<bool()> cancelWhenPumped = {})
        : m_cancelAt(cancelAt), m_cancelWhenPumped(std::move(cancelWhenPumped))
    {
    }
    void SetRange(qint64, qint64, quint32) override {}
    qint64 SetPos(qint64) override { return 0; }
    bool SetText(const QString&) override { return true; }
    bool StepIt(const QString& text, qint64) override
    {
        texts << text;
        if (int(texts.size()) == m_cancelAt)
            m_cancelled = true;
        return m_cancelled;
    }
    void PumpMessages(bool) override
    {
        ++pumps;
        if (m_cancelWhenPumped && m_cancelWhenPumped())
            m_cancelled = true;
    }
    bool IsCancelled() const override { return m_cancelled; }
    QStringList texts;
    int pumps = 0;

private:
    int m_cancelAt;
    std::function<bool()> m_cancelWhenPumped;
    bool m_cancelled = false;
};

class PdfBindingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No viewer program is registered: the binding converts the documents itself.
        if (psu_FindGhostscript().isEmpty() || QStandardPaths::findExecutable("qpdf").isEmpty())
            GTEST_SKIP() << "Ghostscript or qpdf is missing";
    }

    void TearDown() override
    {
        if (!m_path.isNull())
            qputenv("PATH", m_path);
    }

    /// A PDF of the given pages, each page showing its name and number; with ownOutline the
    /// PDF carries an outline entry of its own.
    void WritePdf(const QString& relative, int pages, bool ownOutline = false)
    {
        QByteArray ps = "%!PS\n/Helvetica findfont 20 scalefont setfont\n";
        if (ownOutline)
            ps += "[/Title (Own heading) /Page 1 /OUT pdfmark\n";
        for (int page = 1; page <= pages; ++page)
            ps += "72 700 moveto (" + QFileInfo(relative).baseName().toUtf8() + " page " + QByteArray::number(page)
                  + ") show showpage\n";
        WritePdfFrom(relative, ps);
    }

    /// The PDF that Ghostscript makes of the PostScript ps.
    void WritePdfFrom(const QString& relative, const QByteArray& ps)
    {
        const QString path = m_dir.file(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        const QString source = m_dir.file("source.ps");
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(ps);
        file.close();
        ASSERT_EQ(GsConvertFile(psu_FindGhostscript(), "pdfwrite", source, path), 1);
        QFile::remove(source);
    }

    void WriteFile(const QString& relative, const QByteArray& content)
    {
        const QString path = m_dir.file(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    /// Five documents in two sub-folders, one of them plain text for the office converter, and
    /// one broken PostScript that no converter can render.
    void WriteTree()
    {
        WritePdf("tree/alpha.pdf", 2, true);
        WritePdf("tree/one/beta.pdf", 1);
        WriteFile("tree/one/gamma.txt", "Plain text document\n");
        WritePdf("tree/two/delta.pdf", 3);
        WritePdf("tree/two/.epsilon.pdf", 1);
        WriteFile("tree/two/broken.ps", "%!PS\nthis is not postscript at all\n");
        WritePdf("tree/two/.hidden/never.pdf", 1);
        WritePdf("tree/two/x$diffundo0001$old.pdf", 1);
    }

    /// A stand-in office converter, first on the program search path for this test, that
    /// starts a long child (its process id in pidFile) and waits for it.
    void SlowOfficeConverter(const QString& pidFile)
    {
        const QString bin = m_dir.file("bin");
        WriteFile("bin/soffice", ("#!/bin/sh\nsleep 60 &\necho $! > '" + pidFile + "'\nwait\n").toUtf8());
        QFile::setPermissions(bin + "/soffice", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_path = qgetenv("PATH");
        qputenv("PATH", plat::encodePath(bin) + ':' + m_path);
    }

    testsupport::TempDir m_dir;
    QByteArray m_path;
};

TEST_F(PdfBindingTest, OneFolderBindsItsTreeWithTheFolderOutlineAndSkipsTheBrokenDocument)
{
    WriteTree();
    const QString out = m_dir.file("out/tree.pdf");
    QDir().mkpath(m_dir.file("out"));
    QStringList skipped;
    CountingProgress progress;
    ASSERT_EQ(ps_RenderPDF(m_dir.file("tree"), out, true, false, false, "[", "]", false, &progress, &skipped), 1);
    EXPECT_EQ(skipped, QStringList{m_dir.file("tree/two/broken.ps")});
    // alpha 2 pages, beta 1, gamma 1, delta 3, .epsilon 1: 8 pages; "two" counts 2 children,
    // not the broken document; the hidden folder and the undo backup are not bound.
    EXPECT_EQ(PageCount(out), 8);
    const QStringList expected{"alpha p1", "[one] p3", "  beta p3", "  gamma p4",
                               "[two] p5", "  .epsilon p5", "  delta p6"};
    EXPECT_EQ(Outline(out), expected);
    EXPECT_TRUE(progress.texts.contains("Processing \ndelta.pdf..."));
}

TEST_F(PdfBindingTest, BindingInputFileGivesNestedNodesTitlesAndPages)
{
    WriteTree();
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
    EXPECT_EQ(skipped, (QStringList{m_dir.file("tree/two/broken.ps"), m_dir.file("tree/two/missing.pdf")}));
    EXPECT_EQ(PageCount(out), 6);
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
    ASSERT_EQ(ps_RenderPDF(inputs, out, true, false, true, "<", ">", false, nullptr, &skipped), 1);
    EXPECT_EQ(skipped, QStringList{m_dir.file("bad.ps")});
    EXPECT_EQ(Outline(out), (QStringList{"<a> p1", "  first.pdf p1", "second.pdf p2"}));

    const QString none = m_dir.file("none.pdf");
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
    const QStringList before = QDir(temp).entryList({"PSTMP*"}, QDir::AllEntries);
    CountingProgress progress(2);
    EXPECT_EQ(ps_RenderPDF(m_dir.file("c"), out, true, false, true, "[", "]", false, &progress), PB_STOPPED);
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_EQ(progress.texts.size(), 2) << "nothing after Cancel";
    EXPECT_EQ(ps_BookmarkHead(), nullptr);
    EXPECT_EQ(QDir(temp).entryList({"PSTMP*"}, QDir::AllEntries), before) << "the work folder is gone";
}

TEST_F(PdfBindingTest, CancelWhileTheConverterRunsStopsItAndLeavesNoOutput)
{
    WritePdf("d/first.pdf", 1);
    WriteFile("d/second.txt", "Words for the office converter\n");
    const QString pidFile = m_dir.file("converter.pid");
    SlowOfficeConverter(pidFile);
    const QString out = m_dir.file("stopped.pdf");
    // Cancel once the converter has started its child (or after ten seconds of waiting).
    CountingProgress progress(-1, [&] { return QFileInfo(pidFile).size() > 0 || progress.pumps > 100; });
    QStringList skipped;
    EXPECT_EQ(ps_RenderPDF(m_dir.file("d"), out, true, false, true, "[", "]", false, &progress, &skipped),
              PB_STOPPED);
    EXPECT_GT(progress.pumps, 0) << "the progress window is kept alive while the converter runs";
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_TRUE(skipped.isEmpty()) << "a stopped run names no document as failed";
    EXPECT_EQ(ps_BookmarkHead(), nullptr);
    // The converter's own child is stopped with it.
    QFile pid(pidFile);
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly)) << "the stand-in converter never ran";
    const pid_t child = pid.readAll().trimmed().toInt();
    ASSERT_GT(child, 0);
    // Gone, or a zombie (no command line) waiting for its reaper.
    const auto runs = [&] {
        QFile cmdline(QString("/proc/%1/cmdline").arg(child));
        return cmdline.open(QIODevice::ReadOnly) && !cmdline.readAll().isEmpty();
    };
    for (int wait = 0; wait < 50 && runs(); ++wait)
        QThread::msleep(100);
    EXPECT_FALSE(runs()) << "the converter's child still runs";
}

TEST_F(PdfBindingTest, PagesOfOtherSizesAndAFolderWithoutDocumentsLandOnTheirPages)
{
    // Two pages of other sizes than the documents after it.
    WritePdfFrom("mixed.pdf", "%!PS\n/Helvetica findfont 20 scalefont setfont\n"
                              "<< /PageSize [842 595] >> setpagedevice 72 500 moveto (wide) show showpage\n"
                              "<< /PageSize [200 300] >> setpagedevice 10 10 moveto (small) show showpage\n");
    WritePdf("delta.pdf", 3);
    WriteFile("input.txt", "FILE \"mixed.pdf\" Mixed\r\n"
                           "NODE Middle\r\n"
                           "  FILE \"delta.pdf\"\r\n"
                           "ENDNODE\r\n"
                           "NODE Appendix\r\n"
                           "  FILE \"missing.pdf\"\r\n"
                           "ENDNODE\r\n");
    const QString out = m_dir.file("sizes.pdf");
    QStringList skipped;
    ASSERT_EQ(ps_RenderPDF(m_dir.file("input.txt"), out, false, false, false, "[", "]", false, nullptr, &skipped), 1);
    EXPECT_EQ(skipped, QStringList{m_dir.file("missing.pdf")});
    EXPECT_EQ(PageCount(out), 5);
    // The folder whose only document is missing points at the last page.
    EXPECT_EQ(Outline(out), (QStringList{"Mixed p1", "[Middle] p3", "  delta p3", "[Appendix] p5"}));
}

TEST(PdfBindingTitles, EscapeGivesUtf16OctalWithByteOrderMark)
{
    EXPECT_EQ(ps_EscapeTitle(""), "");
    EXPECT_EQ(ps_EscapeTitle("A"), "\\376\\377\\000\\101");
    EXPECT_EQ(ps_EscapeTitle(QString::fromUtf8("é)")), "\\376\\377\\000\\351\\000\\051") << "no raw parenthesis";
}

TEST(PdfBindingList, RemoveUnlinksHeadTailAndMiddle)
{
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
    EXPECT_EQ(order(), (QList<quint32>{1, 3, 4, 2}));
    ps_RemoveBookmark(1);
    ps_RemoveBookmark(4);
    ps_RemoveBookmark(2);
    EXPECT_EQ(order(), QList<quint32>{3});
    EXPECT_EQ(ps_FindBookmark(3)->pPrev, nullptr);
    EXPECT_EQ(ps_FindBookmark(3)->pNext, nullptr);
    ps_FreeBookmarkList();
    EXPECT_EQ(ps_BookmarkHead(), nullptr);
}

} // namespace
