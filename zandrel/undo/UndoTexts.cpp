/*
 * Turns undo records into plain text and changes none of them. A record is either a single
 * operation or, when nChildren is above zero, a group whose items hang from pFirstChild, and the
 * public functions choose between the record and its children before formatting. The helpers
 * format one item or one word; the words bring their own leading tab, so joined pieces form
 * columns. strPath and strBackup are indexed by side, and what a slot holds depends on the
 * operation.
 */
#include "zandrel/undo/UndoTexts.h"

#include "zandrel/undo/UndoStrings.h"

#include "Common/text/PrintfFormat.h"

namespace {

// Index into strPath and strBackup: 0 for left, 1 for right. SIDE_BOTH also gives 1, so a caller
// has to test for it before relying on the index.
int sideOf(const struct_UndoRecord* record)
{
    return record->nSide == SIDE_LEFT ? 0 : 1;
}

// "[#001]" for the first item.
QString position(int index)
{
    return FormatText(QStringLiteral("[#%.3d]"), index);
}

// Builds the numbered text of one item without a final line break, since UndoLogLines joins the
// entries with one. An unknown operation still leaves its marker, so the numbering keeps in step
// with the items.
QString logEntry(const struct_UndoRecord* item, int index)
{
    const QString at = u'\t' + position(index) + u'\t';
    // o is the opposite slot. A copy or rename needs both slots of its own side for the two ends
    // of the operation, so the backup of a replaced file is kept in strBackup[o].
    const int s = sideOf(item), o = 1 - s;
    switch (item->nOperation) {
    case UNDO_RENAME:
        return at + QStringLiteral("from [") + item->strPath[s] + QStringLiteral("] to [") + item->strBackup[s] + u']';
    case UNDO_DIRCREATE:
        return at + u'[' + item->strBackup[s] + u']';
    case UNDO_COPY: {
        QString text = at + QStringLiteral("from [") + item->strBackup[s] + QStringLiteral("] to [") + item->strPath[s]
                       + u']';
        if (!item->strBackup[o].isEmpty())
            text += QStringLiteral("\n\t\t\tExisting file backed-up to [") + item->strBackup[o] + u']';
        return text;
    }
    case UNDO_DELETE:
        if (item->nSide == SIDE_BOTH)
            return at + QStringLiteral("from 1 [") + item->strPath[0] + QStringLiteral("]\n\t\t\tBacked up to 1 [")
                   + item->strBackup[0] + QStringLiteral("]\n") + at + QStringLiteral("from 2 [") + item->strPath[1]
                   + QStringLiteral("]\n\t\t\tBacked up to 2 [") + item->strBackup[1] + u']';
        return at + QStringLiteral("from [") + item->strPath[s] + QStringLiteral("]\n\t\t\tBacked up to [")
               + item->strBackup[s] + u']';
    default:
        return at;
    }
}

// createWord: the undo-list box says "CreateDir", the history's internals "DirCreate".
QString operationWord(int operation, const QString& createWord = QStringLiteral("\tCreateDir"))
{
    // An unknown operation adds nothing, not even the tab, so the words after it move one column
    // to the left.
    switch (operation) {
    case UNDO_DELETE:
        return QStringLiteral("\tDelete");
    case UNDO_COPY:
        return QStringLiteral("\tCopy");
    case UNDO_RENAME:
        return QStringLiteral("\tRename");
    case UNDO_DIRCREATE:
        return createWord;
    default:
        return QString();
    }
}

QString sideWord(int side)
{
    switch (side) {
    case SIDE_BOTH:
        return QStringLiteral("\tBoth");
    case SIDE_LEFT:
        return QStringLiteral("\tLeft");
    case SIDE_RIGHT:
        return QStringLiteral("\tRight");
    default:
        return QString();
    }
}

QString kindWord(int type)
{
    return type == 1 ? QStringLiteral("\tFile") : QStringLiteral("\tDir");
}

// The path of one item in the history's "File/Folder(s)" column.
QString historyPath(const struct_UndoRecord* item)
{
    if (item->nSide == SIDE_BOTH)
        return item->strPath[0] + QStringLiteral(" / ") + item->strPath[1];
    const int s = sideOf(item);
    return item->nOperation == UNDO_DIRCREATE ? item->strBackup[s] : item->strPath[s];
}

// The detail lines of one record in the internals text.
QString internalsLines(const struct_UndoRecord* item)
{
    const int s = sideOf(item), o = 1 - s;
    // Every known operation ends its text with a line break, unlike logEntry. UndoInternalsText
    // puts a further break before each child, which therefore shows as a blank line between two
    // children.
    switch (item->nOperation) {
    case UNDO_DELETE:
        if (item->nSide == SIDE_BOTH)
            return QStringLiteral("\tFrom 1 [") + item->strPath[0] + QStringLiteral("]\n\tBacked up to 1 [")
                   + item->strBackup[0] + QStringLiteral("]\n\tFrom 2 [") + item->strPath[1]
                   + QStringLiteral("]\n\tBacked up to 2 [") + item->strBackup[1] + QStringLiteral("]\n");
        return QStringLiteral("\tFrom [") + item->strPath[s] + QStringLiteral("]\n\tBacked up to [") + item->strBackup[s]
               + QStringLiteral("]\n");
    case UNDO_COPY:
    case UNDO_RENAME: {
        QString text = QStringLiteral("\tFrom [") + item->strPath[s] + QStringLiteral("]\n\tTo [") + item->strBackup[s]
                       + QStringLiteral("]\n");
        if (!item->strBackup[o].isEmpty())
            text += QStringLiteral("\tExisting file backed-up to [") + item->strBackup[o] + QStringLiteral("]\n");
        return text;
    }
    case UNDO_DIRCREATE:
        return QStringLiteral("\t[") + item->strBackup[s] + QStringLiteral("]\n");
    default:
        return QString();
    }
}

} // namespace

