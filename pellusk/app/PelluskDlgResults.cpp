// CPelluskDlg: the two result lists: the matching lines of the selected file, opening results in
// the text compare program (at a line) or the hex viewer, delete, drag, the context menus and
// their commands.
#include "pellusk/app/PelluskDlg.h"

#include "pellusk/app/AttribChanges.h"
#include "pellusk/app/FilesReplace.h"
#include "pellusk/core/match/ContentMatch.h"
#include "pellusk/core/match/EncodedTextFile.h"

#include "perforce/ui/Perforce.h"

#include "Common/feedback/Messages.h"
#include "Common/files/FileHelpers.h"
#include "Common/files/FolderTree.h"
#include "Common/log/LogSetup.h"
#include "Common/log/ProgramLog.h"
#include "Common/registry/RegistryHelpers.h"
#include "Common/system/SiblingPrograms.h"
#include "Common/text/FileTextFormat.h"
#include "Common/text/TextEncoding.h"
#include "Common/ui/BrowseForFolder.h"
#include "Common/ui/SizeTextFit.h"
#include "platform/FileInfo.h"
#include "platform/PathEncoding.h"
#include "platform/Process.h"
#include "platform/Registry.h"

#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QDrag>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>

#include <thread>

namespace pellusk {

namespace {

const QString kFileGone = QStringLiteral("File %1 doesn't eixst any more.");                // 1230
const QString kNoFileListed = QStringLiteral("There is no file in the file list.");         // 1228
const QString kSearchResult = QStringLiteral("Search Result for %1 (%2 matches)");          // 1232
const QString kIsFolder = QStringLiteral("%1 is a folder.");                                 // 1226
// %1 is the item's name and %2 the reason. Files that the search skipped and files on which it ran
// into a limit both use this text.
const QString kGaveUpOn = QStringLiteral("Gave up on %1: %2.");
const QString kBinaryNoLines = QStringLiteral("The matched line cannot be displayed since \"%1\" is a binary file");
const QString kBinaryInHexViewer =
    QStringLiteral("Since \"%1\" is a binary file, it will be shown in the hex viewer, never run.");
const QString kDeleteFiles = QStringLiteral(
    "The selected file(s) will be deleted for good (not moved to the trash).\nAre you sure to delete them?");
const QString kDeleteDirs =
    QStringLiteral("The selected dir contains at least one sub-dir or file.\nAre you sure to delete the selected dir(s)?");

// A folder counts as "no file" here, so callers that also accept folders have to test
// IsDirectory() separately.
bool FileExists(const QString& path)
{
    plat::FileStat st;
    return plat::statPath(path, st, true) && !st.isDir;
}

// The caller receives a heap object without a parent and has to hand it on; QDrag::setMimeData()
// and QClipboard::setMimeData() both take ownership of it.
QMimeData* FileDropData(const QStringList& paths, const QString& privateFormat)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    // The private format is only a marker: it carries a single zero byte, while the paths travel
    // in the URL list. An empty format name leaves the marker out, as the clipboard copy does.
    if (!privateFormat.isEmpty())
        data->setData(privateFormat, QByteArray(1, '\0'));
    return data;
}

// The WinZip program when one is registered (its "open" command, else its App Paths entry).
QString FindWinZip()
{
    plat::RegValue value;
    if (plat::Registry::queryValue(plat::RegRoot::ClassesRoot, QStringLiteral("WinZip\\shell\\open\\command"), QString(), value) == plat::RegOk) {
        QString command = value.text.left(260);
        // Cuts the command off at its file placeholder, so that only the program is left. For
        // example, "C:\WinZip\winzip32.exe" "%1" becomes the quoted program path, and the step
        // below then strips the quotes so that the path can be tested on disk.
        const qsizetype cut = command.indexOf(QStringLiteral(" \"%1"));
        if (cut >= 0)
            command.truncate(cut);
        if (command.startsWith(u'"') && command.endsWith(u'"'))
            command = command.mid(1, command.size() - 2);
        if (!command.isEmpty() && FileExists(command))
            return command;
    }
    // Reached when the open command is absent or names a file that does not exist. An entry
    // pointing to a missing file is passed over in the same way, so the second name still gets its
    // turn.
    for (const QString& file : {QStringLiteral("winzip.exe"), QStringLiteral("winzip32.exe")}) {
        if (plat::Registry::queryValue(plat::RegRoot::LocalMachine, AppPathsKey(file), QString(), value) == plat::RegOk) {
            const QString path = value.text;
            if (!path.isEmpty() && FileExists(path))
                return path;
        }
    }
    // An empty result means that no program was found; the context menu then leaves out its zip
    // command.
    return {};
}

} // namespace

