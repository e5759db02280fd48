/*
 * Checks a two-column list that turns dropped files into rows of name and folder. A drop passes
 * through stages that are tested one by one: URLs in the mime data become local paths, a shortcut
 * or symbolic link is replaced by its target, and the row is inserted with icon, dimming and
 * column width. The last test sends real Qt drag and drop events through the whole path. The
 * fixture supplies a temporary directory, a builder that fills it and a list with its columns in
 * place, which the row checks rely on.
 */
#include "Common/ui/FileDropListCtrl.h"

#include "Common/ui/DroppedFiles.h"
#include "platform/DesktopFile.h"
#include "platform/PathEncoding.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QDropEvent>
#include <QtWidgets/QHeaderView>

#include <gtest/gtest.h>

namespace {

// Builds mime data as a file manager would offer it. The caller owns the returned object, and the
// tests hold it in a unique_ptr.
QMimeData* urlData(const QStringList& urls)
{
    auto* data = new QMimeData;
    QList<QUrl> list;
    for (const QString& url : urls)
        list.append(QUrl(url));
    data->setUrls(list);
    return data;
}

void writeDesktop(const QString& path, const QString& type, const QString& program, const QString& url)
{
    // A link entry fills url and leaves program empty, an application entry the reverse; the
    // callers pass an empty string for the unused one. ASSERT_TRUE returns from this helper alone,
    // so after a failed write the calling test is marked failed but still runs on.
    plat::DesktopEntry entry;
    entry.type = type;
    entry.name = QStringLiteral("Shortcut");
    entry.program = program;
    entry.url = url;
    ASSERT_TRUE(plat::writeDesktopFile(path, entry));
}

class FileDropListCtrlTest : public ::testing::Test {
protected:
    FileDropListCtrlTest() : m_tree(m_dir.path())
    {
        // The narrow starting width of 50 matters: the insertion test later expects the folder
        // column to have grown beyond it.
        m_list.InsertColumn(0, QStringLiteral("File"), LVCFMT_LEFT, 50);
        m_list.InsertColumn(1, QStringLiteral("Folder"), LVCFMT_LEFT, 50);
    }

    QStringList row(int r) const { return {m_list.GetItemText(r, 0), m_list.GetItemText(r, 1)}; }

    // Declared before m_tree, because members are initialised in declaration order and m_tree
    // takes its root from m_dir.path(). Swapping the two would read a directory object that is not
    // constructed yet.
    testsupport::TempDir m_dir;
    testsupport::TreeBuilder m_tree;
    CFileDropListCtrl m_list;
};

} // namespace

