/*
 * Runs a site manager dialog: a sorted list of stored FTP sites beside edit fields for the chosen
 * one. Data passes through three layers, the controls, the dialog's public values and the
 * CSiteList; UpdateData moves it between controls and values, OnSelchangeSiteList and
 * CopyValuesInto between values and a site. Rows are sorted by name, so each row carries the index
 * of its site, and a site is reached through that index. Commands that read the fields call
 * UpdateData(true) first and stop when it refuses. Code that changes the list blocks its signals,
 * so the selection handler runs for the user's choice or by a direct call.
 */
#include "mosquel/ftp/ui/CConnectDlg.h"

#include "Common/feedback/Messages.h"
#include "Common/log/ProgramLog.h"
#include "Common/registry/AppProfile.h"
#include "Common/system/Shortcuts.h"
#include "platform/ProcessHook.h"
#include "platform/ui/ModalDialog.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QProxyStyle>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <climits>
#include <optional>

namespace {

const QString kSettings = QStringLiteral("Settings");
const QString kLastSelectedSite = QStringLiteral("LastSelectedSite");
// Item data slot for the site's index in m_sites. The row cannot stand in for it, since rows
// follow name order.
constexpr int kIndexRole = Qt::UserRole;

// The hook is a function-local static, so it is constructed on first use, however early
// SetExtensionsDialog is called, and is shared by all dialogs.
plat::ProcessHook<std::function<void(QWidget*)>>& ExtensionsDialog()
{
    static plat::ProcessHook<std::function<void(QWidget*)>> hook;
    return hook;
}

// Compares the whole text with case ignored: "Anonymous" matches, while "anonymous1" or a trailing
// blank does not.
bool IsAnonymousLogin(const QString& login)
{
    return login.compare(QStringLiteral("anonymous"), Qt::CaseInsensitive) == 0;
}

/// An anonymous server asks for an e-mail address as the password; anything else typed there
/// may be a real password and is not shown.
bool LooksLikeEmailAddress(const QString& text)
{
    // An empty password has nothing to hide, so it counts as showable.
    if (text.isEmpty())
        return true;
    const qsizetype at = text.indexOf(u'@');
    // Exactly one "@" is required: in "a@b@c" the first is at 1 and the last at 3, so the text
    // stays hidden.
    if (at < 0 || at != text.lastIndexOf(u'@'))
        return false;
    for (QChar c : text) {
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

/// The list box of sites sorts as the system's sorted list box does: case ignored.
class SiteListItem : public QListWidgetItem {
public:
    using QListWidgetItem::QListWidgetItem;
    // QListWidget calls this when it sorts, so it alone decides the row order.
    bool operator<(const QListWidgetItem& other) const override
    {
        // Names that differ only in case compare equal here; the case-sensitive comparison then
        // settles the tie, putting "Site" before "site", so the order does not depend on which was
        // added first.
        const int order = text().compare(other.text(), Qt::CaseInsensitive);
        return order != 0 ? order < 0 : text() < other.text();
    }
};

/// Password edits mask with "*".
class StarPasswordStyle : public QProxyStyle {
public:
    // Only the mask character is replaced; every other hint goes on to the base style.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return u'*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

/// The integer of a number edit (the class library's conversion: optional sign, digits, blanks
/// around); nullopt when it holds none or it does not fit.
std::optional<int> ReadInteger(const QLineEdit* edit)
{
    bool ok = false;
    // Parsed as 64 bits so that a number too large for int is still read and then refused by the
    // range test: "3000000000" parses but exceeds INT_MAX. Base 10 is fixed, so "010" is 10.
    const qlonglong value = edit->text().trimmed().toLongLong(&ok, 10);
    if (!ok || value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return int(value);
}

QLineEdit* NumberEdit(QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    // Eleven characters are what the longest int needs, "-2147483648".
    edit->setMaxLength(11);
    return edit;
}

} // namespace

// ---------------------------------------------------------------------------------------------

CInfobarCtrl::CInfobarCtrl(QWidget* parent)
    : QWidget(parent)
    , m_font(QStringLiteral("Arial"))
{
    m_font.setPixelSize(16);
    m_font.setWeight(QFont::Bold);
    // The bar grows in width only; its height stays at what sizeHint gives.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize CInfobarCtrl::sizeHint() const
{
    return {200, QFontMetrics(m_font).height() + 8};
}

// Keeps the full text; shortening is left to paintEvent, so a bar that is widened later shows more
// of it again.
void CInfobarCtrl::SetText(const QString& text)
{
    m_strText = text;
    const int width = QFontMetrics(m_font).horizontalAdvance(text);
    // The corner points are inclusive, so the right edge is width + 23. paintEvent takes only that
    // edge from here and uses the bar's current height, which may have changed since.
    m_rcText = QRect(QPoint(1, 1), QPoint(width + 23, height() - 1));
    update();
}

void CInfobarCtrl::paintEvent(QPaintEvent*)
{
    // The buffer is sized in device pixels but drawn on in logical ones: at ratio 2 a bar of 300 x
    // 24 gets a buffer of 600 x 48, and the coordinates below still run to 300 x 24.
    QPixmap buffer(size() * devicePixelRatioF());
    buffer.setDevicePixelRatio(devicePixelRatioF());
    buffer.fill(palette().color(QPalette::Dark));
    {
        // The inner scope ends this painter before the buffer is drawn to the widget; a pixmap
        // should not be the source while a painter is still active on it.
        QPainter painter(&buffer);
        painter.setFont(m_font);
        painter.setPen(Qt::white);
        // The right edge is capped at the bar's own. For a text 100 pixels wide in a wide bar the
        // box runs from 1 to 123, and the margins below cut it to 6 to 106, which is 101 pixels,
        // so the text fits unshortened.
        QRect box(QPoint(1, 1), QPoint(qMin(m_rcText.right(), width() - 1), height() - 1));
        box.adjust(5, 0, -(5 + 12), 0);
        // A bar narrower than its margins shows just the background.
        if (box.width() > 0) {
            const QString shown = QFontMetrics(m_font).elidedText(m_strText, Qt::ElideMiddle, box.width());
            painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        }
    }
    QPainter(this).drawPixmap(0, 0, buffer);
}

// ---------------------------------------------------------------------------------------------

void CConnectDlg::SetExtensionsDialog(std::function<void(QWidget* parent)> open)
{
    // Set this before a dialog is built: OnInitDialog, run by the constructor, decides then
    // whether the button is enabled.
    ExtensionsDialog().set(std::move(open));
}

// localFolder is only the starting value; selecting a stored site replaces it with that site's
// folder.
CConnectDlg::CConnectDlg(const QString& localFolder, QWidget* parent, const QString& sitesPath)
    : QDialog(parent)
    , m_strLocalFolder(localFolder)
    , m_sites(sitesPath)
{
    setWindowTitle(QStringLiteral("FTP - Site Manager"));
    setObjectName(QStringLiteral("CConnectDlg"));

    // No tab order is set, so Tab follows the order in which the controls are created here, not
    // their place in the layouts.
    m_pInfoBar = new CInfobarCtrl(this);
    m_pSiteList = new QListWidget(this);
    // A new entry lands at its sorted place, so code that adds one has to ask for its row
    // afterwards.
    m_pSiteList->setSortingEnabled(true);
    m_pSiteList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pSiteList->setMinimumWidth(150);
    m_pHost = new QLineEdit(this);
    m_pAnonymous = new QCheckBox(QStringLiteral("Anonymo&us"), this);
    m_pRetries = NumberEdit(this);
    m_pLogin = new QLineEdit(this);
    m_pProfileName = new QLineEdit(this);
    m_pPassword = new QLineEdit(this);
    // setStyle does not take ownership, so the style is made a child of the edit and is deleted
    // with it.
    auto* passwordStyle = new StarPasswordStyle;
    passwordStyle->setParent(m_pPassword);
    m_pPassword->setStyle(passwordStyle);
    m_pPassword->setEchoMode(QLineEdit::Password);
    m_pPort = NumberEdit(this);
    m_pInitialPath = new QLineEdit(this);
    m_pRetryDelay = NumberEdit(this);
    m_pPassive = new QCheckBox(QStringLiteral("Use PASV &Mode"), this);
    m_pCacheSize = NumberEdit(this);
    m_pExtensions = new QPushButton(QStringLiteral("Add &Extensions"), this);
    m_pAdd = new QPushButton(QStringLiteral("&Add"), this);
    m_pSave = new QPushButton(QStringLiteral("Sa&ve"), this);
    m_pRemove = new QPushButton(QStringLiteral("&Remove"), this);
    m_pConnect = new QPushButton(QStringLiteral("&Connect"), this);
    m_pCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_pHelp = new QPushButton(QStringLiteral("Help"), this);
    m_pConnect->setDefault(true);
    // Push buttons in a QDialog are auto-default and take the Enter key while they have the focus.
    // With that off for these, Enter still means Connect.
    m_pAdd->setAutoDefault(false);
    m_pSave->setAutoDefault(false);
    m_pRemove->setAutoDefault(false);
    m_pExtensions->setAutoDefault(false);
    m_pHelp->setAutoDefault(false);

    auto label = [this](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        // The buddy receives the focus when the label's "&" shortcut is pressed.
        l->setBuddy(buddy);
        return l;
    };

    auto* fields = new QGridLayout;
    // The last widget of each grid line advances the counter with row++. A widget appended to a
    // line has to take over that increment, or the next line is laid over this one.
    int row = 0;
    fields->addWidget(label(QStringLiteral("Profile &Name:"), m_pProfileName), row, 0);
    fields->addWidget(m_pProfileName, row++, 1, 1, 3);
    fields->addWidget(label(QStringLiteral("&Host Address:"), m_pHost), row, 0);
    fields->addWidget(m_pHost, row++, 1, 1, 3);
    fields->addWidget(label(QStringLiteral("&Login:"), m_pLogin), row, 0);
    fields->addWidget(m_pLogin, row, 1, 1, 2);
    fields->addWidget(m_pAnonymous, row++, 3);
    fields->addWidget(label(QStringLiteral("&Password:"), m_pPassword), row, 0);
    fields->addWidget(m_pPassword, row++, 1, 1, 3);
    fields->addWidget(label(QStringLiteral("P&ort:"), m_pPort), row, 0);
    fields->addWidget(m_pPort, row, 1);
    fields->addWidget(label(QStringLiteral("Re&tries:"), m_pRetries), row, 2);
    fields->addWidget(m_pRetries, row++, 3);
    fields->addWidget(label(QStringLiteral("&Initial Path:"), m_pInitialPath), row, 0);
    fields->addWidget(m_pInitialPath, row++, 1, 1, 3);
    fields->addWidget(label(QStringLiteral("Retry Dela&y:"), m_pRetryDelay), row, 0);
    auto* delayRow = new QHBoxLayout;
    delayRow->addWidget(m_pRetryDelay);
    delayRow->addWidget(new QLabel(QStringLiteral("second"), this));
    fields->addLayout(delayRow, row, 1);
    fields->addWidget(m_pPassive, row++, 2, 1, 2);

    auto* cacheBox = new QGroupBox(QStringLiteral("Cache options during connection"), this);
    auto* cacheLayout = new QGridLayout(cacheBox);
    auto note = [this](const QString& text) {
        auto* l = new QLabel(text, this);
        l->setWordWrap(true);
        return l;
    };
    cacheLayout->addWidget(note(QStringLiteral("During Connection, all Web text files, e.g. HTML, etc. will be "
                                               "downloaded to the internal temporary cache location.")),
                           0, 0, 1, 3);
    cacheLayout->addWidget(note(QStringLiteral("To add more text file extensions (for all sessions):")), 1, 0, 1, 2);
    cacheLayout->addWidget(m_pExtensions, 1, 2);
    cacheLayout->addWidget(note(QStringLiteral("Non-Web text files, e.g. Image files, binary files are also "
                                               "downloaded if the filesizes are smaller than Max Filesize below: "
                                               "(for current session only)")),
                           2, 0, 1, 3);
    cacheLayout->addWidget(
        label(QStringLiteral("Ma&x Filesize to download:\n(Must be between 1 to 10,000 KB)"), m_pCacheSize), 3, 0);
    cacheLayout->addWidget(m_pCacheSize, 3, 1);
    cacheLayout->addWidget(new QLabel(QStringLiteral("KBytes"), this), 3, 2);

    auto* siteButtons = new QHBoxLayout;
    siteButtons->addWidget(m_pAdd);
    siteButtons->addWidget(m_pSave);
    siteButtons->addWidget(m_pRemove);
    auto* left = new QVBoxLayout;
    left->addWidget(m_pSiteList, 1);
    left->addLayout(siteButtons);

    auto* right = new QVBoxLayout;
    right->addWidget(m_pInfoBar);
    right->addLayout(fields);
    right->addWidget(cacheBox);

    auto* top = new QHBoxLayout;
    top->addLayout(left);
    top->addLayout(right, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_pConnect);
    buttons->addWidget(m_pCancel);
    buttons->addWidget(m_pHelp);

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(top, 1);
    outer->addLayout(buttons);

    connect(m_pSiteList, &QListWidget::itemSelectionChanged, this, [this] { OnSelchangeSiteList(); });
    connect(m_pSiteList, &QListWidget::itemDoubleClicked, this, [this] {
        // A double click does not pass through the button, so the button's state is asked here; an
        // entry without a host does not connect.
        if (m_pConnect->isEnabled())
            OnConnect();
    });
    // textEdited fires for typing but not for setText, so showing a stored site through
    // UpdateData(false) does not mark it as modified.
    for (QLineEdit* edit : {m_pHost, m_pRetries, m_pPort, m_pInitialPath, m_pRetryDelay, m_pPassword, m_pCacheSize})
        connect(edit, &QLineEdit::textEdited, this, [this] { SetModified(); });
    connect(m_pProfileName, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_pInfoBar->SetText(text);
        SetModified();
    });
    connect(m_pLogin, &QLineEdit::textEdited, this, [this](const QString& text) { OnLoginEdited(text); });
    // textChanged, unlike textEdited, also fires for setText, so Connect follows the host when a
    // site is loaded as well as when one is typed.
    connect(m_pHost, &QLineEdit::textChanged, this, [this] { UpdateCommands(); });
    // clicked is not emitted by setChecked, so loading a site triggers neither this handler nor
    // OnAnonymous.
    connect(m_pPassive, &QCheckBox::clicked, this, [this] { SetModified(); });
    connect(m_pAnonymous, &QCheckBox::clicked, this, [this] { OnAnonymous(); });
    connect(m_pAdd, &QPushButton::clicked, this, [this] { OnAddSite(); });
    connect(m_pSave, &QPushButton::clicked, this, [this] { OnSaveSite(); });
    connect(m_pRemove, &QPushButton::clicked, this, [this] { OnRemoveSite(); });
    connect(m_pConnect, &QPushButton::clicked, this, [this] { OnConnect(); });
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_pHelp, &QPushButton::clicked, this,
            [] { OpenOnlineHelp(QStringLiteral("Mosquel.htm"), QStringLiteral("_1.3_howToOpenFTP")); });
    // The hook is asked again at the click, so the function set at that moment is the one that
    // runs.
    connect(m_pExtensions, &QPushButton::clicked, this, [this] {
        if (auto open = ExtensionsDialog().get())
            open(this);
    });

    // Comes last because it fills the controls created above and may already show message boxes.
    OnInitDialog();
}

CConnectDlg::~CConnectDlg() = default;

// The sites were loaded by the constructor and are not read again here. OnConnect is passed as the
// OK action, so an OK given that way passes the same checks and storing as a press of Connect.
int CConnectDlg::DoModal()
{
    // The request carries no field of the dialog: the password must not reach a hook or a log.
    return plat::execOkDialog(*this, plat::okCancelRequest(QStringLiteral("CConnectDlg"), windowTitle(), 1146),
                              m_bTaken, [this] { return OnConnect(); });
}

void CConnectDlg::OnInitDialog()
{
    m_pExtensions->setEnabled(ExtensionsDialog().isSet());
    // A failed read does not end the start-up: the sites that did come in are listed below.
    if (!m_sites.SerializeSites(false)) {
        LogPrintf("CConnectDlg: %s", m_sites.errorText());
        AppMessageBox(m_sites.errorText() + QStringLiteral("\nSites that could be read are shown; saving the list "
                                                           "replaces the file."),
                      MB_OK | MB_ICONWARNING);
    }
    if (!m_sites.PasswordProblems().isEmpty()) {
        // A password that no longer opens is not silently empty: the user learns which and why.
        const QString text = m_sites.PasswordProblems().join(u'\n')
                           + QStringLiteral("\nEnter the password again and save the site.");
        LogPrintf("CConnectDlg: %s", text);
        AppMessageBox(text, MB_OK | MB_ICONWARNING);
    }
    // Held to the end of the method, so setCurrentRow below does not start the selection handler;
    // it is called directly instead and runs once.
    const QSignalBlocker blocker(m_pSiteList);
    const std::vector<CFtpSite>& sites = m_sites.sites();
    for (size_t i = 0; i < sites.size(); ++i)
        AddListEntry(sites[i].m_strProfileName, int(i));
    // Shows the initial values (3 retries, port 21, delay 10, 10 KB), which stay when no site gets
    // selected below.
    UpdateData(false);
    // The setting is a list row, not a site index. With no stored value the first row is taken; a
    // row beyond the present list selects nothing.
    const int last = GetProfileInt(kSettings, kLastSelectedSite, 0);
    if (last >= 0 && last < m_pSiteList->count()) {
        m_pSiteList->setCurrentRow(last);
        OnSelchangeSiteList();
    }
    // Needed for the case where no row was selected, as the selection handler has not run then.
    UpdateCommands();
}

// The list owns the returned item. Callers get its row from the item, since sorting decides where
// it lands. The blocker restores the earlier signal state, so the method can be called while
// signals are already blocked.
QListWidgetItem* CConnectDlg::AddListEntry(const QString& profileName, int index)
{
    // Sorting the new entry in moves the selection; that is no choice of the user.
    const QSignalBlocker blocker(m_pSiteList);
    auto* item = new SiteListItem(profileName);
    item->setData(kIndexRole, index);
    m_pSiteList->addItem(item);
    return item;
}

// Selects without loading the site into the fields; a caller that wants them filled calls
// OnSelchangeSiteList next, as OnRemoveSite does.
void CConnectDlg::SelectRow(int row)
{
    {
        const QSignalBlocker blocker(m_pSiteList);
        // Clearing first means that a row out of range, such as -1, leaves nothing selected.
        m_pSiteList->clearSelection();
        if (row >= 0 && row < m_pSiteList->count())
            m_pSiteList->setCurrentRow(row);
    }
    UpdateCommands();
}

// Asks for the selection rather than the current row, because clearSelection can leave a current
// row that is not selected.
int CConnectDlg::SelectedRow() const
{
    const QList<QListWidgetItem*> selected = m_pSiteList->selectedItems();
    return selected.isEmpty() ? -1 : m_pSiteList->row(selected.first());
}

// Translates the row into a site index: if "Zoo" has index 0 and "Alpha" index 1, "Alpha" is in
// row 0 and this returns 1.
int CConnectDlg::SelectedSite() const
{
    const int row = SelectedRow();
    return row < 0 ? -1 : m_pSiteList->item(row)->data(kIndexRole).toInt();
}

bool CConnectDlg::PasswordMasked() const
{
    return m_pPassword->echoMode() != QLineEdit::Normal;
}

void CConnectDlg::ShowPassword(bool plain)
{
    m_pPassword->setEchoMode(plain ? QLineEdit::Normal : QLineEdit::Password);
    m_pPassword->update();
}

// Reading works in two steps: the numbers are parsed and checked first, and the members are
// written only when all have passed. A refusal thus leaves the previous values complete.
bool CConnectDlg::UpdateData(bool saveAndValidate)
{
    struct NumberField {
        QLineEdit* edit;
        int* value;
    };
    // The port has to stay second, since the range check reads it as read[1]. A field added here
    // also needs a larger read array.
    const NumberField numbers[] = {{m_pRetries, &m_nRetries},
                                   {m_pPort, &m_nPort},
                                   {m_pRetryDelay, &m_nRetryDelay},
                                   {m_pCacheSize, &m_nCacheSize}};
    if (!saveAndValidate) {
        m_pHost->setText(m_strHost);
        m_pAnonymous->setChecked(m_bAnonymous);
        m_pLogin->setText(m_strLogin);
        m_pProfileName->setText(m_strProfileName);
        m_pPassword->setText(m_strPassword);
        m_pInitialPath->setText(m_strInitialPath);
        m_pPassive->setChecked(m_bPassive);
        for (const NumberField& field : numbers)
            field.edit->setText(QString::number(*field.value));
        return true;
    }

    int read[4];
    // Stops at the first field that fails, so the user gets one message at a time, with that field
    // selected for retyping.
    for (size_t i = 0; i < std::size(numbers); ++i) {
        const std::optional<int> value = ReadInteger(numbers[i].edit);
        if (!value) {
            AppMessageBox(QStringLiteral("Please enter an integer."), MB_OK | MB_ICONEXCLAMATION);
            numbers[i].edit->setFocus();
            numbers[i].edit->selectAll();
            return false;
        }
        read[i] = *value;
    }
    // A port is 16 bits; a larger number must not quietly become another port.
    if (read[1] < 1 || read[1] > 65535) {
        AppMessageBox(QStringLiteral("Please enter a port number between 1 and 65535."), MB_OK | MB_ICONEXCLAMATION);
        m_pPort->setFocus();
        m_pPort->selectAll();
        return false;
    }
    for (size_t i = 0; i < std::size(numbers); ++i)
        *numbers[i].value = read[i];
    // Texts are taken exactly as typed; blanks are not trimmed here.
    m_strHost = m_pHost->text();
    m_bAnonymous = m_pAnonymous->isChecked();
    m_strLogin = m_pLogin->text();
    m_strProfileName = m_pProfileName->text();
    m_strPassword = m_pPassword->text();
    m_strInitialPath = m_pInitialPath->text();
    m_bPassive = m_pPassive->isChecked();
    return true;
}

// Save needs both a change and a selected entry, Connect only a host. A site typed with nothing
// selected can therefore be added or connected to, but not saved.
void CConnectDlg::UpdateCommands()
{
    const bool selected = SelectedSite() >= 0;
    m_pSave->setEnabled(m_bModified && selected);
    m_pRemove->setEnabled(selected);
    m_pConnect->setEnabled(!m_pHost->text().isEmpty());
}

void CConnectDlg::SetModified()
{
    m_bModified = true;
    UpdateCommands();
}

// Loads the selected site into the values and then the controls, replacing whatever the fields
// held. Without a valid selection the fields stay as they are.
void CConnectDlg::OnSelchangeSiteList()
{
    const int index = SelectedSite();
    if (index < 0 || index >= int(m_sites.sites().size())) {
        UpdateCommands();
        return;
    }
    const CFtpSite& site = m_sites.sites()[size_t(index)];
    m_strHost = site.m_strHost;
    m_nRetries = site.m_nRetries;
    m_strLocalFolder = site.m_strLocalFolder;
    m_strLogin = site.m_strLogin;
    m_strProfileName = site.m_strProfileName;
    m_strPassword = site.m_strPassword;
    m_nPort = site.m_nPort;
    m_strInitialPath = site.m_strInitialPath;
    m_nRetryDelay = site.m_nRetryDelay;
    m_bPassive = site.m_bPassive != 0;
    // Stored in bytes and shown in whole KB: 10240 gives 10, and 1500 is cut to 1.
    m_nCacheSize = site.m_nCacheLimit / 1024;
    // The tick is derived from the login on every load.
    m_bAnonymous = IsAnonymousLogin(site.m_strLogin);
    // With login "Anonymous", the password "me@host" is shown and "secret" is masked; with login
    // "joe" both are masked.
    ShowPassword(m_bAnonymous && LooksLikeEmailAddress(site.m_strPassword));
    UpdateData(false);
    m_pInfoBar->SetText(m_strProfileName);
    // Saves the row that OnInitDialog selects at the next opening.
    WriteProfileInt(kSettings, kLastSelectedSite, SelectedRow());
    UpdateCommands();
}

// Runs for each keystroke. Any login other than "anonymous" masks the password and clears the
// tick; typing the full word leaves both as they are.
void CConnectDlg::OnLoginEdited(const QString& text)
{
    m_bModified = true;
    if (!IsAnonymousLogin(text)) {
        ShowPassword(false);
        // setChecked does not emit clicked, so OnAnonymous does not run and the typed login and
        // password are kept.
        m_pAnonymous->setChecked(false);
    }
    UpdateCommands();
}

void CConnectDlg::OnAnonymous()
{
    // clicked arrives after the box has changed, so this is the new state.
    const bool ticked = m_pAnonymous->isChecked();
    // The other fields are read first because UpdateData(false) below rewrites all controls;
    // without this, text typed since the last read would be lost. If a number is refused, the tick
    // is put back.
    if (!UpdateData(true)) {
        m_pAnonymous->setChecked(!ticked);
        return;
    }
    if (ticked) {
        m_strLogin = QStringLiteral("anonymous");
        m_strPassword = GetProfileString(kSettings, QStringLiteral("EmailAddress"));
        ShowPassword(LooksLikeEmailAddress(m_strPassword));
    } else {
        // Unticking brings back the stored login and password of the selected site. With no
        // selection, the ones just read from the fields remain.
        const int index = SelectedSite();
        if (index >= 0) {
            const CFtpSite& site = m_sites.sites()[size_t(index)];
            m_strLogin = site.m_strLogin;
            m_strPassword = site.m_strPassword;
        }
        ShowPassword(false);
    }
    UpdateData(false);
    UpdateCommands();
}

// Writes just the members listed here, so anything else in site keeps its value. Callers that
// update a stored site therefore pass a copy of it, not a blank one.
void CConnectDlg::CopyValuesInto(CFtpSite& site) const
{
    site.m_strHost = m_strHost;
    site.m_nRetries = m_nRetries;
    site.m_strLocalFolder = m_strLocalFolder;
    site.m_strLogin = m_strLogin;
    site.m_strProfileName = m_strProfileName;
    site.m_strPassword = m_strPassword;
    site.m_nPort = m_nPort;
    site.m_strInitialPath = m_strInitialPath;
    site.m_nRetryDelay = m_nRetryDelay;
    site.m_bPassive = m_bPassive ? 1 : 0;
    // Multiplied in 64 bits, then limited to the int range: 10 KB gives 10240, while 3000000 KB
    // would be 3072000000 and is held at INT_MAX.
    site.m_nCacheLimit = int(std::clamp<qint64>(qint64(m_nCacheSize) * 1024, INT_MIN, INT_MAX));
}

// Uses the values as UpdateData last read them, not what the controls hold now.
CFtpSite CConnectDlg::GetSite() const
{
    CFtpSite site;
    const int index = SelectedSite();
    if (index >= 0 && index < int(m_sites.sites().size()))
        site = m_sites.sites()[size_t(index)];
    CopyValuesInto(site);
    return site;
}

void CConnectDlg::ReportSaveFailure()
{
    LogPrintf("CConnectDlg: %s", m_sites.errorText());
    AppMessageBox(m_sites.errorText(), MB_OK | MB_ICONERROR);
}

void CConnectDlg::OnAddSite()
{
    if (!UpdateData(true))
        return;
    // An empty name gives no message; the focus moves to the field that needs filling.
    if (m_strProfileName.isEmpty()) {
        m_pProfileName->setFocus();
        return;
    }
    // For a name already in use only the name is cleared; the other fields stay, so the user just
    // has to type another name.
    if (m_sites.find(m_strProfileName) >= 0) {
        m_pProfileName->clear();
        m_strProfileName.clear();
        m_pInfoBar->SetText(QString());
        m_pProfileName->setFocus();
        return;
    }
    // Starts from a blank site, so nothing of the selected one comes along except what the fields
    // show.
    CFtpSite site;
    CopyValuesInto(site);
    int index = -1;
    const CSiteList::Edit result = m_sites.AddSite(site, &index);
    // The index is tested, not the result: a site can be in the list although writing it failed,
    // and then it still needs its entry.
    if (index < 0)
        return;
    QListWidgetItem* item = AddListEntry(m_strProfileName, index);
    // The fields already show this site, so selecting its row without loading it is enough.
    SelectRow(m_pSiteList->row(item));
    m_pInfoBar->SetText(m_strProfileName);
    WriteProfileInt(kSettings, kLastSelectedSite, SelectedRow());
    // After a failed save the modified flag is left alone, so Save stays available for another try
    // if there were edits.
    if (result == CSiteList::Edit::Done)
        m_bModified = false;
    else
        ReportSaveFailure();
    UpdateCommands();
}

void CConnectDlg::OnSaveSite()
{
    if (!UpdateData(true))
        return;
    if (m_strProfileName.isEmpty()) {
        m_pProfileName->setFocus();
        return;
    }
    const int index = SelectedSite();
    if (index < 0)
        return;
    // The profile name is the list's key: another site's name is refused as on Add.
    const int other = m_sites.find(m_strProfileName);
    // Finding the selected site itself is fine: that is a save under an unchanged name.
    if (other >= 0 && other != index) {
        m_pProfileName->clear();
        m_strProfileName.clear();
        m_pProfileName->setFocus();
        return;
    }
    CFtpSite site = m_sites.sites()[size_t(index)];
    CopyValuesInto(site);
    const CSiteList::Edit result = m_sites.SaveSite(index, site);
    // SaveFailed goes on as well, so that the entry shows the edited name; any other result leaves
    // the entry untouched.
    if (result != CSiteList::Edit::Done && result != CSiteList::Edit::SaveFailed)
        return;
    {
        const QSignalBlocker blocker(m_pSiteList);
        // takeItem hands the item to the caller, so it is deleted here. The entry is added again
        // below with the same site index, and sorting places the new name.
        delete m_pSiteList->takeItem(SelectedRow());
    }
    QListWidgetItem* item = AddListEntry(m_strProfileName, index);
    SelectRow(m_pSiteList->row(item));
    m_pInfoBar->SetText(m_strProfileName);
    if (result == CSiteList::Edit::Done)
        m_bModified = false;
    else
        ReportSaveFailure();
    UpdateCommands();
}

void CConnectDlg::OnRemoveSite()
{
    const int index = SelectedSite();
    if (index < 0)
        return;
    // The site goes first and its entry after, so a refused removal leaves both in place.
    const CSiteList::Edit result = m_sites.RemoveSite(index);
    if (result != CSiteList::Edit::Done && result != CSiteList::Edit::SaveFailed)
        return;
    {
        const QSignalBlocker blocker(m_pSiteList);
        delete m_pSiteList->takeItem(SelectedRow());
        // Indexes above the removed one move down by one: after removing site 1 of 0 to 3, the
        // entries that carried 2 and 3 carry 1 and 2. Without this they would point at the wrong
        // sites.
        for (int row = 0; row < m_pSiteList->count(); ++row) {
            QListWidgetItem* item = m_pSiteList->item(row);
            const int itemIndex = item->data(kIndexRole).toInt();
            if (itemIndex > index)
                item->setData(kIndexRole, itemIndex - 1);
        }
    }
    if (result == CSiteList::Edit::SaveFailed)
        ReportSaveFailure();
    // The first row is selected and loaded. When the list is now empty, the fields keep the
    // removed site's values, and UpdateCommands below turns off Save and Remove.
    if (m_pSiteList->count() > 0) {
        SelectRow(0);
        OnSelchangeSiteList();
    }
    UpdateCommands();
}

// Works on the values, so UpdateData(true) must have succeeded just before, as in OnConnect.
void CConnectDlg::StoreShownSite()
{
    // A site typed without a profile name is kept under its host.
    if (m_strProfileName.trimmed().isEmpty()) {
        m_strProfileName = m_strHost.trimmed();
        m_pProfileName->setText(m_strProfileName);
    }
    // The site is looked up by name, not by selection: with "A" selected and the name changed to
    // an unused "B", a new site "B" is added and "A" stays as stored.
    const int index = m_sites.find(m_strProfileName);
    CFtpSite site = index >= 0 ? m_sites.sites()[size_t(index)] : CFtpSite();
    CopyValuesInto(site);
    // Stays Done when the stored site already equals the fields; no save is attempted then.
    CSiteList::Edit result = CSiteList::Edit::Done;
    int stored = index;
    if (index < 0)
        result = m_sites.AddSite(site, &stored);
    else if (!(site == m_sites.sites()[size_t(index)]))
        result = m_sites.SaveSite(index, site);
    // No index means that the site was not added, so there is no entry to select.
    if (stored < 0) {
        if (result == CSiteList::Edit::SaveFailed)
            ReportSaveFailure();
        return;
    }
    // The stored site is the list's selection: the caller reads it (GetSite), the next opening
    // shows it.
    QListWidgetItem* entry = nullptr;
    for (int row = 0; row < m_pSiteList->count(); ++row) {
        if (m_pSiteList->item(row)->data(kIndexRole).toInt() == stored)
            entry = m_pSiteList->item(row);
    }
    // The lookup ignores case but this comparison does not: storing "home" over "Home" replaces
    // the entry so that it shows the new spelling.
    if (entry && entry->text() != m_strProfileName) {
        const QSignalBlocker blocker(m_pSiteList);
        delete m_pSiteList->takeItem(m_pSiteList->row(entry));
        entry = nullptr;
    }
    if (!entry)
        entry = AddListEntry(m_strProfileName, stored);
    SelectRow(m_pSiteList->row(entry));
    WriteProfileInt(kSettings, kLastSelectedSite, SelectedRow());
    if (result == CSiteList::Edit::Done)
        m_bModified = false;
    else
        ReportSaveFailure();
}

// Returns false without closing the dialog when there is no host or UpdateData refuses. The host
// is checked here too, since this can be reached without pressing the button.
bool CConnectDlg::OnConnect()
{
    if (m_pHost->text().isEmpty() || !UpdateData(true))
        return false;
    // Whatever was pressed before (Add with the fields still empty, edits without Save), the
    // site shown in the fields is the one the list keeps.
    StoreShownSite();
    // Set before accept(), which ends the modal run that DoModal started with this flag.
    m_bTaken = true;
    accept();
    return true;
}
