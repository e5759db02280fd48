/*
 * Runs the preferences dialog, which takes its state from an IOptionsView and hands the answers
 * back to it. DoModal fills the controls through OnInitDialog before each run; OnOK checks the
 * number first and then passes on the column, cache and row settings together. Colours and the
 * list font go to the view as soon as their own picker is accepted and do not wait for OK. The
 * cache size comes from ftpoptions on opening and is stored there on OK, besides being given to
 * the view as a limit in bytes.
 */
#include "mosquel/ftp/ui/COptionsChange.h"

#include "mosquel/ftp/FtpOptions.h"
#include "mosquel/ftp/ui/CWebTextFileExt.h"

#include "Common/feedback/Messages.h"
#include "Common/system/Shortcuts.h"
#include "Common/text/StringTable.h"
#include "platform/ui/ModalDialog.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QFontDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

namespace mosquel {

namespace {

QCheckBox* check(const QString& text, const QString& name, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    // The object name is not visible to the user; findChild can reach the box by it.
    box->setObjectName(name);
    return box;
}

// Red is in the lowest byte, then green, then blue; the top byte is ignored. 0x00FF8000 gives red
// 0, green 128, blue 255.
QColor toQColor(quint32 color)
{
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

// The reverse of toQColor: red 255, green 128, blue 0 gives 0x000080FF. Alpha is dropped.
quint32 toColorRef(const QColor& color)
{
    return quint32(color.red()) | (quint32(color.green()) << 8) | (quint32(color.blue()) << 16);
}

QLabel* note(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

// The view is used before the base class is built, so it must not be null, and it has to outlive
// the dialog, which keeps the pointer. No option is read here; DoModal does that.
COptionsChange::COptionsChange(IOptionsView* view)
    : QDialog(view->OptionsParent())
    , m_chkVersion(check(QStringLiteral("Show &Version column"), QStringLiteral("version"), this))
    , m_chkTimestamp(check(QStringLiteral("Show &Timestamp column"), QStringLiteral("timestamp"), this))
    , m_chkMinutes(check(QStringLiteral("Display hh:&mm as well."), QStringLiteral("minutes"), this))
    , m_chkSize(check(QStringLiteral("Show &Size column"), QStringLiteral("size"), this))
    , m_chkDeleteRowOfGoodXfer(check(QStringLiteral("Remove the row of the successful transmit in Transfer view"),
                                     QStringLiteral("deleteRowOfGoodXfer"), this))
    , m_editCacheDownloadSizeKB(new QLineEdit(this))
    , m_pView(view)
{
    setWindowTitle(QStringLiteral("Preferences"));
    m_editCacheDownloadSizeKB->setObjectName(QStringLiteral("cacheDownloadSizeKB"));

    // The position in this array is the status number passed to StatusColor and SetStatusColor, so
    // the order must match the view's.
    const QString samples[5] = {LoadResString(328, QStringLiteral("File identical")),
                                LoadResString(329, QStringLiteral("File different")),
                                LoadResString(330, QStringLiteral("Only file 1st folder")),
                                LoadResString(331, QStringLiteral("Only file 2nd folder")),
                                QStringLiteral("Cache copy needed to determine")};
    auto* colors = new QGroupBox(QStringLiteral("Text Color Options for Diff Status"), this);
    auto* colorLayout = new QGridLayout(colors);
    auto* font = new QPushButton(QStringLiteral("Change Default &Font..."), colors);
    connect(font, &QPushButton::clicked, this, [this] { OnChangeFont(); });
    colorLayout->addWidget(font, 0, 1);
    // Object names and captions count from 1, the status from 0: status 0 has "sample1" and the
    // button with shortcut 1.
    for (int i = 0; i < 5; ++i) {
        m_samples[size_t(i)] = new QLineEdit(samples[i], colors);
        m_samples[size_t(i)]->setReadOnly(true);
        m_samples[size_t(i)]->setObjectName(QStringLiteral("sample%1").arg(i + 1));
        auto* button = new QPushButton(QStringLiteral("Change Color&%1...").arg(i + 1), colors);
        // i is captured by value, since the loop is long over when the button is clicked.
        connect(button, &QPushButton::clicked, this, [this, i] { ChooseColor(i); });
        colorLayout->addWidget(m_samples[size_t(i)], i + 1, 0);
        colorLayout->addWidget(button, i + 1, 1);
    }

    auto* columns = new QGroupBox(QStringLiteral("Column Display Options"), this);
    auto* columnLayout = new QVBoxLayout(columns);
    // The boxes were created as children of the dialog; adding them to this layout makes the group
    // their parent.
    for (QCheckBox* box : {m_chkVersion, m_chkTimestamp, m_chkMinutes, m_chkSize})
        columnLayout->addWidget(box);

    auto* ftp = new QGroupBox(QStringLiteral("FTP Options: Cache options during connection"), this);
    auto* ftpLayout = new QVBoxLayout(ftp);
    ftpLayout->addWidget(m_chkDeleteRowOfGoodXfer);
    ftpLayout->addWidget(note(QStringLiteral("During Connection, all Web text files, e.g. HTML, etc. will be downloaded "
                                             "to the internal temporary cache location regardless of their sizes."),
                              ftp));
    auto* extensions = new QHBoxLayout;
    extensions->addWidget(note(QStringLiteral("To add more text file extensions (for all sessions):"), ftp));
    auto* add = new QPushButton(QStringLiteral("Add &Extensions"), ftp);
    connect(add, &QPushButton::clicked, this, [this] { OnAddExtensions(); });
    extensions->addWidget(add);
    ftpLayout->addLayout(extensions);
    ftpLayout->addWidget(note(QStringLiteral("Non-Web text files, e.g. Image files, binary files are also downloaded if "
                                             "the filesizes are smaller than Max Filesize below: (good for current "
                                             "session only)"),
                              ftp));
    auto* size = new QHBoxLayout;
    size->addWidget(new QLabel(QStringLiteral("Max Filesize to download:\n(Must be between 1 to 10,000 KB)"), ftp));
    size->addWidget(m_editCacheDownloadSizeKB);
    size->addWidget(new QLabel(QStringLiteral("KBytes"), ftp));
    ftpLayout->addLayout(size);

    // There is no cancel button. Closing the dialog another way leaves columns, size limit and row
    // option unchanged, but colours and font already chosen stay.
    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setDefault(true);
    auto* help = new QPushButton(QStringLiteral("&Help"), this);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(help, &QPushButton::clicked, this, [this] { OnHelp(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(help);
    buttons->addStretch();
    buttons->addWidget(ok);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(colors);
    layout->addWidget(columns);
    layout->addWidget(ftp);
    layout->addLayout(buttons);
    // The dialog takes the height its wrapped notes need at its width (a fixed size, as the
    // dialog has nothing that would use more room).
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

int COptionsChange::DoModal()
{
    // The flag is reset and the controls are filled again, so one object can be run more than once
    // without carrying over an earlier answer.
    m_bTaken = false;
    OnInitDialog();
    return plat::execOkDialog(*this, plat::okCancelRequest(QStringLiteral("COptionsChange"), windowTitle(), 130),
                              m_bTaken, [this] { return OnOK(); });
}

bool COptionsChange::OnInitDialog()
{
    const ColumnOptions columns = m_pView->Columns();
    m_chkVersion->setChecked(columns.bShowVersion);
    m_chkTimestamp->setChecked(columns.bShowTime);
    m_chkMinutes->setChecked(columns.bShowMinutes);
    m_chkSize->setChecked(columns.bShowSize);
    m_nCacheDownloadSizeKB = ftpoptions::CacheDownloadSizeKB();
    m_editCacheDownloadSizeKB->setText(QString::number(m_nCacheDownloadSizeKB));
    m_chkDeleteRowOfGoodXfer->setChecked(m_pView->CleanRowOption());
    paintSamples();
    return true;
}

void COptionsChange::paintSamples()
{
    for (int i = 0; i < 5; ++i) {
        const quint32 color = m_pView->StatusColor(i);
        // Starts from the style's standard palette, not the sample's present one, so a colour set
        // earlier disappears when the status has none any more.
        QPalette palette = m_samples[size_t(i)]->style()->standardPalette();
        // kNoColor leaves the standard text and background; a real colour is shown on white.
        if (color != IOptionsView::kNoColor) {
            palette.setColor(QPalette::Text, toQColor(color));
            palette.setColor(QPalette::Base, Qt::white);
        }
        m_samples[size_t(i)]->setPalette(palette);
    }
}

// The new colour goes to the view first, and the samples are then redrawn from the view.
void COptionsChange::ChooseColor(int which)
{
    QColorDialog picker(toQColor(m_pView->StatusColor(which)), this);
    picker.setOption(QColorDialog::DontUseNativeDialog);
    plat::DialogRequest request;
    request.kind = QStringLiteral("CColorDialog");
    request.title = picker.windowTitle();
    if (plat::execModal(picker, request) != QDialog::Accepted)
        return;
    // If the dialog was accepted without recording a selected colour, the one currently shown in
    // it is taken.
    const QColor chosen = picker.selectedColor().isValid() ? picker.selectedColor() : picker.currentColor();
    m_pView->SetStatusColor(which, toColorRef(chosen));
    // Only the samples follow: ticks changed in this visit stay as they are.
    paintSamples();
}

void COptionsChange::OnChangeFont()
{
    QFontDialog picker(m_pView->ListFont(), this);
    plat::DialogRequest request;
    request.kind = QStringLiteral("CFontDialog");
    request.title = picker.windowTitle();
    if (plat::execModal(picker, request) != QDialog::Accepted)
        return;
    // Applied at once; the preferences dialog keeps no copy of the font.
    m_pView->SetListFont(picker.selectedFont());
}

void COptionsChange::OnAddExtensions()
{
    CWebTextFileExt dialog(this);
    dialog.DoModal();
}

// Returns false and keeps the dialog open when the number is refused. That test comes before the
// view is touched, so a refusal changes no option.
bool COptionsChange::OnOK()
{
    bool number = false;
    // Blanks around the number are accepted; an empty field, letters or a value beyond int make
    // the conversion fail.
    const int kilobytes = m_editCacheDownloadSizeKB->text().trimmed().toInt(&number);
    if (!number) {
        AppMessageBox(QStringLiteral("Please enter an integer."), MB_OK | MB_ICONEXCLAMATION);
        m_editCacheDownloadSizeKB->setFocus();
        m_editCacheDownloadSizeKB->selectAll();
        return false;
    }
    m_nCacheDownloadSizeKB = kilobytes;

    // Starts from the view's present options, so members that this dialog does not show keep their
    // values.
    ColumnOptions columns = m_pView->Columns();
    const bool version = m_chkVersion->isChecked();
    const bool time = m_chkTimestamp->isChecked();
    const bool size = m_chkSize->isChecked();
    const bool minutes = m_chkMinutes->isChecked();
    // The flag is set on a difference but not cleared otherwise, so one that was already set
    // survives. Minutes count as a change although they add no column.
    if (version != columns.bShowVersion || time != columns.bShowTime || size != columns.bShowSize
        || minutes != columns.bShowMinutes)
        columns.bColumnsChanged = true;
    // One column is fixed and each tick adds one; minutes only alter the time shown. Version and
    // time without size give 1 + 1 + 1 + 0 = 3 per side, 6 in all.
    columns.nColumnsPerSide = 1 + int(version) + int(time) + int(size);
    columns.nColumns = 2 * columns.nColumnsPerSide;
    columns.bShowVersion = version;
    columns.bShowTime = time;
    columns.bShowSize = size;
    columns.bShowMinutes = minutes;
    m_pView->SetColumns(columns);

    // A failed write does not stop OK: the user is told, and the view still gets the value below.
    if (!ftpoptions::WriteCacheDownloadSizeKB(m_nCacheDownloadSizeKB))
        AppMessageBox(QStringLiteral("The maximum file size could not be stored in the settings: it holds for this "
                                     "session only."),
                      MB_OK | MB_ICONEXCLAMATION);
    // Widened before multiplying: 3000000 KB is 3072000000 bytes, more than an int holds.
    m_pView->SetCacheDownloadLimit(qint64(m_nCacheDownloadSizeKB) * 1024);
    m_pView->SetCleanRowOption(m_chkDeleteRowOfGoodXfer->isChecked());
    // Set before done(), which ends the modal run.
    m_bTaken = true;
    done(QDialog::Accepted);
    return true;
}

void COptionsChange::OnHelp()
{
    OpenOnlineHelp(QStringLiteral("Mosquel.htm"), QStringLiteral("_1.5_pref"));
}

} // namespace mosquel
