/*
 * Fills and applies the Properties dialog for the items selected on one side of the folder view.
 * DoModal first runs OnInitDialog, which copies the selection into m_selected, walks it with
 * scanFolder and folds counts, sizes and attribute states into members, from which the texts and
 * boxes are set. OnOK compares the boxes with the initial states kept by that pass and, on a
 * difference, walks the disk again from the same m_selected.
 */
#include "zandrel/view/PropertiesDlg.h"

#include "zandrel/view/ZandrelView.h"
#include "zandrel/model/TreeItem.h"

#include "Common/feedback/ProgressSink.h"
#include "Common/files/DirEntries.h"
#include "Common/files/LocalFileSystem.h"
#include "Common/text/FileTextFormat.h"
#include "platform/FileVersion.h"
#include "platform/PathEncoding.h"
#include "platform/ui/ModalDialog.h"

#include <QtCore/QSet>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>

#include <sys/stat.h>

namespace {

constexpr int kPropertiesTemplateId = 1145;

// Reads the path itself, not what a link points to, since lstat does not follow links; a link
// therefore fails the S_ISREG tests below, adding no size and getting no mode change.
bool statOf(const QString& path, struct stat& info)
{
    const QByteArray native = plat::encodePath(path);
    return !native.isEmpty() && ::lstat(native.constData(), &info) == 0;
}

// Only the owner's write bit decides: mode 0464 is read-only here although the group may write.
bool isReadOnly(const struct stat& info)
{
    return (info.st_mode & S_IWUSR) == 0;
}

bool isHiddenName(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).startsWith(QLatin1Char('.'));
}

void stepProgress(ProgressSink* progress, const QString& path)
{
    if (progress)
        progress->StepIt(QStringLiteral("Processing \n%1...").arg(path));
}

// The box of a state (BST_UNCHECKED 0, BST_CHECKED 1, BST_INDETERMINATE 2) and back; a state no
// item set shows unchecked.
Qt::CheckState checkOfState(int state)
{
    return state == 1 ? Qt::Checked : state == 2 ? Qt::PartiallyChecked : Qt::Unchecked;
}

int stateOfCheck(Qt::CheckState check)
{
    return check == Qt::Checked ? 1 : check == Qt::PartiallyChecked ? 2 : 0;
}

// Each 32-bit half packs two 16-bit numbers, high word first: ms 0x00050001 and ls 0x0A280004 give
// "5.1.2600.4".
QString versionNumber(quint32 ms, quint32 ls)
{
    return QStringLiteral("%1.%2.%3.%4").arg(ms >> 16).arg(ms & 0xFFFF).arg(ls >> 16).arg(ls & 0xFFFF);
}

} // namespace

CAttribChanges::CAttribChanges(int side, CZandrelView* owner, ProgressSink* progress, Form form)
    : QDialog(owner), m_pReadOnly(new QCheckBox(QStringLiteral("&Read-only"), this)),
      m_pHidden(new QCheckBox(QStringLiteral("&Hidden"), this)), m_nSide(side), m_form(form), m_pOwner(owner),
      m_pProgress(progress), m_pSummary(new QPlainTextEdit(this)), m_pSubFolderNote(new QLabel(this)),
      m_pSize(new QLabel(this)), m_pLocation(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Properties"));
    // Three states are needed to show a mixed selection; a box left in the middle on OK makes
    // applyToFile leave each file's bit as it is.
    m_pReadOnly->setTristate(true);
    m_pHidden->setTristate(true);
    // A name's leading "." is what hides it: the box shows it and cannot change it.
    m_pHidden->setEnabled(false);
    m_pSummary->setReadOnly(true);
    m_pLocation->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CAttribChanges::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Summary:"), this), 0, 0, Qt::AlignTop);
    layout->addWidget(m_pSummary, 0, 1);
    // The FTP form's note stands under the summary; the folder compare's is part of it.
    layout->addWidget(m_pSubFolderNote, 1, 1);
    m_pSubFolderNote->setVisible(m_form == Form::FtpCompare);
    layout->addWidget(new QLabel(QStringLiteral("Size:"), this), 2, 0);
    layout->addWidget(m_pSize, 2, 1);
    layout->addWidget(new QLabel(QStringLiteral("Location:"), this), 3, 0);
    layout->addWidget(m_pLocation, 3, 1);
    layout->addWidget(m_pReadOnly, 4, 1);
    layout->addWidget(m_pHidden, 5, 1);
    layout->addWidget(buttons, 6, 0, 1, 2);
}

