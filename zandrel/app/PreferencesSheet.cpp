/*
 * Builds and runs two modal dialogs that follow the same path: DoModal clears m_bTaken,
 * OnInitDialog fills the controls, and OnOK writes them out, sets m_bTaken and closes with IDOK.
 * Preferences works straight on the folder view and its model; its check boxes wait for OnOK,
 * whereas a picked colour or font goes to the view at once. Shell-Menu Configuration is driven by
 * one table, kShellEntries, whose row index also numbers the check boxes. It shows what is
 * registered or on disk where it can, but OnOK stores only the switches.
 */
#include "zandrel/app/PreferencesSheet.h"

#include "Common/registry/AppProfile.h"
#include "zandrel/view/ZandrelView.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/system/Shortcuts.h"
#include "Common/text/StringTable.h"
#include "Common/ui/DialogUnits.h"
#include "platform/FileInfo.h"
#include "platform/Registry.h"
#include "platform/ui/ModalDialog.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QFontDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

namespace {

// The model counts the skip limit in bytes and the spin box in megabytes, so LoadFromView divides
// by this and OnOK multiplies by it. A limit of 3 megabytes is stored as 3145728.
constexpr quint64 kMegabyte = 1048576;
constexpr COLORREF kNoColor = 9999;

QCheckBox* check(const QString& text, const QString& name, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    return box;
}

// COLORREF keeps red in the lowest byte, then green, then blue, the reverse of the usual RRGGBB
// notation. 0x00FF8000 therefore gives red 0, green 128 and blue 255.
QColor colorRefToQColor(COLORREF color)
{
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

COLORREF qColorToColorRef(const QColor& color)
{
    return static_cast<COLORREF>(color.red()) | (static_cast<COLORREF>(color.green()) << 8)
           | (static_cast<COLORREF>(color.blue()) << 16);
}

// The row under both dialogs: Help on the left, OK (the default, calling OnOK) and Cancel
// (closing with IDCANCEL) on the right.
template <typename Dialog>
QHBoxLayout* okCancelHelpRow(Dialog* dialog)
{
    auto* ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    auto* help = new QPushButton(QStringLiteral("&Help"), dialog);
    QObject::connect(ok, &QPushButton::clicked, dialog, [dialog] { dialog->OnOK(); });
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(IDCANCEL); });
    QObject::connect(help, &QPushButton::clicked, dialog, [dialog] { dialog->OnHelp(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(help);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    return buttons;
}

} // namespace

// ---- Preferences -----------------------------------------------------------------------------

COptionsChange::COptionsChange(CZandrelView* view)
    : QDialog(view), m_chkVersion(check(QStringLiteral("Show &Version column"), QStringLiteral("version"), this)),
      m_chkProductVersion(
          check(QStringLiteral("Display ProductVer instead of FileVer"), QStringLiteral("productVersion"), this)),
      m_chkTimestamp(check(QStringLiteral("Show &Timestamp column"), QStringLiteral("timestamp"), this)),
      m_chkDetailTimestamp(check(QStringLiteral("Display hh:&mm as well."), QStringLiteral("detailTimestamp"), this)),
      m_chkSize(check(QStringLiteral("Show &Size column"), QStringLiteral("size"), this)),
      m_chkCompareTimestamp(check(QStringLiteral("Compare Timestam&p"), QStringLiteral("compareTimestamp"), this)),
      m_chkChecksum(check(QStringLiteral("Compare &Checksum"), QStringLiteral("checksum"), this)),
      m_chkSimplifiedCrc(check(QStringLiteral("Use Simplified C&RC32"), QStringLiteral("simplifiedCrc"), this)),
      m_chkSkipIfBig(check(QStringLiteral("Skip for the files bigger than"), QStringLiteral("skipIfBig"), this)),
      m_spinSkipMegabytes(new QSpinBox(this)), m_pView(view)
{
    setWindowTitle(QStringLiteral("Preferences"));
    m_spinSkipMegabytes->setObjectName(QStringLiteral("skipMegabytes"));
    // The limit is kept as an unsigned 32-bit count of megabytes, at least 1.
    m_spinSkipMegabytes->setRange(1, INT_MAX);

    static const char16_t* const sampleFallback[4] = {u"File identical", u"File different", u"Only file 1st folder",
                                                      u"Only file 2nd folder"};
    static const char16_t* const colorButtons[4] = {u"Change Color&1...", u"Change Color&2...", u"Change Color&3...",
                                                    u"Change Color&4..."};
    auto* colors = new QGroupBox(QStringLiteral("Font and colors"), this);
    auto* colorLayout = new QGridLayout(colors);
    for (int i = 0; i < 4; ++i) {
        // The index i ties a row together: the button captioned Color3 has i = 2, so it goes with
        // string 330, sample 2 and status colour 2.
        m_samples[i] = new QLineEdit(LoadResString(328 + i, QString::fromUtf16(sampleFallback[i])), colors);
        m_samples[i]->setReadOnly(true);
        auto* button = new QPushButton(QString::fromUtf16(colorButtons[i]), colors);
        connect(button, &QPushButton::clicked, this, [this, i] { ChooseColor(i); });
        colorLayout->addWidget(m_samples[i], i, 0);
        colorLayout->addWidget(button, i, 1);
    }
    auto* font = new QPushButton(QStringLiteral("Change Default &Font..."), colors);
    connect(font, &QPushButton::clicked, this, [this] { OnChangeFont(); });
    colorLayout->addWidget(font, 4, 1);

    auto* columns = new QGroupBox(QStringLiteral("Columns"), this);
    auto* columnLayout = new QVBoxLayout(columns);
    for (QCheckBox* box : {m_chkVersion, m_chkProductVersion, m_chkTimestamp, m_chkDetailTimestamp, m_chkSize})
        columnLayout->addWidget(box);

    auto* compare = new QGroupBox(QStringLiteral("Compare"), this);
    auto* compareLayout = new QVBoxLayout(compare);
    for (QCheckBox* box : {m_chkCompareTimestamp, m_chkChecksum, m_chkSimplifiedCrc})
        compareLayout->addWidget(box);
    auto* skip = new QHBoxLayout;
    skip->addWidget(m_chkSkipIfBig);
    skip->addWidget(m_spinSkipMegabytes);
    skip->addWidget(new QLabel(QStringLiteral("M Bytes"), compare));
    compareLayout->addLayout(skip);
    connect(m_chkChecksum, &QCheckBox::toggled, this, [this] { EnableCrcControls(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(colors);
    layout->addWidget(columns);
    layout->addWidget(compare);
    layout->addLayout(okCancelHelpRow(this));
    // The local push button named font hides QWidget::font() here, so the call has to go through
    // this.
    setMinimumSize(DialogUnitsToPixels(this->font(), 274, 299));
}

int COptionsChange::DoModal()
{
    // Each run starts untaken and reloads the controls. The lambda gives an answer without a click
    // on OK the same route: it runs OnOK and reports m_bTaken.
    m_bTaken = false;
    OnInitDialog();
    return plat::execOkDialog(*this, plat::okCancelRequest(QStringLiteral("COptionsChange"), windowTitle(), 130),
                              m_bTaken, [this] {
                                  OnOK();
                                  return m_bTaken;
                              });
}

bool COptionsChange::OnInitDialog()
{
    // Cleared on every opening, so that after the dialog closes the flag tells of this run alone;
    // a cancelled run leaves it false.
    m_pView->m_bCompareOptionsChanged = false;
    LoadFromView();
    return true;
}

void COptionsChange::LoadFromView()
{
    const CFolderCompareModel& model = m_pView->Model();
    m_chkVersion->setChecked(model.m_nShowVersion == 1);
    m_chkProductVersion->setChecked(model.m_bProductVersion);
    m_chkTimestamp->setChecked(m_pView->m_nShowTimestamp == 1);
    m_chkDetailTimestamp->setChecked(m_pView->m_bDetailTimestamp);
    m_chkSize->setChecked(model.m_nShowSize == 1);
    m_chkCompareTimestamp->setChecked(model.m_nCompareTimestamp != 0);
    m_chkChecksum->setChecked(model.m_nCrcMode != 0);
    m_chkSimplifiedCrc->setChecked(model.m_nCrcMode == 2);
    m_chkSkipIfBig->setChecked(model.m_nCrcSkipIfBig != 0);
    // Division comes before the clamp and drops any remainder: 2621440 bytes show as 2. A limit
    // under one megabyte, 0 included, shows as 1, and a huge one stops at INT_MAX, so the cast to
    // int cannot overflow.
    m_spinSkipMegabytes->setValue(static_cast<int>(qBound<quint64>(1, model.m_nCrcSkipSize / kMegabyte, INT_MAX)));
    // setChecked emits toggled only when the state changes, so the dependent controls are set
    // explicitly here for the case where Checksum already had the right state.
    EnableCrcControls();
    paintSamples();
}

void COptionsChange::EnableCrcControls()
{
    const bool on = m_chkChecksum->isChecked();
    m_chkSimplifiedCrc->setEnabled(on);
    m_chkSkipIfBig->setEnabled(on);
    m_spinSkipMegabytes->setEnabled(on);
}

void COptionsChange::paintSamples()
{
    for (int i = 0; i < 4; ++i) {
        const COLORREF color = m_pView->StatusColor(i);
        // Starts from the standard palette each time, so nothing of an earlier colour remains. The
        // white base is set only together with a text colour; kNoColor keeps both of the style's
        // own.
        QPalette palette = m_samples[i]->style()->standardPalette();
        if (color != kNoColor) {
            palette.setColor(QPalette::Text, colorRefToQColor(color));
            palette.setColor(QPalette::Base, Qt::white);
        }
        m_samples[i]->setPalette(palette);
    }
}

void COptionsChange::SetViewColor(int which, COLORREF color)
{
    // StatusColor gives a reference into the view, so this assignment is the change itself. It
    // comes first because LoadFromView reads the colour back to repaint the samples.
    m_pView->StatusColor(which) = color;
    m_pView->ComputeDiluted();
    m_pView->viewport()->update();
    LoadFromView();
}

void COptionsChange::ChooseColor(int which)
{
    QColorDialog picker(colorRefToQColor(m_pView->StatusColor(which)), this);
    plat::DialogRequest request;
    request.kind = QStringLiteral("CColorDialog");
    request.title = picker.windowTitle();
    if (plat::execModal(picker, request) != QDialog::Accepted)
        return;
    // selectedColor is invalid unless the picker recorded a choice of its own; currentColor, which
    // starts as the present status colour, then stands in.
    SetViewColor(which, qColorToColorRef(picker.selectedColor().isValid() ? picker.selectedColor()
                                                                          : picker.currentColor()));
}

void COptionsChange::SetViewFont(const QFont& font)
{
    m_pView->SetListFont(font);
}

void COptionsChange::OnChangeFont()
{
    QFontDialog picker(m_pView->m_fontList, this);
    plat::DialogRequest request;
    request.kind = QStringLiteral("CFontDialog");
    request.title = picker.windowTitle();
    if (plat::execModal(picker, request) != QDialog::Accepted)
        return;
    SetViewFont(picker.selectedFont());
}

void COptionsChange::OnOK()
{
    CFolderCompareModel& model = m_pView->Model();
    // Two boxes give three modes: 0 without Checksum, 1 with Checksum alone, 2 with Simplified as
    // well. A Simplified tick left under a switched-off Checksum is ignored.
    const int crcMode = !m_chkChecksum->isChecked() ? 0 : m_chkSimplifiedCrc->isChecked() ? 2 : 1;
    // The skip settings are written only while Checksum is on, and the size only while Skip is
    // ticked as well; otherwise the model keeps its earlier limit for the next time.
    if (m_chkChecksum->isChecked()) {
        model.m_nCrcSkipIfBig = m_chkSkipIfBig->isChecked() ? 1 : 0;
        // The spin box value is widened to 64 bits before it is multiplied, since 2048 megabytes
        // are 2147483648 bytes, one more than an int holds.
        if (model.m_nCrcSkipIfBig)
            model.m_nCrcSkipSize = static_cast<quint64>(m_spinSkipMegabytes->value()) * kMegabyte;
    }
    const int showVersion = m_chkVersion->isChecked() ? 1 : 0;
    const int showTimestamp = m_chkTimestamp->isChecked() ? 1 : 0;
    const int showSize = m_chkSize->isChecked() ? 1 : 0;
    const bool productVersion = m_chkProductVersion->isChecked();
    const bool detail = m_chkDetailTimestamp->isChecked();
    const int compareTimestamp = m_chkCompareTimestamp->isChecked() ? 1 : 0;

    // Both tests compare the controls with the values still in the model and view, so they must
    // stay ahead of the assignments below, after which no difference would be left to find.
    if (compareTimestamp != model.m_nCompareTimestamp || showVersion != model.m_nShowVersion
        || productVersion != model.m_bProductVersion || crcMode != model.m_nCrcMode)
        m_pView->m_bCompareOptionsChanged = true;
    if (showVersion != model.m_nShowVersion || showTimestamp != m_pView->m_nShowTimestamp
        || showSize != model.m_nShowSize || detail != m_pView->m_bDetailTimestamp)
        m_pView->m_bColumnsChanged = true;

    model.m_nCrcMode = crcMode;
    // One column is always there and each switch adds another, on both sides. Version and size
    // without timestamp give 1 + 1 + 0 + 1 = 3 per side and 6 in all; the total runs from 2 to 8.
    m_pView->m_nColumnsPerSide = 1 + showVersion + showTimestamp + showSize;
    m_pView->m_nColumns = 2 * m_pView->m_nColumnsPerSide;
    model.m_nShowVersion = showVersion;
    model.m_bProductVersion = productVersion;
    m_pView->m_nShowTimestamp = showTimestamp;
    m_pView->m_bDetailTimestamp = detail;
    m_pView->ListModel()->SetDetailTimestamp(detail);
    model.m_nShowSize = showSize;
    model.m_nCompareTimestamp = compareTimestamp;
    m_bTaken = true;
    done(IDOK);
}

void COptionsChange::OnHelp()
{
    OpenOnlineHelp(QStringLiteral("Zandrel.htm"), QStringLiteral("_1.6_pref"));
}

// ---- Shell menus -----------------------------------------------------------------------------

namespace {

// Each row fills either verbKey or linkName and leaves the other null. A null verbKey is what
// marks a SendTo entry, for the constructor as well as for OnInitDialog.
struct ShellEntry {
    const char16_t* switchName;
    const char16_t* caption;
    const char16_t* verbKey;    // folder entries: the HKCU key of the verb
    const char16_t* linkName;   // SendTo entries: the link's name
};

// The order is binding: the row index is the index in m_checks and in SwitchNames. The size comes
// from kSwitchCount, so a surplus row does not compile, but a row too few does and leaves null
// pointers at the end.
const ShellEntry kShellEntries[ShellMenu::kSwitchCount] = {
    {u"ZandrelOnDir", u"Zandrel", u"SOFTWARE\\Classes\\Directory\\shell\\Zandrel", nullptr},
    {u"MosquelOnDir", u"Mosquel - Zandrel for FTP", u"SOFTWARE\\Classes\\Directory\\shell\\Mosquel", nullptr},
    {u"SearchOnDir", u"Zandrel Search...", u"SOFTWARE\\Classes\\Directory\\shell\\Zandrel Search", nullptr},
    {u"SyncOnDir", u"Zandrel Synchronize...", u"SOFTWARE\\Classes\\Directory\\shell\\Zandrel Synchronize", nullptr},
    {u"TabrithSendTo", u"Tabrith", nullptr, u"Tabrith"},
    {u"PelluskSendTo", u"Zandrel Search", nullptr, u"Zandrel Search"},
    {u"PdfRenditionSendTo", u"Zandrel PDF Rendition", nullptr, u"Zandrel PDF Rendition"},
    {u"TolverySendTo", u"Tolvery", nullptr, u"Tolvery"},
    {u"BrisnalSendTo", u"Zandrel Brisnal", nullptr, u"Zandrel Brisnal"},
    {u"MultRenameSendTo", u"Zandrel MultiRename", nullptr, u"Zandrel MultiRename"},
};

const QString kShellSection = QStringLiteral("ShellMenu");

} // namespace

const std::array<const char16_t*, ShellMenu::kSwitchCount>& ShellMenu::SwitchNames()
{
    // Built from the table at the first call; being static, it outlives the call and the returned
    // reference stays valid.
    static const std::array<const char16_t*, kSwitchCount> names = [] {
        std::array<const char16_t*, kSwitchCount> list{};
        for (int i = 0; i < kSwitchCount; ++i)
            list[i] = kShellEntries[i].switchName;
        return list;
    }();
    return names;
}

ShellMenu::ShellMenu(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Shell-Menu Configuration"));
    auto* folders = new QGroupBox(QStringLiteral("Folder menu entries"), this);
    auto* sendTo = new QGroupBox(QStringLiteral("Send To entries"), this);
    auto* folderLayout = new QVBoxLayout(folders);
    auto* sendToLayout = new QVBoxLayout(sendTo);
    for (int i = 0; i < kSwitchCount; ++i) {
        const ShellEntry& entry = kShellEntries[i];
        m_checks[i] = check(QString::fromUtf16(entry.caption), QString::fromUtf16(entry.switchName), this);
        (entry.verbKey ? folderLayout : sendToLayout)->addWidget(m_checks[i]);
    }
    auto* groups = new QHBoxLayout;
    groups->addWidget(folders);
    groups->addWidget(sendTo);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addLayout(okCancelHelpRow(this));
    setMinimumSize(DialogUnitsToPixels(font(), 305, 158));
}

int ShellMenu::DoModal()
{
    m_bTaken = false;
    OnInitDialog();
    return plat::execOkDialog(*this, plat::okCancelRequest(QStringLiteral("ShellMenu"), windowTitle(), 227), m_bTaken,
                              [this] {
                                  OnOK();
                                  return m_bTaken;
                              });
}

bool ShellMenu::IsVerbRegistered(const QString& keyPath)
{
    plat::RegValue value;
    return plat::Registry::queryValue(plat::RegRoot::CurrentUser, keyPath, QString(), value) == plat::RegOk
           && !value.text.left(260).isEmpty();
}

bool ShellMenu::OnInitDialog()
{
    // A folder entry is on when the command key below its verb holds a text, for instance
    // SOFTWARE\Classes\Directory\shell\Mosquel\command. A SendTo entry is on when its file exists,
    // such as Tabrith.desktop; only without a SendTo folder does the stored switch decide.
    const QString sendToFolder = GetSendToFolder();
    for (int i = 0; i < kSwitchCount; ++i) {
        const ShellEntry& entry = kShellEntries[i];
        bool on;
        if (entry.verbKey) {
            on = IsVerbRegistered(QString::fromUtf16(entry.verbKey) + QStringLiteral("\\command"));
        } else if (!sendToFolder.isEmpty()) {
            // What is on disk counts, not what was stored.
            on = plat::pathExists(sendToFolder + u'/' + QString::fromUtf16(entry.linkName) + QStringLiteral(".desktop"));
        } else {
            on = GetProfileInt(kShellSection, QString::fromUtf16(entry.switchName), 0) != 0;
        }
        m_checks[i]->setChecked(on);
    }
    return true;
}

void ShellMenu::OnOK()
{
    {
        // The inner block ends the batch before onShellMenusApplied runs, so that the callback
        // begins after all the switches have been written. Ticked or not, every switch is stored,
        // as 1 or 0.
        plat::RegistryBatch batch;
        for (int i = 0; i < kSwitchCount; ++i)
            WriteProfileInt(kShellSection, QString::fromUtf16(kShellEntries[i].switchName), m_checks[i]->isChecked() ? 1 : 0);
    }
    // Calling an empty std::function throws, so a dialog without a callback just stores the
    // switches.
    if (onShellMenusApplied)
        onShellMenusApplied();
    m_bTaken = true;
    done(IDOK);
}

void ShellMenu::OnHelp()
{
    OpenOnlineHelp(QStringLiteral("ShellConfig.htm"));
}