// The base class's reject() is not called here, so what happens on closing is decided by
// OnCancel() alone.
void CPelluskDlg::reject()
{
    OnCancel();
}

QStringList CPelluskDlg::SelectedPaths() const
{
    QStringList paths;
    for (int row : m_pFileList->SelectedRows())
        paths << m_pFileList->RowPath(row);
    return paths;
}

// Compares the paths as exact, case-sensitive text from the top and returns -1 when the path is
// not listed. Code that waits for something keeps the path and calls this afterwards, since a row
// number goes stale once the list is sorted or filled again.
int CPelluskDlg::RowOfPath(const QString& path) const
{
    for (int row = 0; row < m_pFileList->topLevelItemCount(); ++row) {
        if (m_pFileList->RowPath(row) == path)
            return row;
    }
    return -1;
}

// Starts the program without waiting for it. A failure goes to the log only: the user sees no
// message and the caller gets no result.
void CPelluskDlg::StartProgram(const QString& program, const QStringList& args)
{
    QString error;
    if (plat::startDetached(program, args, {}, &error))
        LogPrintf("Launching %s %s", program, args.join(u' '));
    else
        LogPrintf("Launching %s failed: %s", program, error);
}

void CPelluskDlg::OnFileListSelChange()
{
    const int row = m_pFileList->FirstSelectedRow();
    if (row < 0)
        return;
    // The lines are built anew only when another file is selected, because that means searching
    // the file again. bRefreshLines forces it for the same file, and is cleared first so that one
    // request causes one rebuild.
    if (m_pFileList->RowPath(row) != strShownFile || bRefreshLines) {
        bRefreshLines = false;
        ShowMatchedLines();
    }
}

