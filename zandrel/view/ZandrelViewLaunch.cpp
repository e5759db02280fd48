// CZandrelView: handing files to the sibling programs and outside tools (the file-pair decision,
// one-sided files, the associated program, the file manager, search, resource compare), the Link
// Folders/Files pick, the SendTo submenu and the list's context menu.
#include "zandrel/view/ZandrelView.h"

#include "Common/registry/AppProfile.h"
#include "zandrel/view/FavoriteApps.h"
#include "zandrel/view/MultiRenameSheet.h"
#include "zandrel/view/PropertiesDlg.h"
#include "zandrel/model/FileChecksum.h"
#include "zandrel/model/FolderCompareTexts.h"
#include "zandrel/model/TreeItem.h"

#include "Common/feedback/Messages.h"
#include "Common/files/FileHelpers.h"
#include "Common/log/ProgramLog.h"
#include "Common/system/Shortcuts.h"
#include "Common/system/SiblingPrograms.h"
#include "Common/text/FileTextFormat.h"
#include "Common/files/DirEntries.h"
#include "platform/PathEncoding.h"
#include "platform/Paths.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

using foldercompare::kDotDot;

namespace {

// Hands the files of the selected rows to sibling programs, the desktop's opener or a SendTo
// target, and builds the menus that lead there. A command turns the selection into one path per
// side (0 left, 1 right), has a ...Start helper make a ProgramStart, and in most cases passes it
// to startLogged, whose empty result tells the caller that nothing was started. The SendTo menu
// and its start share m_listSendTo, so the list must be the one built with the menu on screen.
// Menu entries are enabled from the selection, yet the keyed handlers check it again because their
// shortcuts can arrive while no menu is open.
ProbedFile probe(const QString& path)
{
    ProbedFile file;
    file.path = path;
    file.result = GetTextEncoding(path, file.encoding);
    return file;
}

// The name is cut off first, so a dot in a folder does not count: "/a.d/readme" gives an empty
// string and "/a.d/x.tar.gz" gives "gz". The dot itself is not part of the result.
QString extensionOf(const QString& path)
{
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

// Starts and logs; the user sees nothing of a failed start.
ProgramStart startLogged(const ProgramStart& start, const QString& failureText)
{
    QString error;
    // An empty ProgramStart stands for every failure, and the reason goes only into the log.
    // Callers that must tell the user something have to do so themselves.
    if (!StartProgram(start, &error)) {
        LogPrintf("%s: %s", failureText, error);
        return {};
    }
    LogPrintf("Launching %s", StartLogText(start));
    return start;
}

// The text for a failed SendTo start, by the system's reason.
QString sendToErrorText(int err)
{
    // The errno value comes from StartSendTo, which sets it from its own checks or takes it from
    // the failed start. A value without a case of its own ends in the last text.
    switch (err) {
    case ENOENT: return QStringLiteral("The specified file was not found.");
    case EACCES:
    case EPERM: return QStringLiteral("The operating system denied access to the specified file.");
    case ENOMEM: return QStringLiteral("There was not enough memory to complete the operation.");
    case ENOEXEC: return QStringLiteral("The .exe file is invalid (non-Microsoft Win32 .exe or error in .exe image).");
    default: return QStringLiteral("Not OK: Unknown");
    }
}

bool isLaunchFolderItem(const struct_TreeItem* item)
{
    // Everything that is not a plain file counts as a folder here, the ".." row included if its
    // type says so. A null item gives false, so a caller that goes on to use the item must know
    // that it exists.
    return item && item->nType != TREEITEM_FILE;
}

} // namespace

ProgramStart CZandrelView::CompareTwoFiles(const QString& left, const QString& right)
{
    // Both files are probed before anything is asked or started, so the decision sees both results
    // at once. The routes below either end here or settle textCompare, which alone picks between
    // the text program and the non-text ways.
    const PairDecision decision = DecideFilePair(probe(left), probe(right));
    bool textCompare = false;
    switch (decision.route) {
    case PairRoute::OpenFailed:
        AppMessageBox(decision.message, MB_ICONERROR);
        return {};
    case PairRoute::TextCompare:
        if (!decision.message.isEmpty())
            AppMessageBox(decision.message, MB_ICONEXCLAMATION);
        textCompare = true;
        break;
    case PairRoute::AskBinary:
        // A No does not cancel the compare: textCompare stays false and the pair goes on to the
        // non-text routes below, just like PairRoute::NonText.
        textCompare = AppMessageBox(decision.message, MB_YESNO | MB_ICONQUESTION) == IDYES;
        break;
    case PairRoute::NonText: break;
    }
    if (textCompare) {
        const QString& tabrith = m_model.m_strTabrithPath;
        // The text compare ends silently when its program is not set or not on disk. It does not
        // fall back to the viewer, the hex program or the checksums.
        if (tabrith.isEmpty() || !PathExists(tabrith))
            return {};
        LogPrintf("Comparing [%s] & [%s]", left, right);
        return startLogged(SiblingPairStart(tabrith, left, right),
                           QStringLiteral("Reason for failure of comparing %1 and %2").arg(left, right));
    }
    // The user's choice and the two program paths decide together. The first two routes return
    // from within the switch, so only Checksum reaches the code after it.
    switch (ChooseNonTextRoute(m_nViewNonTextWith, m_model.m_strTolveryPath, m_strBrisnalPath)) {
    case NonTextRoute::Viewer:
        return startLogged(ViewerPairStart(m_model.m_strTolveryPath, left, right),
                           QStringLiteral("Reason for failure of launching Tolvery"));
    case NonTextRoute::Hex:
        return startLogged(HexPairStart(m_strBrisnalPath, left, right),
                           QStringLiteral("Reason for failure of launching Brisnal"));
    case NonTextRoute::Checksum: break;
    }
    quint32 leftCrc = 0;
    quint32 rightCrc = 0;
    // Zero from GetFileCRC32 means success. Each side keeps its own flag, because a checksum still
    // at its initial 0 after a failed read must not be taken for a result.
    const bool leftOk = GetFileCRC32(left, leftCrc) == 0;
    const bool rightOk = GetFileCRC32(right, rightCrc) == 0;
    AppMessageBox(ChecksumVerdictText(leftOk, leftCrc, rightOk, rightCrc), MB_ICONERROR);
    // No program was started on this route, so the result is empty although the user got an
    // answer.
    return {};
}

ProgramStart CZandrelView::OpenSingleFile(const QString& path)
{
    // Binary files go to the desktop's opener and the others to the text program. Only the two
    // extensions tested below get the question that can be remembered.
    if (IsBinaryFile(path)) {
        const QString ext = extensionOf(path).toLower();
        if (ext == QLatin1String("exe") || ext == QLatin1String("cmd")) {
            // The code sum of a fixed text serves as the key under which the answer is remembered.
            // Changing that text would change the key, and answers already given would no longer
            // be found.
            if (AppMessageBox(LaunchQuestionText(path), MB_YESNO | MB_ICONQUESTION | MBF_REMEMBER_QUESTION,
                              GetStringCodeSum(QStringLiteral("ENTERkeyOnThisItemID_01")))
                != IDYES)
                return {};
            // The user has just said yes, so confirmed is true and LaunchNativeApp does not ask a
            // second time.
            return LaunchNativeApp(path, true);
        }
        // Here confirmed keeps its default, which leaves the question about executable files to
        // LaunchNativeApp.
        return LaunchNativeApp(path);
    }
    const QString& tabrith = m_model.m_strTabrithPath;
    if (tabrith.isEmpty() || !PathExists(tabrith))
        return {};
    LogPrintf("Opening [%s]", path);
    // The empty second path makes this a start with one file, using the same helper as a compare
    // of two.
    return startLogged(SiblingPairStart(tabrith, path, {}), QStringLiteral("Reason for failure of opening %1").arg(path));
}

ProgramStart CZandrelView::LaunchNativeApp(const QString& path, bool confirmed)
{
    // An empty path is what callers such as the context menu can pass for a side without the item,
    // and it ends here without a question or a log line.
    if (path.isEmpty())
        return {};
    // The desktop's opener may run a program, a script or a launcher: it gets none of them
    // without the user's yes.
    if (!confirmed && IsExecutableToOpen(path)
        && AppMessageBox(LaunchQuestionText(path), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return {};
    return startLogged(DesktopOpenStart(path), QStringLiteral("ShellExecuteEx() failed with [%1]...").arg(path));
}

ProgramStart CZandrelView::OpenExplorer(int side)
{
    // With several rows selected only the first one decides which folder opens. The side must be 0
    // or 1, as it indexes strPath below.
    const std::vector<int> rows = SelectedRows();
    if (rows.empty() || (side != 0 && side != 1))
        return {};
    const struct_TreeItem* item = RowItems().at(rows.front());
    // For the ".." row the folder that the item is listed in is opened, since a full path would
    // carry the ".." at its end.
    QString path = item->strName == kDotDot ? item->strPath[side] : ItemFullPath(item, side);
    if (path.isEmpty())
        return {};
    // A file is replaced by its folder: "/a/b.txt" has its last slash at 2 and becomes "/a". For
    // "/b.txt" the slash is at 0, and the lower bound of 1 keeps "/" instead of an empty path.
    if (!IsDirectory(path))
        path = path.left(std::max<qsizetype>(1, path.lastIndexOf(QLatin1Char('/'))));
    return startLogged(DesktopOpenStart(path),
                       QStringLiteral("Reason for failure of launching Windows Explorer with %1").arg(path));
}

bool CZandrelView::RunFavoriteApp(const QString& path)
{
    // The dialog gets the address of the member, so the command is both its starting value and its
    // result. The start below reads it from the same member.
    CFavoriteApps dialog(this, &m_strFavoriteCommand);
    if (dialog.DoModal() != IDOK)
        return false;
    QString error;
    // The path is passed beside the command and not pasted into it; the "%1 = " text that follows
    // is built only for the log. False is returned for a cancelled dialog as well as for a failed
    // start.
    const bool started = StartFavoriteCommand(m_strFavoriteCommand, path, &error);
    const QString logged = m_strFavoriteCommand + QStringLiteral(" (%1 = ") + path + u')';
    if (started)
        LogPrintf("Command [%s] successful...", logged);
    else
        LogPrintf("Command [%s] failed... %s", logged, error);
    return started;
}

ProgramStart CZandrelView::LaunchSearch(const QString& path)
{
    // The start is made here and not through startLogged, because the log words differ: both
    // outcomes are written as "Command [...]", with the full start text in each.
    const ProgramStart start = SearchStart(GetPelluskPath(), path);
    QString error;
    if (!StartProgram(start, &error)) {
        LogPrintf("Command [%s] failed...", StartLogText(start));
        return {};
    }
    LogPrintf("Command [%s] successful...", StartLogText(start));
    return start;
}

ProgramStart CZandrelView::LaunchResourceCompare(const QString& left, const QString& right)
{
    // A program that is not set or not on disk ends the command without a message. The order of
    // left and right is the caller's duty; the paths are passed on as they come.
    if (m_strRondavyPath.isEmpty() || !PathExists(m_strRondavyPath))
        return {};
    return startLogged(SiblingPairStart(m_strRondavyPath, left, right),
                       QStringLiteral("Reason for failure of comparing %1 and %2").arg(left, right));
}

bool CZandrelView::CanViewSelectedWith(int program) const
{
    // Exactly one row, and a file. The size test must come first, as front() on an empty vector is
    // undefined.
    const std::vector<int> rows = SelectedRows();
    if (rows.size() != 1 || isLaunchFolderItem(RowItems().at(rows.front())))
        return false;
    // 0 is Tabrith, 1 is Tolvery and any other number is Brisnal; ViewSelectedWith uses the same
    // numbering, so both must change together.
    const QString& path = program == 0   ? m_model.m_strTabrithPath
                          : program == 1 ? m_model.m_strTolveryPath
                                         : m_strBrisnalPath;
    // Only a configured path is asked for here. Whether the program can really be started shows
    // when startLogged tries it.
    return !path.isEmpty();
}

ProgramStart CZandrelView::ViewThisFile(const QString& path)
{
    return startLogged(SiblingPairStart(m_model.m_strTabrithPath, path, QString()),
                       QStringLiteral("Reason for failure of viewing %1").arg(path));
}

ProgramStart CZandrelView::ViewSelectedWith(int program)
{
    // This check also makes the front() below valid, since it passes for one selected row only.
    // The shortcuts come through here too, at times when no menu has updated the actions.
    if (!CanViewSelectedWith(program))
        return {};
    const struct_TreeItem* item = RowItems().at(SelectedRows().front());
    const QString left = ItemFullPath(item, 0);
    const QString right = ItemFullPath(item, 1);
    // The user named the program, so the pair goes straight to it, without the probing, the
    // questions and the checksum route of CompareTwoFiles.
    switch (program) {
    case 0:
        return startLogged(SiblingPairStart(m_model.m_strTabrithPath, left, right),
                           QStringLiteral("Reason for failure of comparing %1 and %2").arg(left, right));
    case 1:
        return startLogged(ViewerViewWithStart(m_model.m_strTolveryPath, left, right),
                           QStringLiteral("Reason for failure of launching Tolvery"));
    default:
        return startLogged(SiblingPairStart(m_strBrisnalPath, left, right),
                           QStringLiteral("Reason for failure of launching Brisnal"));
    }
}

void CZandrelView::SetViewNonTextWith(int with)
{
    // Any value but 1 becomes 0, so the stored setting is one of the two that the Options menu can
    // tick.
    m_nViewNonTextWith = with == 1 ? 1 : 0;
    // Written at once and not on exit. CompareTwoFiles reads the member, so the next compare
    // already follows the new choice.
    WriteProfileInt(QStringLiteral("Misc."), QStringLiteral("ViewNonTextWith"), m_nViewNonTextWith);
}

void CZandrelView::OnRunNativeApp()
{
    const std::vector<int> rows = SelectedRows();
    // The ".." row names no file to open, and the question about the side would be pointless for
    // it.
    if (rows.size() != 1 || RowItems().at(rows.front())->strName == kDotDot)
        return;
    const int side = AskWhichSide(
        2, true, false,
        QStringLiteral("Please select which side of the selected item to open with the Native application."));
    // A negative side means that the question was not answered with one, and nothing is opened.
    if (side >= 0)
        LaunchNativeApp(ItemFullPath(RowItems().at(rows.front()), side));
}

void CZandrelView::OnOpenExplorer()
{
    // Checked before the question, so that the user is not asked for a side when there is no row
    // to open.
    if (SelectedRows().empty())
        return;
    const int side = AskWhichSide(
        2, true, false, QStringLiteral("Please select which side of the selected item to open Windows Explorer."));
    if (side >= 0)
        OpenExplorer(side);
}

// ---- SendTo ---------------------------------------------------------------------------------

QMenu* CZandrelView::BuildSendToMenu(QWidget* parent)
{
    // Emptied before the early return below, so that no index from an earlier menu stays valid
    // when the folder cannot be found.
    m_listSendTo.clear();
    auto* menu = new QMenu(QStringLiteral("Send To"), parent);
    const QString folder = GetSendToFolder();
    // An empty menu is returned and not null, so the caller may use the pointer without a test and
    // look at m_listSendTo to see whether there is anything to show.
    if (folder.isEmpty())
        return menu;
    std::vector<DirEntry> entries = ReadDirEntries(plat::encodePath(folder), true);
    // The listing's order is the file system's: by name, so that the menu keeps its order.
    std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    for (const DirEntry& dirEntry : entries) {
        if (dirEntry.isFolder())
            continue;
        const QString name = plat::decodePath(dirEntry.name);
        // The dot is put back so that the result compares with ".desktop" and the skipped list. A
        // name without an extension gives just ".", which matches none of them.
        const QString ext = QLatin1Char('.') + extensionOf(name);
        const QString path = folder + QLatin1Char('/') + name;
        struct_SendTo sendTo;
        if (ext.compare(QLatin1String(".desktop"), Qt::CaseInsensitive) != 0) {
            static const QStringList skipped{QStringLiteral(".MAPIMail"), QStringLiteral(".DeskLink"),
                                             QStringLiteral(".ZFSendToTarget"), QStringLiteral(".mydocs")};
            if (name.startsWith(QLatin1Char('.')) || skipped.contains(ext, Qt::CaseInsensitive))
                continue;
            // A plain file in the folder is its own target, shown under its full name and without
            // arguments of its own.
            sendTo.strTarget = path;
            sendTo.strName = name;
        } else {
            // The search starts at the second character, so a name that begins with the word is
            // not caught by this test, while "My MultiRename.desktop" is.
            if (name.indexOf(QLatin1String("MultiRename"), 1) > 0)
                continue;
            int iconIndex = 0;
            // A shortcut that cannot be resolved, or whose target is gone, gets no menu entry. The
            // icon index is asked for by the call but not used here.
            if (ResolveShortcut(path, sendTo.strTarget, sendTo.strArguments, iconIndex) != ShortcutOk
                || sendTo.strTarget.isEmpty() || !PathExists(sendTo.strTarget))
                continue;
            // The extension is cut by length, which works in any letter case: "Mail.DESKTOP" has
            // 12 characters, ".DESKTOP" has 8, and "Mail" is left.
            sendTo.strName = name.left(name.size() - ext.size());
        }
        // The index is taken before the push, so it equals the entry's place in the vector;
        // skipped files leave no gap.
        sendTo.nIndex = static_cast<int>(m_listSendTo.size());
        m_listSendTo.push_back(sendTo);
        // The action carries 48000 plus the index. The third entry has index 2 and carries 48002,
        // and the context menu takes the 48000 off again before StartSendTo. Both places must use
        // the same number.
        menu->addAction(sendTo.strName)->setData(48000 + sendTo.nIndex);
    }
    return menu;
}

bool CZandrelView::StartSendTo(int index, const QString& path)
{
    // Guards the access below against an index that does not belong to the present list.
    if (index < 0 || index >= static_cast<int>(m_listSendTo.size()))
        return false;
    const struct_SendTo& entry = m_listSendTo[static_cast<size_t>(index)];
    // The item is one argument, before the shortcut's own ones; a target that is not a program
    // is never run.
    QString error;
    int err = 0;
    const QByteArray target = plat::encodePath(entry.strTarget);
    if (target.isEmpty() || ::access(target.constData(), F_OK) != 0) {
        // The checks before the start give the error text an exact reason, which a failed start
        // alone may not leave in errno.
        err = ENOENT;
    } else if (IsDirectory(entry.strTarget) || ::access(target.constData(), X_OK) != 0) {
        // Folders need a test of their own: for them the X_OK right means that they may be
        // searched, so access alone would let them through.
        err = EACCES;
    } else {
        // A successful call need not reset errno, so an old value could otherwise be shown as the
        // reason for this failure.
        errno = 0;
        if (StartProgram({entry.strTarget, QStringList{path} + entry.strArguments}, &error))
            return true;
        // If the start failed without setting errno, the text for a missing file is used.
        err = errno ? errno : ENOENT;
    }
    AppMessageBox(sendToErrorText(err), MB_OK);
    return false;
}

// ---- Context menu ---------------------------------------------------------------------------

bool CZandrelView::BuildContextMenu(QMenu& menu, const QPoint& point)
{
    // An unfinished link pick is ended first, even when no menu is shown afterwards.
    EndLinkPick();
    const QModelIndex index = indexAt(point);
    // The point supplies only the side. What the menu acts on is the selection, with its first row
    // deciding which entries appear.
    const int w = GetSideFromX(point.x());
    const std::vector<int> rows = SelectedRows();
    if (!index.isValid() || w < 0 || rows.empty())
        return false;
    const std::vector<struct_TreeItem*> items = RowItems();
    struct_TreeItem* item = items.at(rows.front());
    const int row = rows.front();
    // The clicked side must hold the item. On an empty cell there is no path that the entries
    // could work with, so no menu is shown.
    if (!ItemHasSide(item, w) || item->strName.isEmpty())
        return false;
    const bool oneRow = rows.size() == 1;
    const bool dotDot = item->strName == kDotDot;
    const bool folder = isLaunchFolderItem(item);
    // p is the path on the clicked side and q the one opposite. For ".." both are the folder the
    // row is listed in, and q is empty when the other side lacks the item.
    const QString p = dotDot ? item->strPath[w] : ItemFullPath(item, w);
    const QString q = !ItemHasSide(item, 1 - w) ? QString()
                      : dotDot                  ? item->strPath[1 - w]
                                                : ItemFullPath(item, 1 - w);
    const QStringList s = SelectedPathsOfSide(w);
    // ".." must not be deleted or renamed. With several rows there must also be at least one path
    // on the clicked side; for one row ItemHasSide has already shown that.
    const bool deleteGrayed = oneRow ? dotDot : (dotDot || s.isEmpty());

    if (oneRow && folder && !dotDot)
        menu.addAction(QStringLiteral("E&xpand All\tCtrl+Right"), this,
                       [this, row] { HandleArrowKey(row, Qt::Key_Right, true); });
    // On ".." at the file system's root there is no folder further up, so neither entry is offered
    // there.
    if (oneRow && folder && !(dotDot && plat::isRoot(item->strPath[w]))) {
        // The action keeps the item pointer itself, so the menu must not be used after the tree
        // has been rebuilt.
        menu.addAction(QStringLiteral("Set as a &Root\t[Ctrl+/Shft+] Ins"), this,
                       [this, item, w] { SetAsRoot(item, w, item->strName); });
        menu.addAction(QStringLiteral("Windows Explorer\tCtrl+E"), this, [this, w] { OpenExplorer(w); });
    }
    QAction* copyTo = menu.addAction(w == 0 ? QStringLiteral("Copy to Right\tAlt+Right")
                                            : QStringLiteral("Copy to Left\ttAlt+Left"),
                                     this, [this, w] { CopySelectedItemsTo(1 - w); });
    copyTo->setEnabled(IsCopyToEnabled(w));
    menu.addAction(QStringLiteral("&Delete this\t[Ctrl+/Shft+] Del"), this,
                   [this, w] { DeleteSelectedItems(w, !m_bEnableUndo); })
        ->setEnabled(!deleteGrayed);
    menu.addAction(QStringLiteral("&Rename this\tCtrl/Shft+F2"), this,
                   [this, w, row, oneRow] {
                       // One row is renamed in place in the list; several go through
                       // RenameSelectedItems for the clicked side.
                       if (oneRow)
                           BeginRename(row, w);
                       else
                           RenameSelectedItems(*this, ViewSide(w));
                   })
        ->setEnabled(!deleteGrayed);
    menu.addSeparator();
    QMenu* sendTo = BuildSendToMenu(&menu);
    // An empty submenu is not shown. It was created with the context menu as its parent and is
    // deleted with it either way.
    if (!m_listSendTo.empty()) {
        menu.addMenu(sendTo);
        // One connection on the submenu serves all of its actions, and the number in the action's
        // data tells which entry was picked. Every entry gets p, the path of the first selected
        // row.
        connect(sendTo, &QMenu::triggered, this,
                [this, p](QAction* action) { StartSendTo(action->data().toInt() - 48000, p); });
    }
    menu.addAction(QStringLiteral("Render to PDF...\tCtrl/Shft+F8"), this,
                   [this, w] { PDFRendition(GetSelectedNames(w, true, false)); })
        ->setEnabled(!deleteGrayed);
    if (oneRow && !folder)
        menu.addAction(QStringLiteral("Open with &Native App\tCtrl/Shft+F12"), this, [this, p] { LaunchNativeApp(p); });
    if (oneRow && !folder && !dotDot)
        menu.addAction(QStringLiteral("Open with &Favorite App"), this, [this, p] { RunFavoriteApp(p); });
    menu.addSeparator();
    menu.addAction(QStringLiteral("&Copy to Clipboard\tCtrl+C"), this, [this, w] { CopySelectedItemsToClipboard(w); })
        ->setEnabled(!s.isEmpty());
    QAction* paste = menu.addAction(QStringLiteral("&Paste\tCtrl+V"), this, [this, w] { PasteFileFromClipboard(w); });
    paste->setEnabled(!s.isEmpty() && ClipboardHasFiles());
    menu.addSeparator();
    menu.addAction(QStringLiteral("Search...\tCtrl+H"), this, [this, p] { LaunchSearch(p); })->setEnabled(oneRow);
    if (oneRow && !folder) {
        // p belongs to the clicked side, so a click on the right swaps the two: the compare gets
        // the left path first whichever side was clicked.
        menu.addAction(QStringLiteral("&Advanced Resource file options...\tCtrl+R"), this, [this, p, q, w] {
            if (w == 0)
                LaunchResourceCompare(p, q);
            else
                LaunchResourceCompare(q, p);
        });
    }
    menu.addSeparator();
    menu.addAction(QStringLiteral("Properties"), this, [this, w] { OnProperties(w); });
    if (m_bPerforceMenu) {
        menu.addAction(QStringLiteral("Perforce Checkout"), this, [this, w] { OnPerforce(w, true); });
        menu.addAction(QStringLiteral("Perforce Checkin"), this, [this, w] { OnPerforce(w, false); });
    }
    return true;
}

void CZandrelView::contextMenuEvent(QContextMenuEvent* event)
{
    // indexAt and GetSideFromX work in viewport coordinates, which leave out the header, so the
    // global position is mapped to the viewport and not to the view.
    const QPoint point = viewport()->mapFromGlobal(event->globalPos());
    QMenu menu(this);
    // exec blocks until the menu closes, which is why the menu can live on the stack.
    if (BuildContextMenu(menu, point))
        menu.exec(event->globalPos());
    // Accepted even when no menu was shown, so that the event does not go on to the parent widget.
    event->accept();
}

void CZandrelView::OnProperties(int side)
{
    if (SelectedRows().empty() || (side != 0 && side != 1))
        return;
    CAttribChanges dialog(side, this);
    dialog.DoModal();
}

// ---- Frame commands ---------------------------------------------------------------------------

void CZandrelView::AddLaunchCommands(QWidget* frame, QMenu* file, QMenu* view, QMenu* action, QMenu* options)
{
    // Before the last entry (Exit).
    QAction* explorer = new QAction(QStringLiteral("Open \"Windows &Explorer\""), file);
    connect(explorer, &QAction::triggered, this, &CZandrelView::OnOpenExplorer);
    // insertAction with a null action appends, which covers a File menu that is still empty.
    file->insertAction(file->actions().isEmpty() ? nullptr : file->actions().last(), explorer);
    explorer->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));

    view->addSeparator();
    QAction* withTabrith = view->addAction(QStringLiteral("View with Tabrith"), this, [this] { ViewSelectedWith(0); });
    QAction* withTolvery = view->addAction(QStringLiteral("View with &Tolvery"), this, [this] { ViewSelectedWith(1); });
    withTolvery->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    QAction* withBrisnal = view->addAction(QStringLiteral("View with &Brisnal"), this, [this] { ViewSelectedWith(2); });
    withBrisnal->setShortcut(QKeySequence(Qt::Key_F9));

    QAction* setRoot = action->addAction(QStringLiteral("Set as a &Root"), this, &CZandrelView::OnSetAsRoot);

    QMenu* nonText = options->addMenu(QStringLiteral("Open &Non-text file(s) with"));
    QAction* nonTextTolvery = nonText->addAction(QStringLiteral("&Tolvery"), this, [this] { SetViewNonTextWith(0); });
    QAction* nonTextBrisnal = nonText->addAction(QStringLiteral("&Brisnal"), this, [this] { SetViewNonTextWith(1); });
    // The two entries are independent check boxes to Qt. That only one is ticked comes from the
    // update below, which derives both from m_nViewNonTextWith.
    nonTextTolvery->setCheckable(true);
    nonTextBrisnal->setCheckable(true);

    // Keys that work anywhere in the window: the actions live on the frame, enabled always (the
    // handlers check their own state).
    QAction* copy = new QAction(QStringLiteral("Copy to Clipboard"), frame);
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    // Neither acts while a link pick takes the keys, wherever the focus is.
    connect(copy, &QAction::triggered, this, [this] {
        if (!IsLinkPicking())
            OnCopyToClipboard();
    });
    QAction* paste = new QAction(QStringLiteral("Paste"), frame);
    paste->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    connect(paste, &QAction::triggered, this, [this] {
        if (!IsLinkPicking())
            OnPaste();
    });
    // Ctrl/Shift+F12 (open with the native program) and Insert, Ctrl+Insert, Shift+Insert (set
    // as a root) are the list's own keys (OnKeyDown), with its one-row rule.
    frame->addActions({copy, paste});

    // The action pointers are captured by value, as the lambda runs long after this function's
    // locals are gone.
    auto update = [=, this] {
        explorer->setEnabled(!SelectedRows().empty());
        withTabrith->setEnabled(CanViewSelectedWith(0));
        withTolvery->setEnabled(CanViewSelectedWith(1));
        withBrisnal->setEnabled(CanViewSelectedWith(2));
        setRoot->setEnabled(CanSetAsRoot());
        nonTextTolvery->setChecked(m_nViewNonTextWith == 0);
        nonTextBrisnal->setChecked(m_nViewNonTextWith == 1);
    };
    // Whichever of the four menus opens, all actions are brought up to date, so the state is
    // computed only when somebody is about to see it.
    for (QMenu* menu : {file, view, action, options})
        connect(menu, &QMenu::aboutToShow, this, update);
    // A disabled action takes no key: the keyed ones are enabled again once their menu closes.
    for (QMenu* menu : {file, view})
        connect(menu, &QMenu::aboutToHide, this, [=] {
            // Only actions with a shortcut are listed. The other two can be reached through their
            // menu alone, and are updated again before it is shown.
            for (QAction* keyed : {explorer, withTolvery, withBrisnal})
                keyed->setEnabled(true);
        });
}