// Folds one item into a running state: the first turns -1 into 0 or 1, one that disagrees turns
// that into 2, and 2 is final. Set, set, clear gives 1, 1, 2. Merging the same item twice changes
// nothing.
CAttribChanges::AttributeState CAttribChanges::MergeState(AttributeState state, bool set)
{
    if (state == -1)
        return set ? 1 : 0;
    if ((state == 0 && set) || (state == 1 && !set))
        return 2;
    return state;
}

// Callers add a file's size only when this returns true, so a file reached both by its own row and
// through its selected folder adds its size once.
bool CAttribChanges::countPath(const QString& path, bool folder)
{
    const QString key = QLatin1Char('[') + path + QLatin1Char(']');
    if (m_counted.contains(key))
        return false;
    m_counted.append(key);
    ++(folder ? m_nFolders : m_nFiles);
    return true;
}

void CAttribChanges::merge(const QString& path, bool folder)
{
    struct stat info {};
    if (!statOf(path, info))
        return;
    // A folder's own write bit is not its read-only state: only files carry one.
    if (!folder)
        m_nReadOnly = MergeState(m_nReadOnly, isReadOnly(info));
    m_nHidden = MergeState(m_nHidden, isHiddenName(path));
}

// Takes in what lies below folder but not folder itself, which the caller counts and merges.
void CAttribChanges::scanFolder(const QString& folder)
{
    for (const DirEntry& entry : ReadDirEntries(plat::encodePath(folder), false)) {
        const QString name = plat::decodePath(entry.name);
        const QString path = folder + QLatin1Char('/') + name;
        stepProgress(m_pProgress, path);
        if (entry.isFolder()) {
            // The skip comes before counting and merging, so a folder such as ".git" affects
            // neither the totals nor the Hidden box, while a file such as ".profile" does. Only
            // entries met in the walk are tested: a selected folder is scanned whatever its name.
            if (name.startsWith(QLatin1Char('.')))
                continue;
            countPath(path, true);
            scanFolder(path);
        } else if (countPath(path, false) && S_ISREG(entry.st.st_mode)) {
            m_nTotalSize += static_cast<quint64>(entry.st.st_size);
        }
        merge(path, entry.isFolder());
    }
}

// The text is made to follow the file name in the summary, hence its leading line breaks; it is
// empty when no version information can be read.
QString CAttribChanges::versionSummary(const QString& path) const
{
    plat::FileVersionInfo info;
    if (!plat::readFileVersionInfo(path, info))
        return {};
    QString text;
    if (info.translations.isEmpty()) {
        if (!info.hasFixedInfo)
            return {};
        text += QStringLiteral("\r\n");
        text += QStringLiteral("\r\nFileVersion: ") + versionNumber(info.fileVersionMS, info.fileVersionLS);
        text += QStringLiteral("\r\nProductVersion: ") + versionNumber(info.productVersionMS, info.productVersionLS);
        return text;
    }
    static const char* const keys[] = {"FileVersion",      "FileDescription", "ProductName",      "ProductVersion",
                                       "CompanyName",      "LegalCopyright",  "LegalTrademarks", "OriginalFilename",
                                       "InternalName",     "PrivateBuild",    "SpecialBuild",    "Comments"};
    for (const plat::VersionTranslation& translation : info.translations) {
        text += QStringLiteral("\r\n\r\n(Language: %1, CodePage: %2)")
                    .arg(translation.language, 4, 10, QLatin1Char('0'))
                    .arg(translation.codePage, 4, 10, QLatin1Char('0'));
        for (const char* key : keys) {
            const QString name = QString::fromLatin1(key);
            QString value;
            if (info.stringValue(translation.language, translation.codePage, name, value)) {
                // Values are cut to 99 characters. A key without a string is left out, except the
                // two versions, which fall back to the binary numbers when there are any.
                text += QStringLiteral("\r\n%1: %2").arg(name, value.left(99));
            } else if (info.hasFixedInfo && name == QLatin1String("FileVersion")) {
                text += QStringLiteral("\r\n%1: %2").arg(name, versionNumber(info.fileVersionMS, info.fileVersionLS));
            } else if (info.hasFixedInfo && name == QLatin1String("ProductVersion")) {
                text += QStringLiteral("\r\n%1: %2")
                            .arg(name, versionNumber(info.productVersionMS, info.productVersionLS));
            }
        }
    }
    return text;
}