// Searches the first selected file again to fill the lower list, instead of keeping the lines of
// all files from the main search. The cases are tested from cheap to costly: a recorded reason, a
// folder, a binary file, and only then the search itself.
void CPelluskDlg::ShowMatchedLines()
{
    // Cleared before the selection is tested, so that with nothing selected the list ends up
    // empty. The status text is left as it was in that case.
    m_pLinesList->clear();
    const int row = m_pFileList->FirstSelectedRow();
    if (row < 0)
        return;
    // Folder rows may carry a trailing slash, which is dropped for the messages. The size test
    // keeps a name that is just "/" from becoming empty.
    QString name = m_pFileList->Text(row, kColName);
    if (name.size() > 1 && name.endsWith(u'/'))
        name.chop(1);
    QString status;
    if (!name.isEmpty()) {
        const QString path = m_pFileList->RowPath(row);
        bool countOk = false;
        // The cell holds formatted text: "1,234" becomes 1234 once the commas are gone. Text that
        // is no number leaves countOk false, and the file is then not searched.
        const int listed = QString(m_pFileList->Text(row, kColMatches)).remove(u',').toInt(&countOk);
        const auto given = m_givenUp.constFind(path);
        EncodedTextFile content;
        if (given != m_givenUp.constEnd()) {
            // The search gave up on it (running the expression again here would only wait as
            // long), left it as it was, or did not enter it: why is all there is to show.
            status = kGaveUpOn.arg(name, *given);
            strShownFile = path;
        } else if (IsDirectory(path)) {
            status = kIsFolder.arg(name);
        } else if (IsBinaryFile(path)) {
            // The next condition also opens the file: the final branch searches the same content
            // object, so Open() has to stay ahead of it. The checks on the listed count come first
            // and spare opening files without matches.
            status = kBinaryNoLines.arg(name);
        } else if (countOk && listed > 0 && content.Open(path, true) == 0 && !content.HasLines()) {
            // Binary past the head that the probe reads.
            status = kBinaryNoLines.arg(name);
        } else {
            // Without a listed match there is nothing to search for, so the lines and the status
            // stay empty, but the file still becomes the shown one.
            if (countOk && listed > 0) {
                // After a replacement the old key is no longer in the file, so the lines are found
                // by the replacement text. That text is literal, hence the regular expression flag
                // is masked out; the other flags stay in force.
                const QString key = bLinesShowReplacement ? strReplaceText : strSearchKey;
                const int flags = bLinesShowReplacement ? (nSearchFlags & ~kSearchRegex) : nSearchFlags;
                MatchLimits limits;
                const int count = SearchFileContent(strFileMatchText, false, content, key, flags, bBooleanOperators, limits);
                // SearchFileContent() delivers the lines as one text in strFileMatchText, which is
                // split here into a number and a text column. The number column is read back later
                // to open the file at that line.
                for (const LineRow& line : ParseMatchedLines(strFileMatchText, true))
                    new QTreeWidgetItem(m_pLinesList, {line.number, line.text});
                for (int i = 0; i < m_pLinesList->topLevelItemCount(); ++i)
                    m_pLinesList->topLevelItem(i)->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
                m_pLinesList->resizeColumnToContents(0);
                m_pLinesList->resizeColumnToContents(1);
                // kSearchGaveUp is a special return value and not a number of matches, so it has
                // to be tested before the count is put into the message.
                status = count == kSearchGaveUp ? kGaveUpOn.arg(name, GiveUpReason(limits.gaveUp, limits.line))
                                                : kSearchResult.arg(name).arg(count);
            }
            strShownFile = path;
        }
    }
    strStatus = status;
    m_pStatus->setText(status);
    if (m_pLinesList->topLevelItemCount() > 0)
        m_pLinesList->setCurrentItem(m_pLinesList->topLevelItem(0));
    // Focus goes back to the file list, so that the arrow keys keep moving from file to file while
    // the lines below follow.
    m_pFileList->setFocus();
}

// Acts on the first selected row only. A folder is opened with the desktop's own handler and a
// file without a line number, while a path that has vanished since the search gives an error
// message.
void CPelluskDlg::OpenResultFile()
{
    const int row = m_pFileList->FirstSelectedRow();
    if (row < 0 || m_pFileList->Text(row, kColName).isEmpty() || m_pFileList->Text(row, kColFolder).isEmpty())
        return;
    const QString path = m_pFileList->RowPath(row);
    if (IsDirectory(path)) {
        OpenFolder(path);
    } else if (FileExists(path)) {
        strShownFile = path;
        OpenFileAtLine(path, row, QString());
    } else {
        AppMessageBox(kFileGone.arg(path), MB_OK | MB_ICONERROR);
    }
}

void CPelluskDlg::OnResultDoubleClick()
{
    LogPrintf("Double-click on search result column. Currently selected file=[%s]", strShownFile);
    QTreeWidgetItem* line = m_pLinesList->currentItem();
    // The current item alone is not enough: Qt can keep an item current after its selection is
    // gone, so the line must be selected as well.
    if (strShownFile.isEmpty() || !line || !line->isSelected())
        return;
    const QString option = LineOption(line->text(0));
    LogPrintf("Calling Tabrith with [%s]", option);
    // The file list may have lost its selection while the lines are still shown, so the row is
    // then looked up by path. If the file is no longer listed there is no row to refresh, and it
    // is simply viewed.
    int row = m_pFileList->FirstSelectedRow();
    if (row < 0)
        row = RowOfPath(strShownFile);
    if (row < 0) {
        ViewThisFile(strShownFile, option);
        return;
    }
    if (FileExists(strShownFile))
        OpenFileAtLine(strShownFile, row, option);
    else
        AppMessageBox(kFileGone.arg(strShownFile), MB_OK | MB_ICONERROR);
}

