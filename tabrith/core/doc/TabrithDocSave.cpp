// Saving the sides, Save As, backups and the questions before sides are dropped.
#include "tabrith/core/doc/TabrithDoc.h"

#include "tabrith/core/doc/DocStrings.h"

#include "Common/feedback/Messages.h"
#include "Common/feedback/ReplaceQuestion.h"
#include "Common/files/CoreFileTools.h"
#include "Common/files/FileHelpers.h"
#include "Common/system/SaveTarget.h"
#include "Common/system/ShellFolders.h"
#include "platform/FileInfo.h"

#include <cerrno>

namespace {
/// The stamp of what a save of path would replace now (exists false: nothing).
plat::FileStamp SaveTargetStamp(const QString& path)
{
    SaveTarget target;
    struct stat status {};
    bool exists = false;
    // Look runs only on a target that Open accepted. A failure of either gives the same empty
    // stamp as a missing file.
    if (target.Open(path) != 0 || target.Look(status, exists) != 0 || !exists)
        return {};
    return plat::fileStampOf(status);
}

QString fillSaveText(const char* format, const QString& a, const QString& b = {})
{
    return QString::fromLatin1(format).replace(QLatin1String("%1"), a).replace(QLatin1String("%2"), b);
}
} // namespace

bool CTabrithDoc::IsUntitled(const QString& path) const
{
    // Without the test for an empty untitled path, a side that has no path would count as
    // untitled.
    return !m_untitledPath.isEmpty() && path.compare(m_untitledPath, Qt::CaseInsensitive) == 0;
}

bool CTabrithDoc::MakeBackup(const QString& path)
{
    // Nothing to keep when there is no file (a link that leads nowhere included).
    plat::FileStat st;
    if (!plat::statPath(path, st))
        return true;
    const QString backup = path + QStringLiteral(".bak");
    // The backup of notes.txt is notes.txt.bak, and an earlier one is deleted first, so one
    // generation is kept. If the deletion fails, no copy is tried and the result is false.
    return DeleteFileForce(backup) && CopyFileEx2(path, backup);
}

QString CTabrithDoc::ChangedSinceLoadQuestion(const QString& path, bool left) const
{
    // A save replaces the file a link leads to: a link that now leads to another file than the
    // one loaded is named with that file, which is what a yes would overwrite.
    if (plat::isSymlink(path)) {
        const plat::FileStamp loaded = (left ? m_leftLoaded : m_rightLoaded).stamp;
        const plat::FileStamp now = plat::fileStamp(path);
        // Device and inode together identify a file. A link that still leads to the loaded file
        // gets the plain question below, even if the contents changed.
        if (!now.exists || now.device != loaded.device || now.inode != loaded.inode)
            return NotTheLoadedFileQuestion(path, true, LookAtPath(path, true));
    }
    return fillSaveText(kFileChangedSinceLoad, path);
}

// Call this only after a successful write: the loaded record takes the stamp the buffer holds from
// that write, and later saves compare against it.
void CTabrithDoc::AfterSave(bool left, const QString& path)
{
    (left ? m_leftLoaded : m_rightLoaded).Update(path, GetBuffer(left).GetFileStamp());
    (left ? m_leftScanned : m_rightScanned).Update(left ? m_paths.GetLeft() : m_paths.GetRight());
    (left ? m_paths.SetLeft(path) : m_paths.SetRight(path));
    UpdateHeaderBarPath(left);
}

