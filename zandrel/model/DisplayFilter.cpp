/*
 * Applies the display filter in two steps: an extension rule that needs only the file name, and a
 * status rule that needs the record's type and status. Extension lists must be normalised
 * beforehand.
 */
#include "zandrel/model/DisplayFilter.h"

#include "zandrel/model/TreeItem.h"

bool IsFilterOnFlags(quint32 flags)
{
    return (flags & FILTER_ON_MASK) != 0;
}

QString NormalizeFilterExtensions(const QString& text)
{
    if (text.isEmpty())
        return text;
    QString list = text.toLower();
    list.remove(u' ');
    list.replace(u',', u';');
    return u';' + list + u';';
}

QString FilterExtensionOf(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot < 0)
        return {};
    return fileName.mid(dot + 1).toLower();
}

bool PassesExtensionFilter(const DisplayFilter& filter, const QString& fileName)
{
    if (!filter.m_bFilterOn || (filter.m_nFilterFlags & FILTER_ALL_EXTENSIONS))
        return true;
    if (!fileName.contains(u'.'))
        return true;
    const QString extension = FilterExtensionOf(fileName);
    // Semicolons on both sides make this match whole entries: "a.H" looks for ";h;", which
    // ";hpp;cpp;" does not contain.
    const bool listed = filter.m_strFilterExt.contains(u';' + extension + u';');
    // Without the include flag the list excludes, whether or not the exclude flag is set.
    return (filter.m_nFilterFlags & FILTER_INCLUDE_EXTENSIONS) ? listed : !listed;
}

bool PassesStatusFilter(const DisplayFilter& filter, const struct_TreeItem* item)
{
    if (!filter.m_bFilterOn || item->nType != TREEITEM_FILE)
        return true;
    // Checked first, so the stricter rule wins when both flags are set.
    if (filter.m_nFilterFlags & FILTER_BOTH_DIFFERENT)
        return item->nStatus == STATUS_FILE_DIFF;
    if (filter.m_nFilterFlags & FILTER_ANY_DIFFERENT)
        return item->nStatus != STATUS_FILE_SAME;
    return true;
}

bool ShouldReadWholeTree(const DisplayFilter& filter, bool bothRootsSet)
{
    return filter.m_bFilterOn && filter.m_bExpandAll && bothRootsSet;
}