// Shows a file without following what happens to it afterwards. OpenFileAtLine() is the
// counterpart that waits for the program to end and then brings the row up to date.
void CPelluskDlg::ViewThisFile(const QString& file, const QString& option)
{
    LogPrintf("ViewThisFile::File %s", file);
    LogPrintf("ViewThisFile::Flag %s", option);
    LogPrintf("ViewThisFile::Tabrith %s", strTabrithPath);
    if (file.isEmpty() || !FileExists(file)) {
        LogPrintf("ViewThisFile::Ignoring...");
        return;
    }
    // Tested before the path of the text program, so a binary file can be shown even when no text
    // program is set up.
    if (IsBinaryFile(file)) {
        // A found binary may be a program of the searched tree: it is shown, never run.
        const QString hexViewer = GetBrisnalPath();
        // The string serves only as the key under which the "do not show again" choice is
        // remembered. Changing it would make this count as a new message.
        AppMessageBox(kBinaryInHexViewer.arg(file), MB_OK | MB_ICONINFORMATION | MBF_REMEMBER_MESSAGE,
                      GetStringCodeSum(QStringLiteral("DoubleClickOpenBinaryWithNativeApp")));
        // Without a hex viewer the folder holding the file is opened instead: for /data/bin/tool
        // that is /data/bin.
        if (!hexViewer.isEmpty() && FileExists(hexViewer))
            StartProgram(hexViewer, plat::siblingArguments({}, {file}));
        else
            OpenFolder(file.left(file.lastIndexOf(u'/')));
        return;
    }
    if (strTabrithPath.isEmpty() || !FileExists(strTabrithPath)) {
        LogPrintf("ViewThisFile::Ignoring...");
        return;
    }
    StartProgram(strTabrithPath, TabrithArguments(file, option));
}

// Opens the file and refreshes its row once the program has ended. With no search key there is
// nothing to count again, and a binary file goes to the hex viewer, so both take the plain route
// through ViewThisFile().
void CPelluskDlg::OpenFileAtLine(const QString& file, int row, const QString& option)
{
    Q_UNUSED(row);   // the row is found again by its path when the program ends
    if (strSearchKey.isEmpty() || IsBinaryFile(file)) {
        ViewThisFile(file, option);
        return;
    }
    if (strTabrithPath.isEmpty() || !FileExists(strTabrithPath) || !FileExists(file))
        return;
    const int flags = nSearchFlags;
    const QString key = LaunchSearchKey(strSearchText, flags);
    const QString lineSwitch = option.isEmpty() ? QString() : LineSwitch(option, key, flags, bBooleanOperators);
    const QStringList args = TabrithArguments(file, lineSwitch);
    // Taken before the program starts, so that even a very quick save shows up as a difference in
    // RefreshAfterEdit().
    const plat::FileStamp before = plat::fileStamp(file);
    // Shared, because this function returns long before the program ends; the copy held by the
    // thread keeps the process object alive until then.
    auto process = std::make_shared<plat::ChildProcess>();
    if (!process->start(strTabrithPath, args)) {
        LogPrintf("Launching %s failed: %s", strTabrithPath, process->errorText());
        return;
    }
    LogPrintf("Launching %s %s", strTabrithPath, args.join(u' '));
    // The text compare program may run for minutes: a helper thread waits for it and hands the
    // refresh back to this thread (the dialog may be gone by then).
    QPointer<CPelluskDlg> dialog(this);
    std::thread([process, dialog, file, before] {
        process->waitForFinished(-1);
        // A failed wait or exit is only logged. The refresh is still posted, and the file stamps
        // decide whether there is anything to do.
        if (process->exitCode() == -1)
            LogPrintf("GetExitCodeProcess(): %s", process->errorText());
        // Queued to qApp, so the lambda runs on the GUI thread. Widgets may be touched only there,
        // and since the dialog is also destroyed on that thread, it cannot vanish between the test
        // of the pointer and the call.
        QMetaObject::invokeMethod(qApp, [dialog, file, before] {
            if (dialog)
                dialog->RefreshAfterEdit(file, before);
        }, Qt::QueuedConnection);
    }).detach();
}