// Callers should read outcome, not the return value: 1 means saved, SAVE_CANCELLED means the user
// declined to replace a changed file, and 0 covers a refused backup question and a cancelled Save
// As.
int CTabrithDoc::TrySaveSide(const QString& givenPath, int& outcome, bool left)
{
    QString path = givenPath;
    CompareFileInfo scratch;
    // The one file this save may replace: the one loaded (or last saved), or the one a question
    // named and the user agreed to replace. Should another take its place before the write, the
    // question comes (again).
    plat::FileStamp expected = (left ? m_leftLoaded : m_rightLoaded).stamp;
    bool changed = IsFileChanged(path, scratch, true, left);
    bool backupDone = false;
    int saveResult = SAVE_DONE;
    QString errorText;
    // A further round comes only when the write finds another file than the expected one in place.
    // Any other result, good or bad, leaves the loop.
    for (;;) {
        if (changed) {
            // The yes is for what stands there as the question is asked.
            const plat::FileStamp named = SaveTargetStamp(path);
            if (AppMessageBox(ChangedSinceLoadQuestion(path, left), MB_YESNO | MB_ICONWARNING) != IDYES) {
                outcome = SAVE_CANCELLED;
                return 1;
            }
            // The stamp was taken before the question was shown, so a file swapped in while the
            // question stood open does not match it and the write is refused.
            expected = named;
        }
        outcome = 0;
        // The backup comes after the question, so a declined save leaves the earlier backup alone.
        // If it fails, anything but Yes ends the save with nothing written. Later rounds do not
        // repeat it.
        if (!backupDone && m_backupOnSave && !path.isEmpty() && !MakeBackup(path)
            && AppMessageBox(fillSaveText(kBackupFailed, path), MB_YESNO | MB_ICONWARNING) != IDYES)
            return 0;
        backupDone = true;
        // A side without a path or without a file is not written here; it goes on to the file
        // dialog below.
        saveResult = path.isEmpty() || GetSideState(left) == SIDE_NO_FILE ? SAVE_NO_FILENAME : SAVE_DONE;
        if (saveResult == SAVE_DONE)
            saveResult = GetBuffer(left).WriteSideFile(path, false, errorText, -1, true, -1, &expected);
        changed = saveResult == SAVE_FAILED && GetBuffer(left).GetLastWriteError() == kSaveTargetChanged;
        if (!changed)
            break;
    }
    if (saveResult != SAVE_DONE) {
        // Each step asks for a name and tries one write. It returns 0 after a failed write, so
        // this repeats until a write succeeds or the user cancels, and path then holds the name
        // really written.
        while (SaveAsStep(path, saveResult, errorText, left, false) == 0) {
        }
        if (saveResult == SAVE_CANCELLED)
            return 0;
        if (saveResult != SAVE_DONE)
            return 1;
    }
    AfterSave(left, path);
    outcome = 1;
    return 1;
}

// Returns 0 when the write failed and the step should be called again, and 1 when it is settled,
// with saveResult telling done from cancelled. Path changes only on success, so after a failure
// the dialog starts from the same name again.
int CTabrithDoc::SaveAsStep(QString& path, int& saveResult, QString& errorText, bool left, bool withEncoding)
{
    CDiffTextBuffer& buffer = GetBuffer(left);
    const int error = buffer.GetLastWriteError();
    errorText = FormatSystemError(error);
    if (error == EACCES)
        errorText += QString::fromLatin1(kReadOnlyHint);
    // With SAVE_NO_FILENAME nothing has failed yet, so the dialog comes without an error message
    // first.
    if (saveResult != SAVE_NO_FILENAME
        && AppMessageBox(fillSaveText(kSaveFailed, path, errorText), MB_OKCANCEL | MB_ICONWARNING) != IDOK) {
        saveResult = SAVE_CANCELLED;
        return 1;
    }
    const QString title = QString::fromLatin1(left ? kSaveLeftAs : kSaveRightAs);
    QString newPath = path;
    int encoding = buffer.GetEncoding();
    if (encoding == kEncodingUtf8 && buffer.IsMarkless())
        encoding = 0;
    // With no prompt set, the step counts as cancelled, which also keeps the calling loops from
    // running on.
    if (!m_promptName || !m_promptName(title, newPath, withEncoding ? &encoding : nullptr)) {
        saveResult = SAVE_CANCELLED;
        return 1;
    }
    saveResult = buffer.WriteSideFile(newPath, false, errorText, -1, true, withEncoding ? encoding : -1);
    if (saveResult != SAVE_DONE)
        return 0;
    // This test needs the old path, so it stands before the assignment. The new state lets the
    // next TrySaveSide write directly instead of asking for a name.
    if (path.isEmpty() || GetSideState(left) == SIDE_NO_FILE)
        (left ? m_leftState : m_rightState) = SIDE_NAMED_BY_USER;
    path = newPath;
    UpdateHeaderBarPath(left);
    return 1;
}