bool CAttribChanges::OnInitDialog()
{
    // The list of counted paths must be cleared together with the totals: a path left in it from
    // an earlier call would be taken as counted already and be missing from the new totals.
    m_counted.clear();
    m_selected.clear();
    m_nFiles = m_nFolders = 0;
    m_nTotalSize = 0;
    m_bFolderSelected = false;
    m_nReadOnly = m_nHidden = -1;
    m_strLocation.clear();
    QString singleFile;
    // Without an owner, or with a side other than 0 or 1, the selection stays empty: the counts
    // are 0, the states stay -1 and the boxes show unchecked.
    if (m_pOwner && (m_nSide == 0 || m_nSide == 1)) {
        const std::vector<struct_TreeItem*> items = m_pOwner->RowItems();
        for (int row : m_pOwner->SelectedRows()) {
            const struct_TreeItem* item = items.at(static_cast<size_t>(row));
            if (!ItemHasSide(item, m_nSide) || item->strName.isEmpty() || item->strName == QLatin1String(".."))
                continue;
            m_selected.append({item->strPath[m_nSide], item->strName});
        }
    }
    // In the location test below, the slash added to both paths keeps the match on whole names:
    // location "/a/b/c" climbs to "/a/b", but "/a/bc" does not.
    for (const Selected& selected : std::as_const(m_selected)) {
        const QString path = selected.path();
        // The location climbs to a folder that holds the earlier items.
        if (m_strLocation.isEmpty())
            m_strLocation = selected.folder;
        else if ((m_strLocation + QLatin1Char('/')).startsWith(selected.folder + QLatin1Char('/')))
            m_strLocation = selected.folder;
        struct stat info {};
        if (!statOf(path, info))
            continue;
        const bool folder = S_ISDIR(info.st_mode);
        stepProgress(m_pProgress, path);
        if (folder) {
            m_bFolderSelected = true;
            scanFolder(path);
            // The selected folder counts too, so one holding a single file gives "1 Files, 1
            // Folders" and not the single file's name.
            countPath(path, true);
        } else if (countPath(path, false)) {
            if (S_ISREG(info.st_mode))
                m_nTotalSize += static_cast<quint64>(info.st_size);
            singleFile = selected.name;
        }
        merge(path, folder);
    }
    const QString counts = QStringLiteral("%1 Files, %2 Folders").arg(m_nFiles).arg(m_nFolders);
    const QString note = QStringLiteral("This list includes the files in the selected sub-folder(s).");
    m_strSubFolderNote.clear();
    if (m_form == Form::FtpCompare) {
        m_strSummary = counts;
        if (m_bFolderSelected)
            m_strSubFolderNote = note;
    } else if (m_nFiles == 1 && m_nFolders == 0) {
        m_strSummary = singleFile;
        // Without a dot lastIndexOf gives -1 and ext is the whole name; the test for a dot keeps a
        // file named just "exe" from being taken for a program.
        const QString ext = singleFile.mid(singleFile.lastIndexOf(QLatin1Char('.')) + 1).toLower();
        if (singleFile.contains(QLatin1Char('.'))
            && (ext == QLatin1String("exe") || ext == QLatin1String("dll") || ext == QLatin1String("ocx")))
            m_strSummary += versionSummary(m_selected.front().path());
    } else {
        m_strSummary = counts;
        if (m_bFolderSelected)
            m_strSummary += QStringLiteral("\r\n\r\n") + note;
    }
    m_strSize = FormatTotalSizeText(m_nTotalSize);
    m_pSummary->setPlainText(m_strSummary);
    m_pSubFolderNote->setText(m_strSubFolderNote);
    m_pSize->setText(m_strSize);
    m_pLocation->setText(plat::displayPath(m_strLocation));
    m_nInitReadOnly = m_nReadOnly;
    m_nInitHidden = m_nHidden;
    m_pReadOnly->setCheckState(checkOfState(m_nReadOnly));
    m_pHidden->setCheckState(checkOfState(m_nHidden));
    return true;
}