// Searches one edited file again and updates its row, the shown lines and the status, without
// repeating the whole search.
void CPelluskDlg::RefreshAfterEdit(const QString& file, const plat::FileStamp& before)
{
    // Counted ahead of the early returns, so it also covers calls that find nothing to update.
    ++m_nRefreshes;
    // The row is looked up by its path now: the list may have been sorted or filled anew while
    // the text compare program ran.
    const int row = RowOfPath(file);
    if (strSearchKey.isEmpty() || row < 0)
        return;
    // An unchanged stamp means the file was only looked at, so the search is spared. A file
    // missing before or after the edit is left alone too.
    const plat::FileStamp after = plat::fileStamp(file);
    if (!before.exists || !after.exists || after == before)
        return;
    // Painting is off until the end of the function, so the cells and lines change in one step. A
    // return added in between would leave the dialog without repaints.
    setUpdatesEnabled(false);
    QString lines;
    EncodedTextFile content;
    MatchLimits limits;
    const int count = content.Open(file, true) == 0
                          ? SearchFileContent(lines, false, content, strSearchKey, nSearchFlags, bBooleanOperators, limits)
                          : kSearchCannotOpen;
    QString countText = QString::number(count);
    // Only numbers of four or more characters need separators, as in 1,234. ShowMatchedLines()
    // removes the commas again before it reads the cell.
    if (countText.size() > 3)
        countText = InsertThousandsSeparators(countText);
    // The old reason has to go first, because the edited file may now be searched to the end. If
    // it stayed, ShowMatchedLines() would keep showing the reason in place of the lines.
    m_givenUp.remove(file);
    if (count == kSearchGaveUp) {
        countText = kGivenUpCount;
        m_givenUp.insert(file, GiveUpReason(limits.gaveUp, limits.line));
    }
    QTreeWidgetItem* item = m_pFileList->topLevelItem(row);
    item->setText(kColMatches, countText);
    item->setText(kColSize, FitSizeTextToWidth(m_pFileList->fontMetrics(), after.size, m_pFileList->columnWidth(kColSize), 0));
    item->setText(kColDate, GetFileTimeText(file, false, false));
    const QString name = file.mid(file.lastIndexOf(u'/') + 1);
    // The user may have moved on to another file while the program ran; the lower list is then
    // left to that file and only the row changes.
    if (strShownFile == file) {
        strFileMatchText = lines;
        m_pLinesList->clear();
        for (const LineRow& line : ParseMatchedLines(lines, false))
            new QTreeWidgetItem(m_pLinesList, {line.number, line.text});
        m_pLinesList->resizeColumnToContents(0);
        m_pLinesList->resizeColumnToContents(1);
    }
    strStatus = count == kSearchGaveUp ? kGaveUpOn.arg(name, m_givenUp.value(file)) : kSearchResult.arg(name).arg(count);
    m_pStatus->setText(strStatus);
    setUpdatesEnabled(true);
}

void CPelluskDlg::OpenFolder(const QString& folder)
{
    StartProgram(QStringLiteral("xdg-open"), {folder});
}