int CTabrithDoc::SaveAs(const QString& startPath, int& outcome, bool left, bool withEncoding)
{
    outcome = 0;
    // Starting from this value makes the first step skip the failure message. The return value is
    // 1 in either case; outcome tells whether the side was saved.
    int saveResult = SAVE_NO_FILENAME;
    QString path = startPath;
    QString errorText;
    while (SaveAsStep(path, saveResult, errorText, left, withEncoding) == 0) {
    }
    if (saveResult == SAVE_DONE) {
        AfterSave(left, path);
        outcome = 1;
    }
    return 1;
}

int CTabrithDoc::SaveSideCommand(bool left, bool untitledTest)
{
    CDiffTextBuffer& buffer = GetBuffer(left);
    // A side with nothing to save, or a read-only one, counts as success, so it does not hold up
    // commands that need both sides saved.
    if (!buffer.IsModified() || buffer.GetReadOnly())
        return 1;
    const QString path = left ? m_paths.GetLeft() : m_paths.GetRight();
    int outcome = 0;
    // The start path is a folder with a closing slash, so the dialog gets no file name from the
    // untitled file.
    if (untitledTest && IsUntitled(path))
        SaveAs(GetMyDocumentsFolder() + u'/', outcome, left, false);
    else
        TrySaveSide(path, outcome, left);
    return outcome == 1 ? 1 : 0;
}

bool CTabrithDoc::OnFileSave()
{
    // These are read before the saves because a result of 1 also means that no save was needed.
    // Only a side that was asked for and saved leads to the rescan below.
    const bool leftAsked = m_leftBuffer.IsModified() && !m_leftBuffer.GetReadOnly();
    const bool rightAsked = m_rightBuffer.IsModified() && !m_rightBuffer.GetReadOnly();
    const bool leftSaved = SaveSideCommand(true, true) == 1;
    // The right side is saved even if the left one failed; the two results are joined only at the
    // end.
    const bool rightSaved = SaveSideCommand(false, false) == 1;
    if (((leftAsked && leftSaved) || (rightAsked && rightSaved)) && (m_leftRescanPending || m_rightRescanPending))
        RescanAndRefresh(false);
    return leftSaved && rightSaved;
}

bool CTabrithDoc::OnFileSaveLeft()
{
    const bool saved = SaveSideCommand(true, true) == 1;
    // Unlike OnFileSave, this also runs a pending rescan when the side needed no save.
    if (saved && (m_leftRescanPending || m_rightRescanPending))
        RescanAndRefresh(false);
    return saved;
}

bool CTabrithDoc::OnFileSaveRight()
{
    const bool saved = SaveSideCommand(false, false) == 1;
    if (saved && (m_leftRescanPending || m_rightRescanPending))
        RescanAndRefresh(false);
    return saved;
}

namespace {
int promptSave(const CDiffTextBuffer& buffer, const QString& path)
{
    if (buffer.GetLineCount() == 0)
        return IDNO;
    QString name;
    SplitPathParts(path, nullptr, &name, nullptr);
    // An empty untitled text has nothing worth a question. The 0 lets SaveAllBeforeExit go on as
    // it does after No.
    if (name.compare(QLatin1String("Untitled"), Qt::CaseInsensitive) == 0 && buffer.GetLineCount() == 1
        && buffer.GetLineLength(0) == 0)
        return 0;
    return AppMessageBox(fillSaveText(kFilesModified, path), MB_YESNOCANCEL | MB_ICONWARNING, 0,
                         QString::fromLatin1(kFileSaveTitle));
}
} // namespace

