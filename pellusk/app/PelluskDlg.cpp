// CPelluskDlg: the controls, the settings and histories, Find, Stop, Close and the rows as a
// search delivers them.
#include "pellusk/app/PelluskDlg.h"

#include "pellusk/app/AboutDlg.h"
#include "pellusk/app/FindRequest.h"
#include "pellusk/app/OptionDialogs.h"

#include "Common/feedback/Messages.h"
#include "Common/files/FileHelpers.h"
#include "Common/log/LogSetup.h"
#include "Common/log/ProgramLog.h"
#include "Common/registry/AppProfile.h"
#include "Common/system/Shortcuts.h"
#include "Common/system/SiblingPrograms.h"
#include "Common/text/FileTextFormat.h"
#include "Common/ui/BrowseForFolder.h"
#include "Common/ui/DropCombo.h"
#include "Common/ui/SizeTextFit.h"
#include "platform/FileInfo.h"

#include <QtCore/QDateTime>
#include <QtCore/QSignalBlocker>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QShortcut>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSizeGrip>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

namespace pellusk {

namespace {

const QString kFindAll = QStringLiteral("Find &all");          // 1234
const QString kReplaceAll = QStringLiteral("Replace &all");    // 1235
// %1 takes the path from BackupFolderOf when OnOK asks.
const QString kKeepBackupFolder = QStringLiteral(
    "The backup folder\n%1\nalready exists.\n\nDo you want to keep it as it is?\n\nIf you answer \"No\", it will be "
    "deleted with everything in it before the search starts.");

// The history boxes. NoInsert keeps Enter from adding entries by itself, as PutOnTop manages their
// order. The size policy keeps a long history entry from widening the dialog.
QComboBox* EditCombo(QWidget* parent, const char* name)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(20);
    return combo;
}

QCheckBox* Check(QWidget* parent, const QString& text, const char* name)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

QPushButton* Button(QWidget* parent, const QString& text, const char* name)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    // Buttons in a QDialog are auto-default otherwise, and the focused one would take the Enter
    // key. With this off, Enter stays with m_pFind, the one button made the default.
    button->setAutoDefault(false);
    return button;
}

// The private drag format of this run: unique per run, as a clipboard format name would be.
QString DragFormatName()
{
    return QStringLiteral("application/x-pellusk-") +
           QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"));
}

} // namespace