// Files are confirmed once for the whole selection, folders with content one by one as their turn
// comes, and empty folders are deleted without a question. Rows leave the list only after the
// loop, so the row numbers stay valid while it runs.
void CPelluskDlg::DeleteSelectedItems()
{
    const QList<int> rows = m_pFileList->SelectedRows();
    if (rows.isEmpty())
        return;
    bool anyFile = false;
    for (int row : rows)
        anyFile = anyFile || FileExists(m_pFileList->RowPath(row));
    // One key must not lose files for good without a word.
    if (anyFile && AppMessageBox(kDeleteFiles, MB_YESNO | MB_ICONQUESTION | MBF_REMEMBER_QUESTION,
                                 GetStringCodeSum(QStringLiteral("DeleteFiles"))) != IDYES)
        return;
    QList<int> removed;
    for (int row : rows) {
        const QString path = m_pFileList->RowPath(row);
        plat::FileStat st;
        // The item has already gone from the disk, so only its row has to be removed.
        if (!plat::statPath(path, st, false)) {
            removed << row;
            continue;
        }
        bool gone = false;
        if (!st.isDir) {
            gone = DeleteFileForce(path);
        } else if (FolderHasItems(path)) {
            // Answering No skips this folder only; the loop goes on with the remaining rows.
            if (AppMessageBox(kDeleteDirs, MB_YESNO | MB_ICONQUESTION | MBF_REMEMBER_QUESTION,
                              GetStringCodeSum(QStringLiteral("DeleteDirs"))) == IDYES)
                gone = DeleteDirectory(path);
        } else {
            gone = DeleteDirectory(path);
        }
        // A row stays listed when its deletion failed or was declined, so the list keeps matching
        // the disk.
        if (gone)
            removed << row;
    }
    // Runs from the last row to the first, since taking out row 2 would turn row 5 into row 4.
    // This relies on SelectedRows() giving ascending rows. takeTopLevelItem() hands over
    // ownership, hence the delete.
    for (auto it = removed.rbegin(); it != removed.rend(); ++it)
        delete m_pFileList->takeTopLevelItem(*it);
    const int count = m_pFileList->topLevelItemCount();
    if (count > 0) {
        // Selects what moved up into the first deleted place, or the last row if the end was cut
        // off: with rows 3 and 4 of five deleted, count is 3 and min(3, 2) picks row 2.
        const int select = std::min(rows.front(), count - 1);
        m_pFileList->clearSelection();
        m_pFileList->setCurrentItem(m_pFileList->topLevelItem(select));
    }
    // Needed for an emptied list too, where it clears the lines of the deleted file.
    ShowMatchedLines();
}

void CPelluskDlg::OnBeginDragFiles()
{
    const QStringList paths = SelectedPaths();
    if (paths.isEmpty())
        return;
    auto* drag = new QDrag(m_pFileList);
    // Only copying is offered, so a drop target is not invited to move the files out from under
    // the result list.
    drag->setMimeData(FileDropData(paths, strDragFormat));
    drag->exec(Qt::CopyAction);
}

void CPelluskDlg::CopyPathsToClipboard()
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setMimeData(FileDropData(SelectedPaths(), QString()));
}

void CPelluskDlg::RunSendTo(const struct_SendTo& entry)
{
    QString error;
    // The selected paths come first and the entry's own arguments after them.
    const QStringList args = SelectedPaths() + entry.strArguments;
    if (!plat::startDetached(entry.strTarget, args, {}, &error))
        AppMessageBox(QStringLiteral("Error occurred during ") + entry.strTarget, MB_OK);
    else
        LogPrintf("Launching %s", entry.strTarget);
}

void CPelluskDlg::RunPerforce(bool checkOut)
{
    // The callback may hold this pointer because the dialog is modal and ends within this
    // function. The output file it reports opens through ViewThisFile(), without a refresh of the
    // list.
    Perforce dialog(SelectedPaths(), checkOut, [this](const QString& output) { ViewThisFile(output, QString()); }, this);
    dialog.DoModal();
}