QStringList UndoLogLines(const struct_UndoRecord* record)
{
    if (!record)
        return {};
    QString label;
    switch (record->nOperation) {
    case UNDO_DELETE:
        label = QStringLiteral("Delete in ");
        break;
    case UNDO_COPY:
        label = QStringLiteral("Copy to ");
        break;
    case UNDO_RENAME:
        label = QStringLiteral("Rename in ");
        break;
    case UNDO_DIRCREATE:
        label = QStringLiteral("Create dir in ");
        break;
    default:
        break;
    }
    label += record->nSide == SIDE_BOTH ? QStringLiteral("Both view")
                                        : (record->nSide == SIDE_LEFT ? QStringLiteral("Left view")
                                                                      : QStringLiteral("Right view"));
    // The header prints this count while the loop below follows the pNext chain, so the two must
    // agree. A delete on both sides counts as 1 although it prints two blocks, both marked [#001].
    const int count = record->nChildren > 0 ? record->nChildren : 1;
    QStringList entries;
    if (record->nChildren > 0) {
        int index = 1;
        for (const struct_UndoRecord* child = record->pFirstChild; child; child = child->pNext)
            entries.append(logEntry(child, index++));
    } else {
        entries.append(logEntry(record, 1));
    }
    return {FormatText(QStringLiteral("%s\t%s (%s files)"), FormatText(QStringLiteral("%.4d:"), record->nUndoNo), label,
                       QString::number(count)),
            entries.join(u'\n')};
}