// Builds the controls but fills in no settings; OnInitDialog does that when the dialog is run. The
// worker is created last, so the controls that show its results already exist.
CPelluskDlg::CPelluskDlg(QWidget* parent)
    : QDialog(parent),
      m_results([this] {
          // Called on the search's threads: one queued drain at a time is enough.
          if (!m_bTakePending.exchange(true))
              QMetaObject::invokeMethod(this, [this] { TakeResults(); }, Qt::QueuedConnection);
      }),
      m_alive(std::make_shared<std::atomic<int>>(1))
{
    setWindowTitle(QStringLiteral("Zandrel Search"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    setSizeGripEnabled(true);
    strDragFormat = DragFormatName();
    // The file-list texts of earlier runs go.
    DeleteAllLogFiles(QStringLiteral("Pellusk"), QStringLiteral("txt"));
    BuildControls();
    m_worker = std::make_unique<SearchWorker>(m_results, kDialogSearchWorkers);
}

// The order matters: m_alive drops to 0 first, so that a holder of the shared flag can see that
// the dialog is going. Then the result queue is stopped, and the worker is destroyed while
// m_results, which it was given, still exists.
CPelluskDlg::~CPelluskDlg()
{
    m_alive->store(0);
    m_results.Stop();
    m_worker.reset();
}

// Creates the controls, lays them out and connects them. Each control that is read or changed
// later is kept in a member; plain labels and layouts are not.
void CPelluskDlg::BuildControls()
{
    m_pFolder = new CDropCombo(this);
    m_pFolder->setObjectName(QStringLiteral("folder"));
    m_pFolder->setEditable(true);
    m_pFolder->setInsertPolicy(QComboBox::NoInsert);
    m_pFolder->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_pFolder->setMinimumContentsLength(30);
    m_pBrowse = Button(this, QStringLiteral("..."), "browse");
    m_pBrowse->setMaximumWidth(30);
    m_pRecursive = Check(this, QStringLiteral("&Recurse"), "recursive");
    m_pLevels = new QComboBox(this);
    m_pLevels->setObjectName(QStringLiteral("levels"));
    m_pLevelsLabel = new QLabel(QStringLiteral("le&vels"), this);
    m_pLevelsLabel->setBuddy(m_pLevels);
    m_pExceptDir = Button(this, QStringLiteral("&Except dir..."), "exceptDir");
    m_pExclusionState = new QLabel(this);
    m_pExclusionState->setObjectName(QStringLiteral("exclusionState"));
    m_pSearch = EditCombo(this, "search");
    m_pFileSpec = EditCombo(this, "fileSpec");
    m_pReplace = Check(this, QStringLiteral("Re&place with:"), "replace");
    m_pReplaceText = EditCombo(this, "replaceText");
    m_pFindOptions = new QLabel(QStringLiteral("Find Options:"), this);
    m_pWholeWords = Check(this, QStringLiteral("Match whole &words"), "wholeWords");
    m_pMatchCase = Check(this, QStringLiteral("Match &case"), "matchCase");
    m_pRegex = Check(this, QStringLiteral("Re&gular expression"), "regex");
    m_pBackup = Check(this, QStringLiteral("Backup file&s to be replaced"), "backup");
    m_pSkipBinaries = Check(this, QStringLiteral("S&kip Binaries"), "skipBinaries");
    m_pSkipList = Button(this, QStringLiteral("What are they?"), "skipList");
    m_pIncludeDirnames = Check(this, QStringLiteral("&Include Directory Names"), "includeDirnames");
    m_pCriteria = Button(this, QStringLiteral("File Criteria..."), "criteria");
    m_pCriteriaSummary = new QLabel(QStringLiteral("(Date: Any, Size: Any)"), this);
    m_pCriteriaSummary->setObjectName(QStringLiteral("criteriaSummary"));
    m_pFind = Button(this, kFindAll, "find");
    m_pFind->setDefault(true);
    m_pClose = Button(this, QStringLiteral("Close"), "close");
    m_pStop = Button(this, QStringLiteral("S&top"), "stop");
    m_pFileList = new CSortListCtrl(this);
    m_pFileList->setObjectName(QStringLiteral("fileList"));
    m_pLinesList = new CListCtrlEx(this);
    m_pLinesList->setObjectName(QStringLiteral("linesList"));
    m_pStatus = new QLabel(this);
    m_pStatus->setObjectName(QStringLiteral("status"));
    m_pStatus->setFrameShape(QFrame::StyledPanel);
    m_pStatus->setMinimumWidth(100);
    // The status line shows long paths. Ignoring its preferred width keeps such a text from
    // stretching the whole dialog.
    m_pStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_pHelp = Button(this, QStringLiteral("Help (F1)"), "help");

    auto* folderLabel = new QLabel(QStringLiteral("Fo&lder:"), this);
    folderLabel->setBuddy(m_pFolder);
    auto* searchLabel = new QLabel(QStringLiteral("Find w&hat:"), this);
    searchLabel->setBuddy(m_pSearch);
    auto* specLabel = new QLabel(QStringLiteral("Comma delimited \nFile &name:"), this);
    specLabel->setBuddy(m_pFileSpec);

    auto* grid = new QGridLayout;
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(m_pFolder, 1);
    folderRow->addWidget(m_pBrowse);
    folderRow->addWidget(m_pRecursive);
    folderRow->addWidget(m_pLevels);
    folderRow->addWidget(m_pLevelsLabel);
    folderRow->addWidget(m_pExceptDir);
    folderRow->addWidget(m_pExclusionState);
    grid->addWidget(folderLabel, 0, 0);
    grid->addLayout(folderRow, 0, 1, 1, 2);
    grid->addWidget(searchLabel, 1, 0);
    grid->addWidget(m_pSearch, 1, 1);
    auto* options = new QHBoxLayout;
    options->addWidget(m_pFindOptions);
    options->addWidget(m_pWholeWords);
    options->addWidget(m_pMatchCase);
    options->addWidget(m_pRegex);
    options->addStretch();
    grid->addLayout(options, 1, 2);
    grid->addWidget(specLabel, 2, 0);
    grid->addWidget(m_pFileSpec, 2, 1);
    auto* fileOptions = new QHBoxLayout;
    fileOptions->addWidget(m_pBackup);
    fileOptions->addWidget(m_pSkipBinaries);
    fileOptions->addWidget(m_pSkipList);
    fileOptions->addWidget(m_pIncludeDirnames);
    fileOptions->addStretch();
    grid->addLayout(fileOptions, 2, 2);
    grid->addWidget(m_pReplace, 3, 0);
    grid->addWidget(m_pReplaceText, 3, 1);
    auto* criteriaRow = new QHBoxLayout;
    criteriaRow->addWidget(m_pCriteria);
    criteriaRow->addWidget(m_pCriteriaSummary);
    criteriaRow->addStretch();
    grid->addLayout(criteriaRow, 3, 2);
    grid->setColumnStretch(1, 1);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_pFind);
    buttons->addWidget(m_pStop);
    buttons->addWidget(m_pClose);
    buttons->addStretch();
    auto* top = new QHBoxLayout;
    top->addLayout(grid, 1);
    top->addLayout(buttons);

    m_pSplitter = new QSplitter(Qt::Vertical, this);
    m_pSplitter->setObjectName(QStringLiteral("splitter"));
    // Neither list can be dragged shut, and extra height is shared 3 to 2 between files and lines.
    m_pSplitter->setChildrenCollapsible(false);
    m_pSplitter->setHandleWidth(5);
    m_pSplitter->addWidget(m_pFileList);
    m_pSplitter->addWidget(m_pLinesList);
    m_pSplitter->setStretchFactor(0, 3);
    m_pSplitter->setStretchFactor(1, 2);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_pHelp);
    bottom->addWidget(m_pStatus, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_pSplitter, 1);
    layout->addLayout(bottom);

    connect(m_pFind, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_pStop, &QPushButton::clicked, this, [this] { OnStop(); });
    connect(m_pClose, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(m_pBrowse, &QPushButton::clicked, this, [this] { OnBrowseFolder(); });
    connect(m_pExceptDir, &QPushButton::clicked, this, [this] { OnExceptDir(); });
    connect(m_pSkipList, &QPushButton::clicked, this, [this] { OnSkipExtensions(); });
    connect(m_pCriteria, &QPushButton::clicked, this, [this] { OnFileCriteria(); });
    connect(m_pHelp, &QPushButton::clicked, this, [this] { OnHelp(); });
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, [] { OpenOnlineHelp(QStringLiteral("Zandrel.htm"), QStringLiteral("_5.5_Search")); });
    // Uses clicked, not toggled, because clicked is not sent for setChecked. With toggled, the
    // first box set by ShowMembers would run ReadControls and overwrite members whose boxes have
    // not been set yet.
    for (QCheckBox* box : {m_pRecursive, m_pReplace, m_pRegex, m_pIncludeDirnames, m_pWholeWords, m_pMatchCase, m_pBackup})
        connect(box, &QCheckBox::clicked, this, [this] {
            ReadControls();
            UpdateControls();
        });
    connect(m_pSkipBinaries, &QCheckBox::clicked, this, [this] { OnSkipBinaries(); });
    // Unlike clicked, this signal also comes when the code changes the text, so strSearchText
    // follows the box at any time except while PutOnTop blocks the signals.
    connect(m_pSearch, &QComboBox::editTextChanged, this, [this](const QString& text) {
        strSearchText = text;
        UpdateControls();
    });
    // activated reports only a choice made by the user, so filling the boxes in LoadSettings does
    // not write to the histories.
    connect(m_pSearch, &QComboBox::activated, this, [this] { OnHistoryChosen(m_pSearch, History::Search); });
    connect(m_pFolder, &QComboBox::activated, this, [this] { OnHistoryChosen(m_pFolder, History::Folder); });
    connect(m_pFileSpec, &QComboBox::activated, this, [this] { OnHistoryChosen(m_pFileSpec, History::FileSpec); });
    connect(m_pReplaceText, &QComboBox::activated, this, [this] { OnHistoryChosen(m_pReplaceText, History::Replace); });
    // Leaving the folder box stores its text (even an empty one) in the history.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // Opening the drop-down list moves the focus to its view, which does not count as leaving
        // the box. The connection has the dialog as its context, so Qt drops it with the dialog
        // although the application object lives on.
        if (old == m_pFolder->lineEdit() && now != m_pFolder->view()) {
            const QString text = m_pFolder->currentText();
            PutOnTop(m_pFolder, text);
            SaveHistory(History::Folder, text);
        }
    });

    // The result lists (the handlers are in PelluskDlgResults.cpp).
    connect(m_pFileList, &QTreeWidget::itemSelectionChanged, this, [this] { OnFileListSelChange(); });
    connect(m_pFileList, &QTreeWidget::itemDoubleClicked, this, [this] { OpenResultFile(); });
    m_pFileList->onEnterKey = [this] { OpenResultFile(); };
    m_pFileList->onDeleteKey = [this] { DeleteSelectedItems(); };
    m_pFileList->onBeginDrag = [this] { OnBeginDragFiles(); };
    m_pFileList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_pFileList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { OnResultListMenu(m_pFileList->viewport()->mapToGlobal(pos)); });
    connect(m_pLinesList, &QTreeWidget::itemDoubleClicked, this, [this] { OnResultDoubleClick(); });
    m_pLinesList->onEnterKey = [this] { OnResultDoubleClick(); };
    m_pLinesList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_pLinesList, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // Opens the menu only over a row; the file list's menu above opens on empty space as well.
        if (m_pLinesList->itemAt(pos))
            OnLinesListMenu(m_pLinesList->viewport()->mapToGlobal(pos));
    });
    // The list asks for these values through a callback, so it gets the members as they are at
    // that moment, including the highlight text and flags that Finish may change after a replace.
    m_pLinesList->highlight = [this] {
        return CListCtrlEx::Highlight{strHighlightText, strSearchKey, nSearchFlags, bBooleanOperators};
    };
}

