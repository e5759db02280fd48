// CFolderCompareModel: the status pass. After a read every record gets its indent, row number
// and status; a file pair is compared by the enabled properties (version, time, size, content
// checksum), and the display filter's difference rule drops the records it hides.
#include "zandrel/model/FolderCompareModel.h"

#include "zandrel/model/DisplayFilter.h"
#include "zandrel/model/FolderCompareTexts.h"
#include "zandrel/model/TreeItem.h"

#include "Common/log/ProgramLog.h"
#include "Common/text/PrintfFormat.h"

using namespace foldercompare;

void CFolderCompareModel::beginStatusPassProgress()
{
    if (!g_pProgressWnd)
        return;
    g_pProgressWnd->SetText(textSettingStatus());
    // Nothing checks for Cancel from here on: a button that does nothing is switched off.
    if (m_pActiveProgress && g_pProgressWnd == m_pActiveProgress)
        m_pActiveProgress->EnableCancel(false);
}

void CFolderCompareModel::AssignDiffStatus(bool noRightRoot, struct_TreeItem* start)
{
    if (!start)
        return;
    if (noRightRoot && !m_filter.m_bFilterOn) {
        for (struct_TreeItem* item = start->pFirstChild; item; item = item->pNext) {
            if (g_pProgressWnd)
                stepProgress(FormatText(textAssigningDiff(), item->strName));
            item->nStatus = item->nType == TREEITEM_FILE ? STATUS_FILE_LEFT : STATUS_DIR_LEFT;
        }
        return;
    }
    int counter = start->nItem + 1;
    int depth = start->nIndent + 1;
    if (!start->pParent) {
        if (!start->pFirstChild)
            return;
        counter = 0;
        depth = start->pFirstChild->nIndent + 1;
    }
    AssignIndentAndStatus(start, depth, counter);
    struct_TreeItem* top = start;
    while (top->pParent)
        top = top->pParent;
    NumberTreeFromRoot(top);
}

void CFolderCompareModel::AssignIndentAndStatus(struct_TreeItem* parent, int depth, int& counter)
{
    const QString format = g_pProgressWnd ? textAssigningIndent() : QString();
    struct_TreeItem* child = parent->pFirstChild;
    while (child) {
        if (g_pProgressWnd)
            stepProgress(FormatText(format, child->strName));
        const int oldIndent = child->nIndent;
        const int oldStatus = child->nStatus;
        child->nIndent = child->strName == kDotDot ? 0 : depth;
        child->nItem = counter;
        SetItemStatus(child);
        if (child->nIndent != oldIndent || child->nStatus != oldStatus)
            m_bStatusPassChanged = true;
        if (!PassesStatusFilter(m_filter, child)) {
            child = DeleteTreeItem(child);
            m_bStatusPassChanged = true;
            continue;
        }
        ++counter;
        if (child->pFirstChild)
            AssignIndentAndStatus(child, depth + 1, counter);
        child = child->pNext;
    }
}

bool CFolderCompareModel::checksumsDiffer(const struct_TreeItem* item)
{
    const bool firstBlocks = m_nCrcMode == 2;
    quint32 crc[2] = {0, 0};
    for (int side = 0; side < 2; ++side) {
        const QString path = ItemFullPath(item, side);
        const int error = m_checksums.Compute(*m_pSource, path, firstBlocks, crc[side]);
        if (error != 0) {
            // A pair whose content could not be read whole is shown as different: calling it
            // identical would hide a file that may well differ.
            LogError(error, "CRC32 of [%s] could not be computed", path);
            return true;
        }
    }
    return crc[0] != crc[1];
}

void CFolderCompareModel::SetItemStatus(struct_TreeItem* item)
{
    if (item->nType == TREEITEM_FOLDER) {
        if (item->strPath[0].isEmpty())
            item->nStatus = STATUS_DIR_RIGHT;
        else
            item->nStatus = item->strPath[1].isEmpty() ? STATUS_DIR_LEFT : STATUS_DIR_BOTH;
        return;
    }
    if (item->strPath[1].isEmpty()) {
        item->nStatus = STATUS_FILE_LEFT;
        return;
    }
    if (item->strPath[0].isEmpty()) {
        item->nStatus = STATUS_FILE_RIGHT;
        return;
    }

    if (m_nShowVersion == 1) {
        // Versions are read late when the version compare was switched on after the load.
        for (int side = 0; side < 2; ++side) {
            if (item->strVersion[side].compare(m_strVersionPlaceholder, Qt::CaseInsensitive) == 0)
                item->strVersion[side] = readVersion(ItemFullPath(item, side));
        }
    }
    const bool hasVersion[2] = {!item->strVersion[0].isEmpty(), !item->strVersion[1].isEmpty()};
    // A version on one side only is a difference of a pair present on both sides.
    if (hasVersion[0] != hasVersion[1] || (hasVersion[0] && item->strVersion[0] != item->strVersion[1])) {
        item->nStatus = STATUS_FILE_DIFF;
        return;
    }
    const bool timeEqual = m_nCompareTimestamp == 0 || item->strTime[0] == item->strTime[1];
    const bool sizeEqual = m_nShowSize != 1 || item->nSize[0] == item->nSize[1];
    if (!timeEqual || !sizeEqual) {
        item->nStatus = STATUS_FILE_DIFF;
        return;
    }
    if (m_nCrcMode == 0) {
        item->nStatus = STATUS_FILE_SAME;
        return;
    }
    // With the content compared, files of different sizes (sizes not compared as such) are
    // never identical, also where the checksum would see only their first blocks, or nothing of
    // big files.
    if (item->nSize[0] != item->nSize[1]) {
        item->nStatus = STATUS_FILE_DIFF;
        return;
    }
    if (m_nCrcSkipIfBig != 0 && item->nSize[0] >= m_nCrcSkipSize) {
        item->nStatus = STATUS_FILE_SAME;   // big files are not read
        return;
    }
    item->nStatus = checksumsDiffer(item) ? STATUS_FILE_DIFF : STATUS_FILE_SAME;
}

void CFolderCompareModel::ReStatusAllFiles(struct_TreeItem* parent)
{
    if (!parent)
        return;
    for (struct_TreeItem* child = parent->pFirstChild; child; child = child->pNext) {
        if (child->nType == TREEITEM_FILE)
            SetItemStatus(child);
        else
            ReStatusAllFiles(child);
    }
}