void CAttribChanges::applyToFile(const QString& path, int readOnly)
{
    if (readOnly == 2)
        return;
    stepProgress(m_pProgress, path);
    struct stat info {};
    if (!statOf(path, info) || !S_ISREG(info.st_mode))
        return;
    // The mask drops the file type but keeps the set-user, set-group and sticky bits. Only the
    // owner's write bit then changes: 0664 becomes 0464 when set read-only, 0444 becomes 0644 when
    // cleared.
    mode_t mode = info.st_mode & 07777;
    mode = readOnly == 1 ? (mode & ~mode_t(S_IWUSR)) : (mode | S_IWUSR);
    // A file whose bits cannot be set keeps them; a link put in its place meanwhile is left.
    LocalFileSystem::Instance().SetMode(path, mode);
}

// Leaves out the same subfolders as scanFolder, so files that had no part in the shown counts are
// not written. Folders are only walked; their own bits stay.
void CAttribChanges::applyToFolder(const QString& folder, int readOnly)
{
    for (const DirEntry& entry : ReadDirEntries(plat::encodePath(folder), false)) {
        const QString name = plat::decodePath(entry.name);
        const QString path = folder + QLatin1Char('/') + name;
        if (entry.isFolder()) {
            if (!name.startsWith(QLatin1Char('.')))
                applyToFolder(path, readOnly);
        } else {
            applyToFile(path, readOnly);
        }
    }
}

void CAttribChanges::OnOK()
{
    const int readOnly = stateOfCheck(m_pReadOnly->checkState());
    // With no item seen the state is -1, but the box shows unchecked and reads back as 0; max
    // lifts the -1 to 0 so that an untouched dialog is not taken for a change.
    if (readOnly != std::max(0, m_nInitReadOnly) || stateOfCheck(m_pHidden->checkState()) != std::max(0, m_nInitHidden)) {
        for (const Selected& selected : std::as_const(m_selected)) {
            const QString path = selected.path();
            struct stat info {};
            if (!statOf(path, info))
                continue;
            if (S_ISDIR(info.st_mode))
                applyToFolder(path, readOnly);
            else
                applyToFile(path, readOnly);
        }
        m_bApplied = true;
    }
    accept();
}

int CAttribChanges::DoModal()
{
    OnInitDialog();
    plat::DialogRequest request;
    request.kind = QStringLiteral("CAttribChanges");
    request.title = windowTitle();
    request.text = m_strSummary;
    request.id = kPropertiesTemplateId;
    request.buttons = {QStringLiteral("OK"), QStringLiteral("Cancel")};
    const int result = plat::execModal(*this, request);
    // An OK answered by the hook has not gone through the button, so the boxes are applied here.
    // After a button OK that applied them, m_bApplied prevents a second pass; after one without
    // changes, OnOK finds no difference again.
    if (result == QDialog::Accepted && !m_bApplied && !isVisible())
        OnOK();
    return result;
}