// With command 0 the menu is shown at pos and the choice becomes the command; a different value
// runs that command directly. Both ways meet in the switch, so checks made while building the menu
// do not cover direct calls.
void CPelluskDlg::OnResultListMenu(const QPoint& pos, int command)
{
    if (m_pFileList->topLevelItemCount() == 0)
        return;
    const QList<int> rows = m_pFileList->SelectedRows();
    // pos is in screen coordinates, as the menu needs them, and is mapped to the viewport for the
    // hit test. A click beside the rows offers only the commands for the whole list.
    const bool onRow = command != 0 || m_pFileList->itemAt(m_pFileList->viewport()->mapFromGlobal(pos));
    bool folderSelected = false;
    for (int row : rows)
        folderSelected = folderSelected || IsDirectory(m_pFileList->RowPath(row));
    const QString winZip = FindWinZip();
    // Read once and used both to build the submenu and to resolve the chosen command, so that an
    // index means the same entry in both places.
    const std::vector<struct_SendTo> sendTo = ListSendTo(SendToListing::All);

    if (command == 0) {
        QMenu menu(this);
        const auto add = [&menu](const QString& text, int id, bool enabled = true) {
            QAction* action = menu.addAction(text);
            // The command id travels in the action's data, because exec() returns the chosen
            // action, or null when the menu is dismissed.
            action->setData(id);
            action->setEnabled(enabled);
        };
        if (onRow) {
            add(QStringLiteral("Open"), ID_OPEN, rows.size() <= 1);
            add(QStringLiteral("Delete"), ID_DELETE);
            menu.addSeparator();
            if (!sendTo.empty())
                menu.addMenu(BuildSendToMenu(sendTo, &menu));
            add(QStringLiteral("Replace in Files"), ID_REPLACE_IN_FILES);
            if (!winZip.isEmpty())
                add(QStringLiteral("Add to Zip file..."), ID_ADD_TO_ZIP);
            add(QStringLiteral("Copy to Clipboard"), ID_COPY_CLIPBOARD);
            add(QStringLiteral("Open Windows Explorer"), ID_OPEN_EXPLORER, rows.size() <= 1);
            menu.addSeparator();
            add(QStringLiteral("Properties"), ID_PROPERTIES);
            menu.addSeparator();
            if (bEnablePerforceMenu) {
                add(QStringLiteral("Perforce Checkout"), ID_PERFORCE_CHECKOUT, !folderSelected);
                add(QStringLiteral("Perforce Checkin"), ID_PERFORCE_CHECKIN, !folderSelected);
            }
        }
        add(QStringLiteral("Copy All Listed Files To..."), ID_COPY_ALL_TO);
        add(QStringLiteral("View the File List in Text Editor"), ID_VIEW_FILE_LIST);
        QAction* chosen = menu.exec(pos);
        if (!chosen)
            return;
        command = chosen->data().toInt();
    }

    const int first = m_pFileList->FirstSelectedRow();
    switch (command) {
    case ID_OPEN:
        if (first >= 0)
            ViewThisFile(m_pFileList->RowPath(first), QString());
        break;
    case ID_DELETE: DeleteSelectedItems(); break;
    case ID_REPLACE_IN_FILES: {
        CFilesReplace dialog(this);
        dialog.DoModal();
        break;
    }
    // The program is tested again because a direct call can arrive here without the menu, which
    // would have hidden the command.
    case ID_ADD_TO_ZIP:
        if (!winZip.isEmpty() && !plat::startDetached(winZip, SelectedPaths()))
            AppMessageBox(QStringLiteral("Error occurred during opening Winzip."), MB_OK);
        break;
    case ID_COPY_CLIPBOARD: CopyPathsToClipboard(); break;
    case ID_OPEN_EXPLORER:
        if (first >= 0) {
            // This is the folder that contains the item, taken from the folder column, even if the
            // item is itself a folder.
            const QString folder = m_pFileList->Text(first, kColFolder);
            if (IsDirectory(folder) && !plat::startDetached(QStringLiteral("xdg-open"), {folder}))
                AppMessageBox(QStringLiteral("Reason for failure of launching Windows Explorer with %1").arg(folder),
                              MB_OK | MB_ICONERROR);
        }
        break;
    case ID_PROPERTIES: {
        CAttribChanges dialog(this);
        dialog.DoModal();
        break;
    }
    case ID_PERFORCE_CHECKOUT: RunPerforce(true); break;
    case ID_PERFORCE_CHECKIN: RunPerforce(false); break;
    case ID_COPY_ALL_TO: CopyAllListedFilesTo(); break;
    case ID_VIEW_FILE_LIST: ViewFileList(); break;
    default:
        // Ids from ID_SENDTO_FIRST upward are positions in the list: ID_SENDTO_FIRST + 2 runs
        // sendTo[2]. The size test catches an id beyond the entries present; other unknown ids do
        // nothing.
        if (command >= ID_SENDTO_FIRST && command <= ID_SENDTO_FIRST + 100 &&
            size_t(command - ID_SENDTO_FIRST) < sendTo.size())
            RunSendTo(sendTo[size_t(command - ID_SENDTO_FIRST)]);
        break;
    }
}