int CPelluskDlg::DoModal()
{
    OnInitDialog();
    return exec();
}

// Fills the dialog before it is shown. The start folder is handled before LoadSettings because a
// file given at the start sets strFileSpec, which LoadSettings then puts into the file name
// history.
bool CPelluskDlg::OnInitDialog()
{
    const QIcon icon = style()->standardIcon(QStyle::SP_FileDialogContentsView);
    setWindowIcon(icon);
    FillCombo(m_pFolder, LoadHistory(History::Folder));
    // Gives the box at least one entry, so that index 0 can be selected below.
    if (m_pFolder->count() == 0)
        m_pFolder->addItem(QString());
    // The start text may be a folder or a file. For "/data/src/" the trailing slash goes. Anything
    // that is not a folder is split by SplitPath, and its name becomes the file name to search
    // for.
    if (!strStartFolder.isEmpty()) {
        QString folder = strStartFolder;
        if (IsDirectory(folder)) {
            if (folder.size() > 1 && folder.endsWith(u'/'))
                folder.chop(1);
        } else {
            QString name;
            SplitPath(strStartFolder, folder, name);
            // A file directly under the root may leave no folder part, so the root itself is
            // searched.
            if (folder.isEmpty())
                folder = QStringLiteral("/");
            strFileSpec = name;
        }
        PutOnTop(m_pFolder, folder);
        SaveHistory(History::Folder, folder);
    }
    m_pFolder->setCurrentIndex(0);
    strFolderList = m_pFolder->currentText();
    strTabrithPath = GetTabrithPath();
    // "all" has to stay first: LoadSettings falls back to index 0 when the stored level is
    // unknown.
    m_pLevels->addItems({QStringLiteral("all"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                         QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7")});
    LoadSettings();

    m_pFileList->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Matches"), QStringLiteral("Folder"),
                                  QStringLiteral("Size"), QStringLiteral("Date/Time")});
    for (const auto& [column, width] : {std::pair{0, 200}, {1, 55}, {2, 500}, {3, 80}, {4, 125}})
        m_pFileList->setColumnWidth(column, width);
    m_pFileList->headerItem()->setTextAlignment(kColMatches, Qt::AlignRight | Qt::AlignVCenter);
    m_pFileList->headerItem()->setTextAlignment(kColSize, Qt::AlignRight | Qt::AlignVCenter);
    m_pLinesList->setHeaderLabels({QStringLiteral("Line #"), QStringLiteral("Matching Line")});
    m_pLinesList->setColumnWidth(0, 60);
    m_pLinesList->setColumnWidth(1, 700);
    m_pLinesList->headerItem()->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
    // Find and Stop take turns in the same place; at the start no search is running.
    m_pStop->hide();
    UpdateControls();
    ShowMembers();

    QRect stored;
    // Reads back what OnCancel wrote. Fields 6 to 9 are left, top, right and bottom, the last two
    // one past the edge, while QRect's corner is inclusive, hence the -1. For 100,50,1100,690 the
    // corners are (100,50) and (1099,689), a window of 1000 by 640.
    if (GetProfileString(QStringLiteral("Settings"), QStringLiteral("WindowPosmain")).split(u',').size() == 10) {
        const QStringList numbers = GetProfileString(QStringLiteral("Settings"), QStringLiteral("WindowPosmain")).split(u',');
        stored = QRect(QPoint(numbers[6].toInt(), numbers[7].toInt()), QPoint(numbers[8].toInt() - 1, numbers[9].toInt() - 1));
    }
    // A missing, malformed or very small rectangle is dropped for the default size; text that is
    // not a number reads as 0.
    if (stored.isValid() && stored.width() >= 200 && stored.height() >= 150)
        setGeometry(stored);
    else
        resize(1000, 640);
    return true;
}

void CPelluskDlg::FillCombo(QComboBox* combo, const QStringList& entries)
{
    combo->clear();
    combo->addItems(entries);
}

// Makes text the first entry and the one shown, without a duplicate. As the signals are blocked,
// the members that mirror the box are not updated: a caller that needs them in step has to do it.
void CPelluskDlg::PutOnTop(QComboBox* combo, QString text)
{
    // Taking out the entry shown makes the box show another one for a moment: no handler may
    // take that for the user's typing (the search box's would empty the text and untick
    // replace in the middle of a Find). text is a copy, as the member it came from may be one
    // such a handler writes.
    const QSignalBlocker quiet(combo);
    // Runs backwards because removing an entry shifts those after it. Case is ignored, so the new
    // spelling replaces the old one: putting "src" on top of {"lib", "SRC"} gives {"src", "lib"}.
    for (int i = combo->count() - 1; i >= 0; --i) {
        if (combo->itemText(i).compare(text, Qt::CaseInsensitive) == 0)
            combo->removeItem(i);
    }
    combo->insertItem(0, text);
    combo->setCurrentIndex(0);
    combo->setEditText(text);
}

// Moves the chosen entry to the top of the box and of its history. PutOnTop is silent, so
// ReadControls has to bring the members in step afterwards; the enabling is redone for the search
// box, whose text it depends on.
void CPelluskDlg::OnHistoryChosen(QComboBox* combo, History history)
{
    const QString text = combo->currentText();
    PutOnTop(combo, text);
    SaveHistory(history, text);
    ReadControls();
    if (combo == m_pSearch)
        UpdateControls();
}

// Fills the boxes from the histories and the members from the stored options. It sets no check
// boxes; ShowMembers does that afterwards from the members.
void CPelluskDlg::LoadSettings()
{
    // Here strFileSpec is filled if the program was started with a file. It is saved before the
    // history is loaded, so that the box already lists it.
    if (!strFileSpec.isEmpty())
        SaveHistory(History::FileSpec, strFileSpec);
    FillCombo(m_pFileSpec, LoadHistory(History::FileSpec));
    if (m_pFileSpec->count() == 0)
        m_pFileSpec->addItem(QStringLiteral("*.*"));
    m_pFileSpec->setCurrentIndex(0);
    strFileSpec = m_pFileSpec->currentText();
    FillCombo(m_pSearch, LoadHistory(History::Search));
    // Adding entries to an empty box makes Qt select the first one. The old searches should only
    // be on offer, so the selection, the text and the member are cleared again.
    m_pSearch->setCurrentIndex(-1);
    m_pSearch->setEditText(QString());
    strSearchText.clear();
    FillCombo(m_pReplaceText, LoadHistory(History::Replace));
    if (m_pReplaceText->count() > 0) {
        m_pReplaceText->setCurrentIndex(0);
        strReplaceText = m_pReplaceText->currentText();
    }

    const SearchOptions options = SearchOptions::LoadAndWriteBack();
    strRecursionLevel = options.strRecursionLevel;
    // A level that is not in the list, such as "9", gives -1 and so index 0, "all". The text is
    // then read back from the box so that the member matches what is shown.
    const int level = m_pLevels->findText(strRecursionLevel);
    m_pLevels->setCurrentIndex(level < 0 ? 0 : level);
    strRecursionLevel = m_pLevels->currentText();
    nRecursionLevel = RecursionLevelNumber(strRecursionLevel);
    bRecursive = options.bRecursive;
    bMatchWholeWords = options.bMatchWholeWords;
    bMatchCase = options.bMatchCase;
    bRegularExpression = options.bRegularExpression;
    bBackupBeforeReplace = options.bBackupBeforeReplace;
    bSkipBinaryFiles = options.bSkipBinaryFiles;
    bIncludeDirnames = options.bIncludeDirnames;
    strSkipFileExtensions = options.strSkipFileExtensions;
    bExclImmedOnly = options.bExclImmedOnly;
    bEnablePerforceMenu = options.bEnablePerforceMenu;

    // The exclusions are not part of SearchOptions; they come from the latest history entry, which
    // CExceptDir writes at OK.
    arrExcludedFolders = SplitExclusionEntry(GetLatestExclusionEntry());
    strExclusionState = arrExcludedFolders.isEmpty() ? QStringLiteral("empty") : QStringLiteral("Not empty");
    strCriteriaSummary = FormatCriteriaSummary(criteria);
}

// OnOK calls this before it checks the regular expression, so the options are kept even when the
// expression is refused, but not when the folder or file name is.
void CPelluskDlg::SaveSettings()
{
    SearchOptions options;
    options.strRecursionLevel = strRecursionLevel;
    options.bRecursive = bRecursive;
    options.bMatchWholeWords = bMatchWholeWords;
    options.bMatchCase = bMatchCase;
    options.bRegularExpression = bRegularExpression;
    options.bBackupBeforeReplace = bBackupBeforeReplace;
    options.bSkipBinaryFiles = bSkipBinaryFiles;
    options.bIncludeDirnames = bIncludeDirnames;
    options.strSkipFileExtensions = strSkipFileExtensions;
    options.bExclImmedOnly = bExclImmedOnly;
    options.Save();
}

// Copies the state of the controls into the members, which the rest of the class works with.
// nRecursionLevel is not set here; it is derived from strRecursionLevel in OnOK.
void CPelluskDlg::ReadControls()
{
    strFolderList = m_pFolder->currentText();
    bRecursive = m_pRecursive->isChecked();
    strRecursionLevel = m_pLevels->currentText();
    strSearchText = m_pSearch->currentText();
    strFileSpec = m_pFileSpec->currentText();
    bReplace = m_pReplace->isChecked();
    strReplaceText = m_pReplaceText->currentText();
    bMatchWholeWords = m_pWholeWords->isChecked();
    bMatchCase = m_pMatchCase->isChecked();
    bRegularExpression = m_pRegex->isChecked();
    bBackupBeforeReplace = m_pBackup->isChecked();
    bSkipBinaryFiles = m_pSkipBinaries->isChecked();
    bIncludeDirnames = m_pIncludeDirnames->isChecked();
}

// The way back from ReadControls, for the folder text, the check boxes and the labels. The other
// boxes are left out, as LoadSettings has filled them itself.
void CPelluskDlg::ShowMembers()
{
    m_pFolder->setEditText(strFolderList);
    m_pRecursive->setChecked(bRecursive);
    m_pReplace->setChecked(bReplace);
    m_pWholeWords->setChecked(bMatchWholeWords);
    m_pMatchCase->setChecked(bMatchCase);
    m_pRegex->setChecked(bRegularExpression);
    m_pBackup->setChecked(bBackupBeforeReplace);
    m_pSkipBinaries->setChecked(bSkipBinaryFiles);
    m_pIncludeDirnames->setChecked(bIncludeDirnames);
    m_pExclusionState->setText(strExclusionState);
    m_pCriteriaSummary->setText(strCriteriaSummary);
    m_pStatus->setText(strStatus);
}

// Derives what is enabled and visible from the members, not from the controls, so ReadControls has
// to run first after a change. Without a search text only file names are searched: the directory
// name box shows and the text options are disabled. With text, replace shows the backup box, and a
// plain find shows the binary file controls.
void CPelluskDlg::UpdateControls()
{
    const bool text = !strSearchText.isEmpty();
    for (QWidget* widget : {static_cast<QWidget*>(m_pLevels), static_cast<QWidget*>(m_pLevelsLabel),
                            static_cast<QWidget*>(m_pExceptDir)})
        widget->setEnabled(bRecursive);
    // The find options need a search text and are locked while binary files are searched as well,
    // in line with the question in OnSkipBinaries.
    for (QWidget* widget : {static_cast<QWidget*>(m_pFindOptions), static_cast<QWidget*>(m_pMatchCase),
                            static_cast<QWidget*>(m_pRegex)})
        widget->setEnabled(text && bSkipBinaryFiles);
    m_pWholeWords->setEnabled(text && bSkipBinaryFiles && !bRegularExpression);
    // Replacing needs a text to look for, so emptying the search box unticks replace. This has to
    // come before the lines below, which set the replace box and the caption of the Find button
    // from bReplace.
    if (!text && bReplace) {
        bReplace = false;
        m_pReplace->setChecked(false);
    }
    m_pReplaceText->setEnabled(bReplace && text);
    m_pBackup->setVisible(bReplace && text);
    m_pFind->setText(bReplace ? kReplaceAll : kFindAll);
    m_pFind->setEnabled(!(bReplace && !text));
    m_pSkipBinaries->setVisible(!bReplace && text);
    m_pSkipList->setVisible(!bReplace && text);
    m_pIncludeDirnames->setVisible(!text);
}

// Runs one Find or Replace: reads the controls, checks them, saves histories and options, asks the
// open questions and hands a SearchParams to the worker. True means the search was started; its
// rows arrive later through TakeResults. A refused folder or replacement leaves the earlier
// results in place, while the file name and the expression are checked after the lists are
// cleared.
bool CPelluskDlg::OnOK()
{
    // A second start while one is running, for example by the Enter key, does nothing.
    if (m_bSearching)
        return false;
    m_pFileList->SetSortState(kColFolder, true);
    ReadControls();
    strFolderList = strFolderList.trimmed();
    // Decided on the trimmed text as typed, before NormalizedFolderList rewrites it further down.
    bMultiFolder = strFolderList.contains(u'|');
    if (const QString refusal = CheckFolderText(strFolderList); !refusal.isEmpty()) {
        AppMessageBox(refusal, MB_OK | MB_ICONERROR);
        return false;
    }
    // An empty replacement text needs a clear Yes; another answer ends here before anything has
    // been cleared.
    if (bReplace && strReplaceText.isEmpty() &&
        AppMessageBox(texts::kEmptyReplacement.arg(strSearchText), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;

    // Painting is off while both lists are emptied, so that no half-cleared state shows. It has to
    // be switched on again before the checks below, which can return early.
    setUpdatesEnabled(false);
    if (m_pFileList->topLevelItemCount() > 0) {
        strFileMatchText.clear();
        m_pFileList->clear();
    }
    m_pLinesList->clear();
    strShownFile.clear();
    m_givenUp.clear();
    setUpdatesEnabled(true);

    strFolderList = NormalizedFolderList(strFolderList);
    // A single folder is its own search root and goes into the history. A list such as "/a/x|/a/y"
    // is not saved here and takes the common parent as its root.
    if (!bMultiFolder) {
        SaveHistory(History::Folder, strFolderList);
        PutOnTop(m_pFolder, strFolderList);
        strSearchRoot = strFolderList;
    } else {
        strSearchRoot = GetCommonParentFolder(strFolderList);
    }
    strRecursionLevel = m_pLevels->currentText();
    nRecursionLevel = RecursionLevelNumber(strRecursionLevel);

    strFileSpec = strFileSpec.trimmed();
    if (const QString refusal = CheckFileSpec(strFileSpec); !refusal.isEmpty()) {
        AppMessageBox(refusal, MB_OK | MB_ICONERROR);
        return false;
    }
    SaveHistory(History::FileSpec, strFileSpec);
    PutOnTop(m_pFileSpec, strFileSpec);
    arrFileSpecs = SplitFileSpecs(strFileSpec);
    // An empty text is a search for file names and does not belong in the text history.
    if (!strSearchText.isEmpty()) {
        SaveHistory(History::Search, strSearchText);
        PutOnTop(m_pSearch, strSearchText);
    }

    // FindInput gives the flags, and text and flags together give the key. The order is fixed,
    // because the expression check and the boolean question below both work on the key.
    FindInput input;
    input.searchText = strSearchText;
    input.replace = bReplace;
    input.skipBinaryFiles = bSkipBinaryFiles;
    input.matchWholeWords = bMatchWholeWords;
    input.matchCase = bMatchCase;
    input.regularExpression = bRegularExpression;
    nSearchFlags = SearchFlagsFor(input);
    SaveSettings();
    strSearchKey = SearchKeyFor(strSearchText, nSearchFlags);
    if (const QString refusal = CheckRegularExpression(strSearchKey, nSearchFlags); !refusal.isEmpty()) {
        AppMessageBox(refusal, MB_OK | MB_ICONERROR);
        return false;
    }
    // The key is highlighted by default, the replacement text when there is one. Finish may still
    // change this with the text from the summary.
    strHighlightText = strSearchKey;
    if (bReplace && !strReplaceText.isEmpty()) {
        SaveHistory(History::Replace, strReplaceText);
        PutOnTop(m_pReplaceText, strReplaceText);
        strHighlightText = strReplaceText;
    }
    // Reset for each Find, so that a Yes to an earlier search does not carry over. Only a Yes to
    // the question below turns it on.
    bBooleanOperators = false;
    switch (BooleanPromptFor(input, strSearchKey)) {
    case BooleanPrompt::None: break;
    // This case only informs; the search goes on without boolean operators. The number made from
    // the fixed string is the key under which the box can be remembered.
    case BooleanPrompt::Inform:
        AppMessageBox(texts::kBooleanIntro + texts::kBooleanNotUsable, MB_OK | MB_ICONINFORMATION | MBF_REMEMBER_MESSAGE,
                      GetStringCodeSum(QStringLiteral("Skip_boolean_search")));
        break;
    case BooleanPrompt::Ask:
        bBooleanOperators = AppMessageBox(texts::kBooleanIntro + texts::kBooleanAsk,
                                          MB_YESNO | MB_ICONQUESTION | MBF_REMEMBER_QUESTION,
                                          GetStringCodeSum(QStringLiteral("Ask_boolean_search"))) == IDYES;
        break;
    }

    SearchParams params;
    params.strFolderList = strFolderList;
    params.strSearchRoot = strSearchRoot;
    params.arrFileSpecs = arrFileSpecs;
    params.strSearchKey = strSearchKey;
    params.strReplaceText = strReplaceText;
    params.nSearchFlags = nSearchFlags;
    params.bReplace = bReplace;
    params.bBackupBeforeReplace = bBackupBeforeReplace;
    params.bBooleanOperators = bBooleanOperators;
    params.bRecursive = bRecursive;
    params.nRecursionLevel = nRecursionLevel;
    params.bSkipBinaryFiles = bSkipBinaryFiles;
    params.bIncludeDirnames = bIncludeDirnames;
    params.strSkipFileExtensions = strSkipFileExtensions;
    params.arrExcludedFolders = arrExcludedFolders;
    params.bExclImmedOnly = bExclImmedOnly;
    params.criteria = criteria.ToFileCriteria();
    // Asked only for a replace with backup whose folder already exists, and only now because
    // BackupFolderOf needs the filled params. Just an explicit No gives up the folder: closing the
    // box some other way keeps it, so nothing is deleted by accident.
    if (bReplace && bBackupBeforeReplace && IsDirectory(BackupFolderOf(params)))
        params.bKeepExistingBackupFolder =
            AppMessageBox(kKeepBackupFolder.arg(BackupFolderOf(params)), MB_YESNO | MB_ICONQUESTION | MBF_REMEMBER_QUESTION,
                          GetStringCodeSum(QStringLiteral("Ask_keep_backupdir"))) != IDNO;

    // The state for the new search is set before the worker starts: the line list shows the
    // original text again, and the first row to arrive will be selected by AddRow.
    bRefreshLines = true;
    bLinesShowReplacement = false;
    m_bSearching = true;
    m_bFirstRow = true;
    m_pFind->hide();
    m_pStop->show();
    SetSearchStatus(strSearchRoot, true);
    m_worker->Find(params);
    return true;
}

void CPelluskDlg::SetIdleButtons()
{
    m_bSearching = false;
    m_pStop->hide();
    m_pFind->show();
}

// The size column (3) is left out because AddRow shortens each size text to that column's present
// width; a new width would no longer match those texts.
void CPelluskDlg::FitColumns()
{
    for (int column : {0, 1, 2, 4})
        m_pFileList->resizeColumnToContents(column);
}

void CPelluskDlg::OnStop()
{
    // Remembered first, because SetIdleButtons clears m_bSearching. Without it the "interrupted"
    // text would never be shown.
    const bool running = m_bSearching;
    m_worker->Stop();
    SetIdleButtons();
    FitColumns();
    if (running) {
        strStatus = QStringLiteral("Search interrupted...");
        m_pStatus->setText(strStatus);
    }
}

// Ends the search, stores the window position and closes the dialog. Results are stopped before
// the worker, the same order as in the destructor.
void CPelluskDlg::OnCancel()
{
    m_results.Stop();
    m_worker->Stop();
    const QRect r = geometry();
    // Ten fields, of which OnInitDialog reads the last four. Qt's right and bottom are inclusive,
    // so 1 is added here and taken off again there.
    WriteProfileString(QStringLiteral("Settings"), QStringLiteral("WindowPosmain"),
                       QString::asprintf("%u,%u,%d,%d,%d,%d,%d,%d,%d,%d", 0u, isMaximized() ? 3u : 1u, -1, -1, -1, -1,
                                         r.left(), r.top(), r.right() + 1, r.bottom() + 1));
    QDialog::reject();
}

// Blocks until the worker is idle and then takes what it delivered. The posted events are sent
// first, so that a drain already queued for this dialog runs now and not later; the direct call
// picks up whatever is left.
void CPelluskDlg::WaitForSearch()
{
    m_worker->WaitIdle();
    QCoreApplication::sendPostedEvents(this);
    TakeResults();
}

// Moves the delivered events into the dialog. It runs on the dialog's thread, called through the
// queued call set up in the constructor or directly by WaitForSearch.
void CPelluskDlg::TakeResults()
{
    // Cleared before the events are taken. An event that arrives from here on then queues a new
    // call; if this came after Take, an event added in between could stay in the queue with nobody
    // called for it.
    m_bTakePending.store(false);
    // A note's message box runs a nested loop that may call here again: the events taken then
    // wait until this batch is done, so that rows keep their order.
    if (m_bInTake) {
        // The inner call only leaves a mark, and the loop of the outer call takes the new events
        // when its own batch is done.
        m_bTakeAgain = true;
        return;
    }
    m_bInTake = true;
    do {
        m_bTakeAgain = false;
        for (SearchEvent& event : m_results.Take()) {
            switch (event.kind) {
            case SearchEvent::Row: AddRow(event.row); break;
            case SearchEvent::Note: ShowNote(event.note); break;
            case SearchEvent::Finished: Finish(event.summary); break;
            }
        }
    } while (m_bTakeAgain);
    m_bInTake = false;
    // Finish clears m_bSearching, so after the last event the closing status is not overwritten by
    // a path.
    if (m_bSearching) {
        const QString path = m_results.SearchingPath();
        if (!path.isEmpty())
            SetSearchStatus(path, true);
    }
}

// Adds one found file or folder. Folders have no size text; for files it is fitted to the present
// width of the size column.
void CPelluskDlg::AddRow(const SearchRow& row)
{
    const QString size = row.isFolder ? QString()
                                      : FitSizeTextToWidth(m_pFileList->fontMetrics(), row.size,
                                                           m_pFileList->columnWidth(kColSize), 0);
    const QIcon icon = style()->standardIcon(row.isFolder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
    const int index = m_pFileList->AddRow({row.name, row.count, row.folder, size, row.timeText}, icon);
    // Stored under the row's path instead of its index, so that the entry stays valid when rows
    // are sorted or removed.
    if (!row.gaveUp.isEmpty())
        m_givenUp.insert(m_pFileList->RowPath(index), row.gaveUp);
    // Only the first row of a search is selected, which also fires the selection handler. Later
    // rows leave alone what the user has selected since.
    if (m_bFirstRow) {
        m_bFirstRow = false;
        m_pFileList->setCurrentItem(m_pFileList->topLevelItem(index));
    }
}

void CPelluskDlg::ShowNote(const SearchNote& note)
{
    unsigned style = MB_OK | (note.kind == SearchNote::Error ? MB_ICONERROR : MB_ICONINFORMATION);
    // A key of 0 means that the note is shown each time; other keys let the user have the message
    // remembered.
    if (note.rememberKey != 0)
        style |= MBF_REMEMBER_MESSAGE;
    AppMessageBox(note.text, style, note.rememberKey);
}

// Closes a search with the worker's summary. The buttons go first, as that clears m_bSearching and
// lets TakeResults leave the status alone.
void CPelluskDlg::Finish(const SearchSummary& summary)
{
    SetIdleButtons();
    bLinesShowReplacement = summary.linesShowReplacement;
    // An empty text in the summary means no change: the highlight text chosen in OnOK stays.
    if (!summary.highlightText.isEmpty())
        strHighlightText = summary.highlightText;
    nSearchFlags = summary.searchFlags;
    // The lines of the selected file show the replacement now; the closing status comes after
    // them, so that it is what the status line keeps.
    if (bLinesShowReplacement) {
        // The selected file has not changed, so this flag asks for its lines to be loaded anew
        // before the handler is called by hand.
        bRefreshLines = true;
        OnFileListSelChange();
    }
    strStatus = summary.status;
    m_pStatus->setText(strStatus);
    FitColumns();
}

// strStatus keeps the full text, while the label shows a path shortened to fit. The words around
// the path are measured first: if the label is 400 pixels wide and they take 80, the path gets
// 320.
void CPelluskDlg::SetSearchStatus(const QString& text, bool path)
{
    strStatus = text;
    if (!path) {
        m_pStatus->setText(text);
        return;
    }
    const QFontMetrics metrics = m_pStatus->fontMetrics();
    const int width = m_pStatus->contentsRect().width() - metrics.horizontalAdvance(QStringLiteral("Searching ..."));
    m_pStatus->setText(QStringLiteral("Searching ") + MakeShortString(metrics, text, width, 0) + QStringLiteral("..."));
}

// Browses for a folder and either replaces the text or extends the list. "/a" is replaced by the
// choice. "/a|/b|" ends with the separator, so the choice is appended without asking. For "/a|/b"
// the user decides: Yes gives "/a|/b|" plus the choice, No replaces the list.
void CPelluskDlg::OnBrowseFolder()
{
    ReadControls();
    QString text = strFolderList;
    QString start = text;
    bool append = false;
    if (text.contains(u'|')) {
        if (text.endsWith(u'|')) {
            // Cuts off the closing "|" so that browsing starts at the last folder: "/a|/b|" starts
            // at "/b". With a single folder lastIndexOf gives -1, and the +1 makes that the whole
            // text.
            const QString inner = text.left(text.size() - 1);
            start = inner.mid(inner.lastIndexOf(u'|') + 1);
        } else {
            start = text.mid(text.lastIndexOf(u'|') + 1);
            append = AppMessageBox(
                         QStringLiteral("The current folder list contains '|' delimeter.\nIs this to add a folder to the "
                                        "list?\nIf you answer \"No\", the current list will be replaced by the new folder "
                                        "you will select.\nIf you answer \"Yes\", the new folder you will select will be "
                                        "appended to the current list.\n"),
                         MB_YESNO | MB_ICONQUESTION) == IDYES;
        }
    }
    QString chosen = start;
    if (!BrowseForFolder(this, QStringLiteral("Select a folder."), chosen))
        return;
    // From here a closing "|" is the one sign for appending, whether it was typed or added after
    // the question.
    if (append)
        text += u'|';
    if (text.endsWith(u'|')) {
        m_pFolder->setEditText(text + chosen);
    } else {
        PutOnTop(m_pFolder, chosen);
        SaveHistory(History::Folder, chosen);
    }
    // Neither way of setting the text updates the member, so it is read back from the box.
    strFolderList = m_pFolder->currentText();
}

// The box has already changed when clicked arrives, so without a Yes it is ticked again. That
// sends no further clicked signal, so the question is not repeated, and the members are read only
// after the final state is set.
void CPelluskDlg::OnSkipBinaries()
{
    if (!m_pSkipBinaries->isChecked() &&
        AppMessageBox(QStringLiteral("Unchecking this will slow down 'Find' or 'Replace' operation.\n\nAre you sure to "
                                     "search the binary files?\n\nAlso note that binary search requires 'Match Case', "
                                     "and\n 'Whole Word' or 'regular expression'\nsearch will be disabled."),
                      MB_YESNO | MB_ICONQUESTION | MBF_REMEMBER_QUESTION,
                      GetStringCodeSum(QStringLiteral("SkipBinaryFiles"))) != IDYES)
        m_pSkipBinaries->setChecked(true);
    ReadControls();
    UpdateControls();
}

// While a search runs, the option dialogs change nothing the search reads: it has its own copy
// of the parameters (SearchParams), so their results simply apply to the next Find.
void CPelluskDlg::OnExceptDir()
{
    // Gets the folder text as it stands in the box, since strFolderList may be older than the last
    // typing.
    CExceptDir dialog(this, m_pFolder->currentText(), arrExcludedFolders, bExclImmedOnly);
    if (dialog.DoModal() != IDOK)
        return;
    arrExcludedFolders = dialog.m_arrFolders;
    // Only the member changes here; it reaches the profile with SaveSettings at the next Find,
    // while the folder list was already saved by the dialog itself.
    bExclImmedOnly = dialog.m_bExclImmedOnly;
    strExclusionState = arrExcludedFolders.isEmpty() ? QStringLiteral("empty") : QStringLiteral("Not empty");
    m_pExclusionState->setText(strExclusionState);
}

void CPelluskDlg::OnSkipExtensions()
{
    Extensions2Skip dialog(this);
    if (dialog.DoModal() != IDOK)
        return;
    // The dialog has no result member, so the list is read from the profile, where it already
    // stands in its normalized form.
    strSkipFileExtensions = GetProfileString(kOptionsSection, QStringLiteral("SkipFileExtensions"));
}

void CPelluskDlg::OnFileCriteria()
{
    AdvSearchOptions dialog(this, criteria);
    if (dialog.DoModal() != IDOK)
        return;
    // The criteria are not among the values SaveSettings writes, so they hold for this dialog
    // object and are not kept by it for the next run.
    criteria = dialog.m_criteria;
    strCriteriaSummary = FormatCriteriaSummary(criteria);
    m_pCriteriaSummary->setText(strCriteriaSummary);
}

// Opens the same help page as the F1 shortcut, but the button also shows the about box on top.
void CPelluskDlg::OnHelp()
{
    OpenOnlineHelp(QStringLiteral("Zandrel.htm"), QStringLiteral("_5.5_Search"));
    CAboutDlg about(this);
    about.DoModal();
}

} // namespace pellusk