QString UndoListBoxText(const struct_UndoRecord* list)
{
    if (!list)
        return LoadResString(IDS_UNDO_NO_HISTORY);
    constexpr int kMaxLines = 40;
    QString text;
    int lines = 0;
    const struct_UndoRecord* record = list;
    // The limit is tested before a record, not inside it, so the last one is printed whole and may
    // pass it. Records with one path count 4 lines, so ten reach 40; with two paths they count 6,
    // and the seventh goes from 36 to 42.
    for (; record && lines < kMaxLines; record = record->pNext) {
        // A group is shown by its first child alone, so a record with nChildren above zero must
        // have pFirstChild set. Number, operation and side still come from the group.
        const struct_UndoRecord* shown = record->nChildren > 0 ? record->pFirstChild : record;
        text += QString::number(record->nUndoNo) + operationWord(record->nOperation) + sideWord(record->nSide)
                + kindWord(shown->nType) + u'\n';
        lines += 2;
        for (int i = 0; i < 2; ++i) {
            // An empty path is skipped, yet the printed number stays tied to the side: an item
            // with only a right path shows Org2 and Tmp2.
            if (shown->strPath[i].isEmpty())
                continue;
            text += FormatText(QStringLiteral("\tOrg%d [%s]\n\tTmp%d [%s]\n"), i + 1, shown->strPath[i], i + 1,
                               shown->strBackup[i]);
            lines += 2;
        }
        // The first child is already shown, hence the minus one: a group of three says "2 more".
        if (record->nChildren >= 2)
            text += FormatText(QStringLiteral("\t... (%d more file operations...)\n"), record->nChildren - 1);
        else
            text += u'\n';
    }
    if (record)
        text += u'\n' + LoadResString(IDS_UNDO_AND_MORE);
    return text;
}

// A null record gives a row of four empty strings. The side text is appended directly to the
// operation text, so any space between them has to come from the texts themselves.
UndoHistoryRow UndoHistoryRowOf(const struct_UndoRecord* record)
{
    UndoHistoryRow row;
    if (!record)
        return row;
    row.number = QString::number(record->nUndoNo);
    switch (record->nOperation) {
    case UNDO_DELETE:
        row.action = LoadResString(IDS_UNDO_WORD_DELETE);
        break;
    case UNDO_COPY:
        row.action = LoadResString(IDS_UNDO_WORD_COPY);
        break;
    case UNDO_RENAME:
        row.action = LoadResString(IDS_UNDO_WORD_RENAME);
        break;
    case UNDO_DIRCREATE:
        row.action = QStringLiteral("Create (in ");
        break;
    default:
        break;
    }
    switch (record->nSide) {
    case SIDE_LEFT:
        row.action += LoadResString(IDS_UNDO_WORD_LEFT);
        break;
    case SIDE_RIGHT:
        row.action += LoadResString(IDS_UNDO_WORD_RIGHT);
        break;
    case SIDE_BOTH:
        row.action += LoadResString(IDS_UNDO_WORD_BOTH);
        break;
    default:
        break;
    }
    if (record->nChildren == 0) {
        row.files = QStringLiteral("1");
        row.paths = historyPath(record);
        return row;
    }
    row.files = QString::number(record->nChildren);
    for (const struct_UndoRecord* child = record->pFirstChild; child; child = child->pNext) {
        row.paths += historyPath(child);
        if (record->nChildren > 1)
            row.paths += QStringLiteral("; ");
    }
    return row;
}

QString UndoInternalsText(const struct_UndoRecord* list, const QList<bool>& selected)
{
    QString text;
    int index = 0;
    for (const struct_UndoRecord* record = list; record; record = record->pNext, ++index) {
        // index counts every record, chosen or not, and steps in the loop header so that this
        // continue cannot skip it. Records past the end of selected count as not chosen: false,
        // true on a list of three prints only the second.
        if (index >= selected.size() || !selected[index])
            continue;
        text += QString::number(record->nUndoNo) + operationWord(record->nOperation, QStringLiteral("\tDirCreate"))
                + sideWord(record->nSide);
        if (record->nChildren == 0) {
            text += kindWord(record->nType) + u'\n' + internalsLines(record) + u'\n';
        } else {
            text += kindWord(record->pFirstChild->nType);
            for (const struct_UndoRecord* child = record->pFirstChild; child; child = child->pNext)
                text += u'\n' + internalsLines(child);
        }
    }
    return text;
}