TEST(DroppedFiles, ReadsLocalPathsFromTheDrop)
{
    struct Case {
        QStringList urls;
        QStringList paths;
        const char* why;
    };
    const Case cases[] = {
        {{"file:///home/u/a.txt", "file:///home/u/b"}, {"/home/u/a.txt", "/home/u/b"}, "in the drop's order"},
        {{"file:///home/u/folder/"}, {"/home/u/folder"}, "a folder loses its trailing slash"},
        {{"file:///"}, {"/"}, "the root stays the root"},
        {{"https://www.varrick.com/a.txt", "file:///x"}, {"/x"}, "web addresses are no dropped files"},
        {{"https://www.varrick.com/"}, {}, "nothing to take"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::unique_ptr<QMimeData> data(urlData(c.urls));
        EXPECT_EQ(DroppedFilePaths(data.get()), c.paths);
        // Ties the two functions together: a drop is accepted exactly when at least one local path
        // comes out of it, so a mix of web and file addresses still counts.
        EXPECT_EQ(CFileDropListCtrl::AcceptsDrop(data.get()), !c.paths.isEmpty());
    }
    QMimeData text;
    text.setText(QStringLiteral("/home/u/a.txt"));
    EXPECT_FALSE(CFileDropListCtrl::AcceptsDrop(&text)) << "plain text is no file drop";
    EXPECT_FALSE(CFileDropListCtrl::AcceptsDrop(nullptr));
}

TEST_F(FileDropListCtrlTest, InsertsEachFileOfADropInFrontOfTheOnesBefore)
{
    // Five existing rows show that a drop goes behind the old content. Each dropped file is then
    // inserted at that same row 5: A lands there, B pushes it to 6, and C pushes both on, which
    // leaves C, B, A in rows 5 to 7.
    for (int i = 0; i < 5; ++i)
        m_list.InsertItem(i, QStringLiteral("old%1").arg(i));
    m_tree.file("docs/A.txt").file("docs/B.txt").file("C.txt");
    m_list.OnDropFiles({m_tree.path("docs/A.txt"), m_tree.path("docs/B.txt"), m_tree.path("C.txt")});

    ASSERT_EQ(m_list.GetItemCount(), 8);
    EXPECT_EQ(m_list.GetItemText(4, 0), QStringLiteral("old4"));
    EXPECT_EQ(row(5), QStringList({"C.txt", m_dir.path() + u'/'}));
    EXPECT_EQ(row(6), QStringList({"B.txt", m_tree.path("docs/")}));
    EXPECT_EQ(row(7), QStringList({"A.txt", m_tree.path("docs/")}));
    EXPECT_FALSE(m_list.topLevelItem(5)->icon(0).isNull()) << "each row carries the file's icon";
    // The width has to cover the heading as well as the cell texts, so it is compared with the
    // header's own size hint.
    EXPECT_GE(m_list.columnWidth(1), m_list.header()->sectionSizeHint(1)) << "sized to content and heading";
    EXPECT_GT(m_list.columnWidth(1), 50);
}

TEST_F(FileDropListCtrlTest, ListsShortcutsAsTheirTargets)
{
    m_tree.file("target/report.pdf").folder("target/sub").file("bin/tool");
    const QString fileLink = m_tree.path("Report.desktop");
    writeDesktop(fileLink, QStringLiteral("Link"), QString(), QUrl::fromLocalFile(m_tree.path("target/report.pdf")).toString());
    const QString folderLink = m_tree.path("Sub.desktop");
    // The slash is added by hand because the URL made from the path has none. It must not survive
    // into the target, or the row's name part could come out empty.
    writeDesktop(folderLink, QStringLiteral("Link"), QString(),
                 QUrl::fromLocalFile(m_tree.path("target/sub")).toString() + u'/');
    const QString appLink = m_tree.path("Tool.desktop");
    writeDesktop(appLink, QStringLiteral("Application"), m_tree.path("bin/tool"), QString());
    const QString webLink = m_tree.path("Web.desktop");
    writeDesktop(webLink, QStringLiteral("Link"), QString(), QStringLiteral("https://www.varrick.com/"));
    m_tree.symlink("linked.pdf", m_tree.path("target/report.pdf"));
    // The stored link text is relative to the directory that holds the link, here the temporary
    // root, and not to the working directory of the test process.
    m_tree.symlink("relative", QStringLiteral("target/sub"));
    // gone.txt is never created, so resolving this link cannot depend on the target's existence.
    m_tree.symlink("dangling", m_tree.path("gone.txt"));
    m_tree.file("plain.txt").file("fake.desktop", "not a desktop file\n");

    struct Case {
        QString path;
        QString target;
        const char* why;
    };
    const Case cases[] = {
        {fileLink, m_tree.path("target/report.pdf"), "a link entry gives its file"},
        {folderLink, m_tree.path("target/sub"), "a link to a folder, without the trailing slash"},
        {appLink, m_tree.path("bin/tool"), "an application entry gives its program"},
        {webLink, QString(), "a link to a web address names no file"},
        {m_tree.path("linked.pdf"), m_tree.path("target/report.pdf"), "a symbolic link gives its target"},
        {m_tree.path("relative"), m_tree.path("target/sub"), "a relative link target is made absolute"},
        {m_tree.path("dangling"), m_tree.path("gone.txt"), "a link whose target is gone still names it"},
        {m_tree.path("plain.txt"), QString(), "no shortcut"},
        {m_tree.path("fake.desktop"), QString(), "a file named .desktop that is no desktop file"},
        {m_tree.path("missing.desktop"), QString(), "a missing file"},
        {QString(), QString(), "an empty path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(CFileDropListCtrl::GetShortcutTarget(c.path), c.target);
    }

    // Runs the resolved target through the list itself. The link is dropped first and therefore
    // ends up below plain.txt, in row 1.
    m_list.OnDropFiles({fileLink, m_tree.path("plain.txt")});
    EXPECT_EQ(row(0), QStringList({"plain.txt", m_dir.path() + u'/'}));
    EXPECT_EQ(row(1), QStringList({"report.pdf", m_tree.path("target/")})) << "the target's name and folder";
}

TEST_F(FileDropListCtrlTest, FindsAnApplicationEntryProgramInThePath)
{
    // The execute permission is set because a lookup through PATH normally takes executable files
    // only.
    m_tree.file("bin/zandrel-test-tool").mode("bin/zandrel-test-tool", 0755);
    const QString link = m_tree.path("Tool.desktop");
    writeDesktop(link, QStringLiteral("Application"), QStringLiteral("zandrel-test-tool"), QString());
    // PATH consists of this one directory here, so the bare program name can resolve to nothing
    // but the file just made. The path is encoded to bytes, the form an environment value has.
    const testsupport::ScopedEnv path("PATH", plat::encodePath(m_tree.path("bin")));
    EXPECT_EQ(CFileDropListCtrl::GetShortcutTarget(link), m_tree.path("bin/zandrel-test-tool"));
}

TEST_F(FileDropListCtrlTest, DimsHiddenEntries)
{
    m_tree.file(".hidden").file("shown");
    // The hidden file is dropped first and so sits in row 1, behind the later one.
    m_list.OnDropFiles({m_tree.path(".hidden"), m_tree.path("shown")});
    EXPECT_EQ(m_list.GetItemText(0, 0), QStringLiteral("shown"));
    EXPECT_FALSE(m_list.IsItemCut(0));
    EXPECT_EQ(m_list.GetItemText(1, 0), QStringLiteral(".hidden"));
    EXPECT_TRUE(m_list.IsItemCut(1));
}

TEST_F(FileDropListCtrlTest, TakesADropFromTheFileManagerAndShowsTheNewRows)
{
    // Forty rows do not fit into the 150 pixels of height set below. The new rows at the end are
    // then out of view unless the drop scrolls to them.
    for (int i = 0; i < 40; ++i)
        m_list.InsertItem(i, QStringLiteral("old%1").arg(i));
    m_tree.file("one.txt").folder("two");
    m_list.resize(300, 150);
    m_list.show();
    QCoreApplication::processEvents();

    // Must outlive the events below, which keep a pointer to the mime data without owning it.
    std::unique_ptr<QMimeData> data(urlData({QUrl::fromLocalFile(m_tree.path("one.txt")).toString(),
                                             QUrl::fromLocalFile(m_tree.path("two")).toString() + u'/'}));
    const QPointF at(20, 20);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    // Sent to the viewport, since in a Qt scroll area that is the widget under the cursor which
    // receives drag and drop events.
    QCoreApplication::sendEvent(m_list.viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_list.viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());

    ASSERT_EQ(m_list.GetItemCount(), 42);
    EXPECT_EQ(row(40), QStringList({"two", m_dir.path() + u'/'}));
    EXPECT_EQ(row(41), QStringList({"one.txt", m_dir.path() + u'/'}));
    // Lets pending layout and scrolling finish before positions are read.
    QCoreApplication::processEvents();
    // visualItemRect gives viewport coordinates, so both rectangles can be compared directly. An
    // item scrolled out of view lies outside this one.
    const QRect visible = m_list.viewport()->rect();
    EXPECT_TRUE(visible.intersects(m_list.visualItemRect(m_list.topLevelItem(40))))
        << "the dropped rows are scrolled into view, not the row before them";
    EXPECT_TRUE(visible.intersects(m_list.visualItemRect(m_list.topLevelItem(41))));

    std::unique_ptr<QMimeData> web(urlData({QStringLiteral("https://www.varrick.com/")}));
    QDragEnterEvent refused(at.toPoint(), Qt::CopyAction, web.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_list.viewport(), &refused);
    EXPECT_FALSE(refused.isAccepted()) << "a drop without files is not taken";
}
