/*
 * Supplies the report tests with ReportSource values, the rows and the two root names, from two
 * origins. ComparisonFixture fills two trees and lets the model compare them, so LoadEveryStatus
 * must succeed before Source is called. HandRows skips the model and builds rows directly, which
 * also allows rows whose status and paths disagree. Its Source hands out pointers to rows it still
 * owns, so the HandRows object must outlive the source.
 */
#include "zandrel/report/tests/ReportFixture.h"

#include "zandrel/model/TreeItem.h"

#include "platform/PathEncoding.h"

#include <QtCore/QDateTime>

namespace reporttest {

bool ComparisonFixture::LoadEveryStatus()
{
    // Local times, so that the time texts are the same in every time zone.
    const QDateTime stamp(QDate(2026, 1, 2), QTime(10, 30));
    const QDateTime later(QDate(2026, 3, 4), QTime(11, 45));
    // The byte FE occurs in no valid UTF-8 text, so the name has to go through decodePath to
    // become a QString.
    const QString odd = plat::decodePath(QByteArray("q\xFE.txt"));
    for (testsupport::TreeBuilder* side : {&left, &right}) {
        side->file(QStringLiteral("same.txt"), "same content").mtime(QStringLiteral("same.txt"), stamp);
        side->file(QStringLiteral("docs/inner.txt"), "inner").mtime(QStringLiteral("docs/inner.txt"), stamp);
    }
    left.file(QStringLiteral("diff.txt"), "left side").mtime(QStringLiteral("diff.txt"), stamp);
    right.file(QStringLiteral("diff.txt"), "the right side").mtime(QStringLiteral("diff.txt"), stamp);
    // Both sides get the same 12345 but different times, unlike diff.txt, where the texts differ
    // and the times agree.
    left.sizedFile(QStringLiteral("newer.bin"), 12345, 1).mtime(QStringLiteral("newer.bin"), stamp);
    right.sizedFile(QStringLiteral("newer.bin"), 12345, 2).mtime(QStringLiteral("newer.bin"), later);
    left.file(QStringLiteral("docs/sub/deep.txt"), "deep").mtime(QStringLiteral("docs/sub/deep.txt"), stamp);
    right.file(QStringLiteral("docs/sub/deep.txt"), "deeper").mtime(QStringLiteral("docs/sub/deep.txt"), later);
    left.file(QStringLiteral("left-only.txt"), "l").mtime(QStringLiteral("left-only.txt"), stamp);
    right.file(QStringLiteral("right-only.txt"), "r").mtime(QStringLiteral("right-only.txt"), later);
    left.file(QStringLiteral("left-dir/a.txt"), "a").mtime(QStringLiteral("left-dir/a.txt"), stamp);
    right.file(QStringLiteral("right-dir/b.txt"), "b").mtime(QStringLiteral("right-dir/b.txt"), later);
    left.file(odd, "odd left").mtime(odd, stamp);
    right.file(odd, "odd right!").mtime(odd, later);
    // Set before Load, which would otherwise read the trees without this setting.
    model.m_bReadWholeTree = true;
    return Load();
}

ReportSource ComparisonFixture::Source() const
{
    ReportSource source;
    source.rows.assign(host.rows.begin(), host.rows.end());
    source.leftRoot = host.folders.m_strFiles[0];
    source.rightRoot = host.folders.m_strFiles[1];
    return source;
}

HandRows::~HandRows()
{
    for (struct_TreeItem* item : m_items)
        delete item;
}

HandRows& HandRows::add(const HandRow& row)
{
    struct_TreeItem* item = NewTreeItem();
    item->nType = row.type;
    item->nStatus = row.status;
    item->nIndent = row.indent;
    item->strName = row.name;
    item->strPath[0] = row.leftFolder;
    item->strPath[1] = row.rightFolder;
    // A side with an empty path keeps the blank values of a new row. Versions 1.0 and 2.0 show in
    // a report which side a field came from.
    for (int side = 0; side < 2; ++side) {
        if (!item->strPath[side].isEmpty()) {
            item->strTime[side] = row.time[side];
            item->strSize[side] = row.size[side];
            SetItemVersion(item, side, side == 0 ? QStringLiteral("1.0") : QStringLiteral("2.0"));
        }
    }
    // Taken before the push, so the number equals the row's position in m_items.
    item->nItem = int(m_items.size());
    m_items.push_back(item);
    return *this;
}

ReportSource HandRows::Source() const
{
    ReportSource source;
    source.rows.assign(m_items.begin(), m_items.end());
    source.leftRoot = QStringLiteral("/l");
    source.rightRoot = QStringLiteral("/r");
    return source;
}

} // namespace reporttest
