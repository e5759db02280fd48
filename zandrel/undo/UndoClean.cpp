/*
 * Brings the undo history to its end: the backups still named by the records are deleted, then the
 * undo and redo records are freed. CleanAllUndoRecords drives the run and hands the list to
 * CleanUndoRecordList, which passes single records or children to CleanUndoRecord; the deletions
 * there go through cleanDelete. The order matters, because the backup paths live in the records
 * and are gone once the list is freed. The progress sink and the side-log flag are engine members
 * that are set for the run and put back afterwards, and the step texts follow them.
 */
#include "zandrel/undo/UndoEngine.h"

#include "zandrel/undo/UndoStrings.h"
#include "zandrel/undo/UndoTexts.h"

#include "Common/feedback/ProgressSink.h"
#include "Common/log/ProgramLog.h"
#include "Common/text/FileTextFormat.h"

namespace {

QString shortened(const QString& path)
{
    return AbbreviateText(path, 40, false);
}

} // namespace

void CUndoEngine::cleanStep(const QString& text)
{
    if (m_pProgress)
        m_pProgress->StepIt(text);
    if (m_bLogToSideFile)
        LogText(text);
}

// The step and the log line are given before the delete is tried, so they tell what was attempted,
// not what succeeded. When there is nothing to delete, result keeps the value the caller gave it.
void CUndoEngine::cleanDelete(const QString& label, const QString& progress, const QString& logLine,
                              const QString& path, bool& result)
{
    // Only a backup is ever deleted here: a path whose name is no backup name is left alone.
    if (path.isEmpty() || !IsUndoBackupFileName(UndoNameOf(path)))
        return;
    const int kind = m_disk->Kind(path);
    if (kind < 0)
        return;
    if (m_pProgress)
        m_pProgress->StepIt(label + u' ' + progress);
    if (m_bLogToSideFile)
        LogText(logLine);
    // What is on the disk now picks the call, not the type in the record: kind 0 is a real folder
    // and goes as a tree, anything else goes as one file.
    result = (kind == 0 ? m_disk->RemoveTree(path) : m_disk->RemoveFile(path)) == 0;
}

bool CUndoEngine::CleanUndoRecord(struct_UndoRecord* record)
{
    const HeldRoots held(*m_disk, roots());
    if (!record)
        return true;
    if (record->nUndoneSteps != 0) {
        // Its undo was asked for and stopped part way: what is still set aside is put back where
        // that can be done, and never deleted.
        return undoOne(record, false);
    }
    bool result = true;
    // The backup of a replaced item sits in the slot of the other side. For a left-side record s
    // is 0 and o is 1, so strBackup[1] is the one to delete, while strBackup[0] is an item the
    // operation worked with and must stay.
    const int s = record->nSide == SIDE_LEFT ? 0 : 1, o = 1 - s;
    switch (record->nOperation) {
    case UNDO_RENAME: {
        const QString& replaced = record->strBackup[o];
        if (replaced.isEmpty()) {
            cleanStep(LoadResString(IDS_UNDO_RENAME_NONE));
            break;
        }
        cleanDelete(QStringLiteral("RENAME:"), FormatText(LoadResString(IDS_UNDO_DELETING), shortened(replaced)),
                    FormatText(QStringLiteral("\tRENAME:\tdeleting %s"), replaced), replaced, result);
        break;
    }
    // Making a folder sets nothing aside, so this case only reports; the folder itself stays.
    case UNDO_DIRCREATE:
        if (m_pProgress)
            m_pProgress->StepIt(QStringLiteral("CREATEDIR: none"));
        if (m_bLogToSideFile)
            LogText(QStringLiteral("\tCREATEDIR: none"));
        break;
    case UNDO_COPY: {
        const QString& backup = record->strBackup[o];
        const QString label = LoadResString(record->nType == 1 ? IDS_UNDO_COPY_FILE : IDS_UNDO_COPY_DIR);
        if (m_pProgress)
            m_pProgress->StepIt(label + shortened(backup));
        cleanDelete(label, FormatText(LoadResString(IDS_UNDO_DELETING), shortened(backup)),
                    FormatText(QStringLiteral("\t%s\tdeleting %s"), label, backup), backup, result);
        break;
    }
    case UNDO_DELETE: {
        const QString label = LoadResString(record->nType == 1 ? IDS_UNDO_DELETE_FILE : IDS_UNDO_DELETE_DIR);
        // Both slots are tried whatever side the record names, since cleanDelete passes over an
        // empty one.
        for (int i = 0; i < 2; ++i) {
            const QString& backup = record->strBackup[i];
            cleanDelete(label,
                        FormatText(LoadResString(i == 0 ? IDS_UNDO_DELETING_0 : IDS_UNDO_DELETING_1), shortened(backup)),
                        FormatText(QStringLiteral("\t%s\tdeleting [%d]=%s"), label, i, backup), backup, result);
        }
        break;
    }
    default:
        break;
    }
    return result;
}

void CUndoEngine::CleanUndoRecordList(struct_UndoRecord* record)
{
    for (; record; record = record->pNext) {
        // A record with children stands for a group: the children are cleaned one by one and the
        // record itself is not passed on.
        if (record->nChildren > 0) {
            cleanStep(FormatText(LoadResString(IDS_UNDO_CLEAN_CHILDREN), record->nChildren, record->nUndoNo));
            for (struct_UndoRecord* child = record->pFirstChild; child; child = child->pNext)
                CleanUndoRecord(child);
        } else {
            cleanStep(FormatText(LoadResString(IDS_UNDO_CLEAN_NEXT), record->nUndoNo));
            CleanUndoRecord(record);
        }
    }
}

void CUndoEngine::CleanAllUndoRecords(bool report, ProgressSink* window)
{
    const HeldRoots held(*m_disk, roots());
    // Comes before the return for an empty list, so copies that could not be deleted earlier get
    // another try even when no record is left.
    removeStrayCopies();
    if (!m_pUndoList)
        return;
    m_bLogToSideFile = false;
    if (report) {
        m_bLogToSideFile = true;
        m_strSideLogFile = SwitchLogFile(false, QStringLiteral("undo"), QStringLiteral("txt"));
        LogUndoList();
    }
    // Kept so that the caller's window serves this run only; the sink is put back below under the
    // same condition that replaced it here.
    ProgressSink* const previous = m_pProgress;
    if (report && window) {
        m_pProgress = window;
        LogText(LoadResString(IDS_UNDO_CLEANING));
    }
    CleanUndoRecordList(m_pUndoList);
    cleanStep(LoadResString(IDS_UNDO_FOR_EACH_LIST));
    FreeUndoList(&m_pUndoList);
    cleanStep(LoadResString(IDS_UNDO_FOR_MAIN));
    FreeUndoRecord(&m_pRedoList);
    // A stray copy that is not there went with the backups; none comes back any more.
    removeStrayCopies();
    m_strayCopies.clear();
    // The side log only outlives a clean-up that did not come to its end.
    if (m_bLogToSideFile)
        DeleteLogFile();
    if (report && window) {
        window->Hide();
        m_pProgress = previous;
    }
    m_bLogToSideFile = false;
    if (report)
        SwitchLogFile(true, QStringLiteral("undo"), QStringLiteral("txt"));
}

void CUndoEngine::LogUndoList()
{
    for (const struct_UndoRecord* record = m_pUndoList; record; record = record->pNext) {
        for (const QString& line : UndoLogLines(record))
            LogText(line);
    }
}
