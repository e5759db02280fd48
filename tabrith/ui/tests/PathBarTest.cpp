// The path bar's texts (shortened paths, tool-tip lines) and the splitter's proportions.
#include "tabrith/ui/EditorFilePathBar.h"
#include "tabrith/ui/SplitterWndEx.h"

#include <QtGui/QFontMetrics>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

namespace {

const QString kPath = QStringLiteral("/home/folder1/folder2/folder3/folder4/folder5/file.txt");

TEST(PathBarTest, NarrowFieldShowsTheFirstSegmentAnEllipsisAndTheEndOfThePath)
{
    const QFontMetrics metrics(QApplication::font());
    struct Case {
        const char* path;
        const char* why;
    } cases[] = {
        {"/home/folder1/folder2/folder3/folder4/folder5/file.txt", "root, five folders and a name"},
        {"relative/a/b/c/d/name.cpp", "a relative path"},
    };
    for (const Case& c : cases) {
        const QString path = QString::fromLatin1(c.path);
        // A field exactly as wide as the text must still show the path unshortened.
        const int full = metrics.horizontalAdvance(path);
        EXPECT_EQ(PathDisplayText(path, metrics, full), path) << c.why;
        // Room for the first segment, an ellipsis, the last folder and the name.
        const QString firstSegment = path.left(path.indexOf(u'/') + 1);
        // The search for the second slash starts just before the last one, so the tail keeps its
        // leading slash: "/folder5/file.txt" or "/d/name.cpp". For the absolute path the first
        // segment is the root slash alone, which makes the expected text "/.../folder5/file.txt".
        const QString tail = path.mid(path.lastIndexOf(u'/', path.lastIndexOf(u'/') - 1));
        const int width = metrics.horizontalAdvance(firstSegment + QStringLiteral("...") + tail) + 2;
        // If the whole path fitted this width, nothing would be shortened and the checks below
        // would prove nothing.
        ASSERT_LT(width, full);
        const QString shown = PathDisplayText(path, metrics, width);
        EXPECT_LE(metrics.horizontalAdvance(shown), width) << c.why;
        EXPECT_TRUE(shown.startsWith(firstSegment + QStringLiteral("..."))) << c.why << ": " << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(tail)) << c.why << ": " << shown.toStdString();
    }
    // Too narrow even for the name: the name is cut at its end.
    EXPECT_LE(metrics.horizontalAdvance(PathDisplayText(kPath, metrics, 30)), 30);
}

TEST(PathBarTest, ToolTipLinesFitTheWidthAndEndAfterSeparators)
{
    const QFontMetrics metrics(QApplication::font());
    for (const int width : {metrics.horizontalAdvance(QStringLiteral("/folder1/folder2/")), 40, 1, 0}) {
        QString text = kPath;
        // The text is changed in place and the result is the number of line feeds put in, one less
        // than the number of lines.
        const int breaks = FormatPathForWidth(metrics, width, text);
        const QStringList lines = text.split(u'\n');
        EXPECT_EQ(breaks, lines.size() - 1);
        EXPECT_EQ(QString(text).remove(u'\n'), kPath) << "nothing but line feeds added";
        for (const QString& line : lines) {
            EXPECT_FALSE(line.isEmpty()) << width;
            // A line of one character may be wider than the limit, since a line cannot hold less.
            // At width 0 the 54 characters of kPath thus end up on 54 lines with 53 breaks.
            if (line.size() > 1) {
                EXPECT_LE(metrics.horizontalAdvance(line), width) << line.toStdString();
            }
        }
        // Only the widest case has to break after a separator; narrower lines may have to cut a
        // folder name in two.
        if (width > 40) {
            EXPECT_TRUE(lines.front().endsWith(u'/')) << lines.front().toStdString();
        }
    }
}

TEST(PathBarTest, FieldsKeepTheFullPathAndOnlyTheActiveOneHasABorder)
{
    CEditorFilePathBar bar;
    bar.resize(400, 30);
    bar.LayoutFields(150, 150);
    bar.SetText(0, kPath);
    bar.SetText(1, QStringLiteral("/r.txt"));
    EXPECT_EQ(bar.Field(0)->GetFullPath(), kPath);
    EXPECT_EQ(bar.Field(1)->text(), QStringLiteral("/r.txt"));
    // The field shows a shortened text that fits its width, while GetFullPath() still returns all
    // of the path.
    EXPECT_LE(bar.Field(0)->fontMetrics().horizontalAdvance(bar.Field(0)->text()), bar.Field(0)->width());
    // QRect::right() is the last pixel inside the field, so 1 leads to the first pixel after it
    // and 3 is the gap between the fields.
    EXPECT_EQ(bar.Field(1)->x(), bar.Field(0)->geometry().right() + 1 + 3);
    bar.SetActive(1, true);
    EXPECT_FALSE(bar.Field(0)->hasFrame());
    EXPECT_TRUE(bar.Field(1)->hasFrame());
    // The tip has to be built from the full path: the shortened text on show would not give kPath
    // back once the line feeds are gone.
    EXPECT_EQ(bar.Field(0)->FormatTipText(100).remove(u'\n'), kPath);
}

TEST(SplitterTest, ResizeKeepsHalvesOrOneWidePane)
{
    // A wide left pane leaves the right one no width (the splitter gives the left one the 14
    // pixels kept for the other column's edge).
    struct Case {
        bool wideLeft, wideRight;
        QList<int> expected;
    } cases[] = {{false, false, {300, 301}}, {true, false, {601, 0}}, {false, true, {0, 601}}};
    for (const Case& c : cases) {
        CSplitterWndEx splitter;
        splitter.setHandleWidth(5);
        // The splitter becomes the parent of both widgets and deletes them at the end of each
        // turn.
        splitter.addWidget(new QWidget);
        splitter.addWidget(new QWidget);
        splitter.resize(400, 100);
        splitter.show();
        splitter.SetKeepProportions(true);
        splitter.SetWide(c.wideLeft, c.wideRight);
        // Both settings come before this resize, so the new sizes are worked out under them. The
        // handle takes 5 of the 606 pixels and leaves 601, an odd number, so the right half gets
        // the extra pixel: 300 and 301.
        splitter.resize(606, 100);
        QApplication::processEvents();
        EXPECT_EQ(splitter.sizes(), c.expected) << c.wideLeft << c.wideRight;
    }
}

} // namespace