void CPelluskDlg::OnLinesListMenu(const QPoint& pos, int command)
{
    if (m_pFileList->FirstSelectedRow() < 0)
        return;
    if (command == 0) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("Copy to Clipboard"))->setData(int(ID_COPY_CLIPBOARD));
        QAction* chosen = menu.exec(pos);
        if (!chosen)
            return;
        command = chosen->data().toInt();
    }
    if (command != ID_COPY_CLIPBOARD)
        return;
    QString text;
    for (int i = 0; i < m_pLinesList->topLevelItemCount(); ++i) {
        // Takes the text column without the line number, in list order, with a newline after each
        // line. With nothing selected the clipboard keeps its content.
        if (m_pLinesList->topLevelItem(i)->isSelected())
            text += m_pLinesList->topLevelItem(i)->text(1) + u'\n';
    }
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void CPelluskDlg::CopyAllListedFilesTo()
{
    const int rows = m_pFileList->topLevelItemCount();
    if (rows == 0) {
        AppMessageBox(kNoFileListed, MB_OK | MB_ICONERROR);
        return;
    }
    // The variable goes in as the suggested folder and comes back as the chosen one.
    QString target = strSearchRoot;
    if (!BrowseForFolder(this, QStringLiteral("Select/Create a folder to copy the result file(s)"), target))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The root directory becomes an empty prefix: with "/" the test below would look for "//" and
    // match no subfolder. With "" the folder /etc matches and keeps its full path.
    const QString root = strSearchRoot == u"/" ? QString() : strSearchRoot;
    int copied = 0;
    for (int row = 0; row < rows; ++row) {
        const QString name = m_pFileList->Text(row, kColName);
        const QString folder = m_pFileList->Text(row, kColFolder);
        if (name.isEmpty() || folder.isEmpty())
            continue;
        const QString source = m_pFileList->RowPath(row);
        if (IsDirectory(source))
            continue;
        // A folder outside the search root keeps its whole path below the chosen folder, so that
        // two files of one name never land on one target.
        const QString relative = folder == root || folder.startsWith(root + u'/') ? folder.mid(root.size()) : folder;
        // With root /src and target /out, x.c from /src/a goes to /out/a/x.c. A folder /srcold/a
        // is not below /src, since the test includes the slash, so its file goes to
        // /out/srcold/a/x.c.
        if (CopyFileEx2(source, target + relative + u'/' + name))
            ++copied;
    }
    // The wait cursor is on a stack, so each path out of the loop has to come through here; it
    // also has to go before the message box appears.
    QApplication::restoreOverrideCursor();
    AppMessageBox(QStringLiteral("Result of \"Copy All Listed Files To...\"\n\n\n%1 / %2 file(s) copied to %3.")
                      .arg(copied)
                      .arg(rows)
                      .arg(target),
                  MB_OK | MB_ICONINFORMATION);
}

void CPelluskDlg::ViewFileList()
{
    QString text;
    for (int row = 0; row < m_pFileList->topLevelItemCount(); ++row) {
        const QString name = m_pFileList->Text(row, kColName);
        const QString folder = m_pFileList->Text(row, kColFolder);
        if (!name.isEmpty() && !folder.isEmpty())
            text += m_pFileList->RowPath(row) + u'\n';
    }
    if (text.isEmpty()) {
        AppMessageBox(kNoFileListed, MB_OK | MB_ICONERROR);
        return;
    }
    const QString file = MakeNumberedLogFileName(QStringLiteral("Pellusk"), QStringLiteral("txt"));
    // Checked before the file is opened for writing, so no list is written that could not be
    // shown.
    if (file.isEmpty() || strTabrithPath.isEmpty() || !FileExists(strTabrithPath))
        return;
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    out.write(text.toLocal8Bit());
    // Closing flushes the buffered text; the program started next could otherwise read an
    // incomplete list.
    out.close();
    StartProgram(strTabrithPath, TabrithArguments(file, QString()));
}

} // namespace pellusk