int CTabrithDoc::PromptSaveLeft()
{
    return promptSave(m_leftBuffer, m_paths.GetLeft());
}

int CTabrithDoc::PromptSaveRight()
{
    return promptSave(m_rightBuffer, m_paths.GetRight());
}

bool CTabrithDoc::SaveAndClearSides(int which)
{
    QString list;
    // The value of which is a bit mask, 1 for left and 2 for right, so 3 names both paths in one
    // question.
    if ((which & 1) && m_leftBuffer.IsModified())
        list += m_paths.GetLeft() + u'\n';
    if ((which & 2) && m_rightBuffer.IsModified())
        list += m_paths.GetRight() + u'\n';
    if (!list.isEmpty()) {
        const int answer = AppMessageBox(fillSaveText(kFilesModified, list), MB_YESNOCANCEL | MB_ICONWARNING, 0,
                                         QString::fromLatin1(kFileSaveTitle));
        // Closing the question without an answer counts as Cancel, because only Yes and No go on.
        if (answer != IDYES && answer != IDNO)
            return false;
        // A side whose save failed keeps its path, so the edits are not dropped with it.
        if (answer == IDYES) {
            const bool saved = which == 1 ? OnFileSaveLeft() : which == 2 ? OnFileSaveRight() : OnFileSave();
            if (!saved)
                return false;
        }
    }
    // Paths are cleared only after the question and the saves, so each return of false above
    // leaves both in place.
    if (which & 1)
        m_paths.SetLeft(QString());
    if (which & 2)
        m_paths.SetRight(QString());
    return true;
}

bool CTabrithDoc::SaveAllBeforeExit()
{
    if (m_saveOnExit) {
        // No question is asked in this mode. If the left save fails, the right one is not tried
        // and the program stays open.
        if (!OnFileSaveLeft() || !OnFileSaveRight())
            return false;
    } else {
        const std::pair<bool, int (CTabrithDoc::*)()> sides[] = {{true, &CTabrithDoc::PromptSaveLeft},
                                                                 {false, &CTabrithDoc::PromptSaveRight}};
        for (const auto& [left, prompt] : sides) {
            if (!GetBuffer(left).IsModified())
                continue;
            // Each modified side gets its own question, left first. A Cancel at the right one
            // keeps the left edits too, even after a No there, since contents are dropped only
            // after the loop.
            const int answer = (this->*prompt)();
            if (answer == IDCANCEL)
                return false;
            if (answer == IDYES && !(left ? OnFileSaveLeft() : OnFileSaveRight()))
                return false;
            if (answer != IDYES && answer != IDNO && answer != 0)
                return false; // no answer at all: nothing may be dropped
        }
    }
    DeleteContents();
    return true;
}

// This is more than a query: it may save files, and when it returns true the contents have already
// been deleted. Call it only when the window is really about to close.
bool CTabrithDoc::CanCloseFrame()
{
    return SaveAllBeforeExit();
}

bool CTabrithDoc::IsSaveCommandEnabled(int command) const
{
    auto savable = [this](bool left) { return GetBuffer(left).IsModified() && !GetBuffer(left).GetReadOnly(); };
    switch (command) {
    case ID_FILE_SAVE:
        return (m_leftBuffer.IsModified() || m_rightBuffer.IsModified())
               && !(m_leftBuffer.GetReadOnly() && m_rightBuffer.GetReadOnly());
    case ID_FILE_SAVE_LEFT: return savable(true);
    case ID_FILE_SAVE_RIGHT: return savable(false);
    case ID_FILE_SAVE_LEFT_AS:
    // These commands need only a path, so an unmodified or read-only side can also be written
    // under another name or encoding.
    case ID_FILE_SAVE_LEFT_ENCODING: return !m_paths.GetLeft().isEmpty();
    case ID_FILE_SAVE_RIGHT_AS:
    case ID_FILE_SAVE_RIGHT_ENCODING: return !m_paths.GetRight().isEmpty();
    default: return false;
    }
}
