/*
 * Builds pop-up menus on QMenu whose items are measured and painted here. CMenuXP keeps an entry
 * for each appended item that ties a QAction, which holds the enabled and checked state, to a
 * CMenuXPItem with the text, icon and size, and to a sub-menu if there is one. MenuXPStyle, set on
 * the QMenu, finds the entry Qt wants measured or painted and calls back into CMenuXP.
 * CreatePopupMenu has to succeed before anything is appended, for a sub-menu too. TrackPopupMenu
 * runs the menu and turns the chosen action into an item id.
 */
#include "Common/ui/MenuXP.h"

#include "platform/DialogHook.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QProxyStyle>
#include <QtWidgets/QStyleOption>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// ---- Key texts -----------------------------------------------------------------------------

QString CBCGKeyHelper::KeyName(unsigned short vk)
{
    // Digits and capital letters have virtual-key codes equal to their character codes, so 0x41 is
    // "A" as it stands.
    if ((vk >= 0x30 && vk <= 0x39) || (vk >= 0x41 && vk <= 0x5A))
        return QString(QChar(vk));
    if (vk >= 0x60 && vk <= 0x69)
        return QStringLiteral("Num %1").arg(vk - 0x60);
    // 0x70 gives "F1"; 0x87 gives 0x87 - 0x70 + 1 = 24, thus "F24".
    if (vk >= 0x70 && vk <= 0x87)
        return QStringLiteral("F%1").arg(vk - 0x70 + 1);
    switch (vk) {
    case 0x08: return QStringLiteral("Backspace");
    case 0x09: return QStringLiteral("Tab");
    case 0x0D: return QStringLiteral("Enter");
    case 0x13: return QStringLiteral("Pause");
    case 0x1B: return QStringLiteral("Esc");
    case 0x20: return QStringLiteral("Space");
    case 0x21: return QStringLiteral("PgUp");
    case 0x22: return QStringLiteral("PgDn");
    case 0x23: return QStringLiteral("End");
    case 0x24: return QStringLiteral("Home");
    case 0x25: return QStringLiteral("Left");
    case 0x26: return QStringLiteral("Up");
    case 0x27: return QStringLiteral("Right");
    case 0x28: return QStringLiteral("Down");
    case 0x2D: return QStringLiteral("Ins");
    case 0x2E: return QStringLiteral("Del");
    case 0x6A: return QStringLiteral("Num *");
    case 0x6B: return QStringLiteral("Num +");
    case 0x6D: return QStringLiteral("Num -");
    case 0x6E: return QStringLiteral("Num Del");
    case 0x6F: return QStringLiteral("Num /");
    default: return {};
    }
}

// The text is cleared first and the modifiers are added only once the key has a name, so a null
// accelerator or an unnamed key gives an empty string and not a bare "Ctrl+".
void CBCGKeyHelper::Format(QString& text) const
{
    text.clear();
    if (!m_pAccel)
        return;
    // Without FVIRTKEY the key is a character code, shown as a capital: "a" becomes "A". A code of
    // 0 gives no text.
    const QString key = (m_pAccel->fVirt & FVIRTKEY) ? KeyName(m_pAccel->key)
                        : m_pAccel->key         ? QString(QChar(m_pAccel->key)).toUpper()
                                                : QString();
    if (key.isEmpty())
        return;
    // The modifiers come in a fixed order: FCONTROL and FSHIFT with key 0x53 give "Ctrl+Shift+S".
    if (m_pAccel->fVirt & FCONTROL)
        text += QStringLiteral("Ctrl+");
    if (m_pAccel->fVirt & FSHIFT)
        text += QStringLiteral("Shift+");
    if (m_pAccel->fVirt & FALT)
        text += QStringLiteral("Alt+");
    text += key;
}

// ---- Items ---------------------------------------------------------------------------------

CMenuXPText::CMenuXPText(quint32 id, const QString& text, const QIcon& icon)
{
    m_dwID = id;
    m_strText = text;
    m_hIcon = icon;
}

CMenuXPSeparator::CMenuXPSeparator()
{
    m_bSeparator = true;
    // Not a command id: the lookups by id skip separators before they compare.
    m_dwID = 0;
    m_nSize = 16;
}

// Tells an item by the marker stored in it, with null giving false. Appending, measuring and
// deleting all pass through this test.
bool IsMenuXPItem(const CMenuXPItem* item)
{
    return item && item->m_dwMagicNum == kMenuXPMarker;
}

MenuItemTextParts SplitMenuItemText(const QString& text)
{
    // "Open\tCtrl+O" gives "Open" and "Ctrl+O". Only the first tab splits, so later ones stay in
    // the key text, and a text that begins with a tab gives two empty parts.
    const qsizetype tab = text.indexOf(u'\t');
    if (tab < 0)
        return {text, {}};
    if (tab == 0)
        return {};
    return {text.left(tab), text.mid(tab + 1)};
}

// ---- The style that draws the menu through its CMenuXP -------------------------------------

class MenuXPStyle : public QProxyStyle {
public:
    explicit MenuXPStyle(const CMenuXP* owner) : m_owner(owner) {}

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        switch (element) {
        case CE_MenuItem:
            if (drawItem(option, painter, widget))
                return;
            break;
        case CE_MenuEmptyArea:
        case CE_MenuHMargin:
        case CE_MenuVMargin:
            // Filled in the owner's colour, the same one the unselected items are painted on, so
            // that the margins do not stand out from them.
            painter->fillRect(option->rect, m_owner->BackgroundColor());
            return;
        default:
            break;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element == PE_PanelMenu || element == PE_FrameMenu) {
            if (element == PE_PanelMenu)
                painter->fillRect(option->rect, m_owner->BackgroundColor());
            const QPalette palette = QApplication::palette();
            painter->save();
            painter->setPen(palette.color(QPalette::Dark));
            painter->setBrush(Qt::NoBrush);
            // An outline one pixel wide reaches one pixel beyond the rectangle at the right and
            // bottom; for a width of 100 the adjustment puts the right line on column 99, inside
            // the menu.
            painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
            painter->restore();
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        if (type == CT_MenuItem) {
            QSize measured;
            // The size proposed by QMenu is dropped for a measured item and serves only when the
            // base style takes over.
            if (measureItem(option, widget, measured))
                return measured;
        }
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        switch (metric) {
        // Room for the one-pixel frame that drawPrimitive draws.
        case PM_MenuPanelWidth: return 1;
        case PM_MenuHMargin: return 0;
        case PM_MenuVMargin: return 1;
        default: return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        // Disabled items take the selection bar as the mouse passes, as they do on the system
        // whose look these menus keep.
        if (hint == SH_Menu_AllowActiveAndDisabled)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    // Items not appended through CMenuXP fall back to the base style.
    bool drawItem(const QStyleOption* option, QPainter* painter, const QWidget* widget) const
    {
        const auto* menu = qobject_cast<const QMenu*>(widget);
        if (!menu)
            return false;
        // The option does not name its action, so the action is found by the middle of the
        // rectangle being painted.
        const CMenuXP::Entry* entry = m_owner->FindEntry(menu->actionAt(option->rect.center()));
        if (!entry)
            return false;
        // StateOf knows the grayed, checked and default states; which item is selected is known
        // only from the option.
        unsigned state = m_owner->StateOf(*entry);
        if (option->state & State_Selected)
            state |= ODS_SELECTED;
        m_owner->DrawItem(*painter, option->rect, entry->item, state);
        if (entry->action->menu()) {
            // The sub-menu arrow is the system's part of a sub-menu item, drawn over the item.
            QStyleOption arrow(*option);
            // The arrow gets a cell m_nSize wide at the right edge, which DrawItem keeps free of
            // text: with right() at 199 and a size of 16 it covers columns 184 to 199.
            const int side = entry->item->m_nSize;
            arrow.rect = QRect(option->rect.right() - side + 1, option->rect.top(), side, option->rect.height());
            // Grayed goes before selected, as in the item's text.
            arrow.palette.setColor(QPalette::ButtonText, (state & ODS_GRAYED) ? m_owner->DisabledTextColor()
                                                         : (state & ODS_SELECTED) ? m_owner->SelectedTextColor()
                                                                                  : m_owner->TextColor());
            // Set for a grayed item too, so that the base style does not add its own disabled look
            // to the colour chosen above.
            arrow.state |= State_Enabled;
            QProxyStyle::drawPrimitive(PE_IndicatorArrowRight, &arrow, painter, widget);
        }
        return true;
    }

    // The option names its item only by text and kind: every item of this menu with that text
    // is measured and the largest size taken, which leaves the menu's column width (the widest
    // item) exactly as it would be.
    bool measureItem(const QStyleOption* option, const QWidget* widget, QSize& size) const
    {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (!item || !qobject_cast<const QMenu*>(widget))
            return false;
        const bool separator = item->menuItemType == QStyleOptionMenuItem::Separator;
        bool found = false;
        for (const CMenuXP::Entry& entry : m_owner->m_entries) {
            // Separators match by kind alone. For other items the comparison works because Append
            // gives the action just the label and no shortcut, so that QMenu passes on the same
            // text.
            if (entry.item->m_bSeparator != separator || (!separator && entry.action->text() != item->text))
                continue;
            QSize one;
            if (!m_owner->MeasureItem(entry.item, one))
                continue;
            // Width and height grow separately: 120 x 20 and 90 x 24 give 120 x 24.
            size = found ? size.expandedTo(one) : one;
            found = true;
        }
        // A QMenu hides an item of no width; the separator's width of 0 only means "any".
        if (found)
            size.setWidth(std::max(size.width(), 1));
        return found;
    }

    // The owner creates this style and deletes it in its destructor, so the pointer holds for the
    // style's whole life.
    const CMenuXP* m_owner;
};

// ---- The menu ------------------------------------------------------------------------------

CMenuXP::CMenuXP()
{
    // These colours and the font are read once, here; a later change of the application's palette
    // reaches only the frame and the edges, whose colours are looked up at each drawing.
    const QPalette palette = QApplication::palette("QMenu");
    m_font = QApplication::font("QMenu");
    m_clrBackground = palette.color(QPalette::Active, QPalette::Window);
    m_clrSelected = palette.color(QPalette::Active, QPalette::Highlight);
    m_clrText = palette.color(QPalette::Active, QPalette::WindowText);
    m_clrSelectedText = palette.color(QPalette::Active, QPalette::HighlightedText);
    m_clrDisabledText = palette.color(QPalette::Disabled, QPalette::WindowText);
}

// The items go first, then the sub-menus, each of which deletes its own items and menu in turn.
// The style goes last, because a QMenu does not own the style set on it and refers to it until it
// is gone itself.
CMenuXP::~CMenuXP()
{
    DeleteItems();
    qDeleteAll(m_subMenus);
    m_subMenus.clear();
    delete m_pMenu.data();
    delete m_pStyle;
}

bool CMenuXP::CreatePopupMenu(QWidget* parent)
{
    // A second call while the menu exists changes nothing and returns false.
    if (m_pMenu)
        return false;
    m_pMenu = new QMenu(parent);
    // Made once and kept, so it serves again should the menu have to be created anew.
    if (!m_pStyle)
        m_pStyle = new MenuXPStyle(this);
    m_pMenu->setStyle(m_pStyle);
    m_pMenu->setFont(m_font);
    return true;
}

// Adds the accelerator's key text to the item behind a tab, the form SplitMenuItemText takes apart
// again: "Save" with Ctrl+S becomes "Save\tCtrl+S". After true the item belongs to the menu, and
// DeleteItems deletes it; after false it is still the caller's.
bool CMenuXP::AppendItem(unsigned flags, CMenuXPItem* item, const ACCEL* accel)
{
    if (!m_pMenu || !IsMenuXPItem(item))
        return false;
    if (accel) {
        QString keyText;
        CBCGKeyHelper(accel).Format(keyText);
        if (!keyText.isEmpty())
            item->m_strText += u'\t' + keyText;
    }
    return Append(flags, item, nullptr);
}

bool CMenuXP::AppendSeparator()
{
    if (!m_pMenu)
        return false;
    return Append(MF_SEPARATOR | MF_OWNERDRAW, new CMenuXPSeparator, nullptr);
}

// Takes over both the item and the sub-menu. The destructor deletes the sub-menu, so it must come
// from new and be appended to one menu only. After false both remain the caller's.
bool CMenuXP::AppendPopup(unsigned flags, CMenuXP* subMenu, CMenuXPItem* item)
{
    if (!m_pMenu || !subMenu || subMenu == this || !subMenu->GetMenu() || !IsMenuXPItem(item))
        return false;
    return Append(flags | MF_POPUP, item, subMenu);
}

// The common end of the append functions, which have checked the menu and the item beforehand. The
// kind of item follows from subMenu and m_bSeparator; MF_SEPARATOR, MF_POPUP and MF_OWNERDRAW are
// not looked at here.
bool CMenuXP::Append(unsigned flags, CMenuXPItem* item, CMenuXP* subMenu)
{
    QAction* action = nullptr;
    if (subMenu)
        action = m_pMenu->addMenu(subMenu->GetMenu());
    else if (item->m_bSeparator)
        action = m_pMenu->addSeparator();
    else
        action = m_pMenu->addAction(QString());
    if (!item->m_bSeparator) {
        // The action gets the label alone; the key text stays in the item, from which DrawLabel
        // paints it.
        action->setText(SplitMenuItemText(item->m_strText).label);
        action->setIcon(item->m_hIcon);
        action->setData(item->m_dwID);
    }
    action->setEnabled(!(flags & (MF_GRAYED | MF_DISABLED)));
    if (flags & MF_CHECKED) {
        // The check counts only on an action that is checkable.
        action->setCheckable(true);
        action->setChecked(true);
    }
    // A QMenu has one default action, so a later item with MF_DEFAULT replaces an earlier one.
    if (flags & MF_DEFAULT)
        m_pMenu->setDefaultAction(action);
    m_entries.append({action, item, subMenu});
    if (subMenu)
        m_subMenus.append(subMenu);
    return true;
}

// Looks at this menu's own commands and not into sub-menus; of several with the same id the first
// becomes the default. False leaves the present default as it is.
bool CMenuXP::SetDefaultItem(quint32 id)
{
    if (!m_pMenu)
        return false;
    for (const Entry& entry : std::as_const(m_entries)) {
        if (!entry.item->m_bSeparator && !entry.subMenu && entry.item->m_dwID == id) {
            m_pMenu->setDefaultAction(entry.action);
            return true;
        }
    }
    return false;
}

int CMenuXP::GetMenuItemCount() const
{
    // Separators and sub-menu items count as well; -1 tells a missing menu from an empty one,
    // which gives 0.
    return m_pMenu ? int(m_pMenu->actions().size()) : -1;
}

CMenuXPItem* CMenuXP::GetItemData(int position) const
{
    if (!m_pMenu || position < 0 || position >= m_pMenu->actions().size())
        return nullptr;
    // The position refers to the actions of the QMenu, and the entry is then found by its action,
    // so an action that was not appended through this class gives null.
    const Entry* entry = FindEntry(m_pMenu->actions().at(position));
    return entry ? entry->item : nullptr;
}

// The result points into m_entries and holds only until that list changes.
const CMenuXP::Entry* CMenuXP::FindEntry(const QAction* action) const
{
    if (!m_pMenu || !action)
        return nullptr;
    for (const Entry& entry : m_entries)
        if (entry.action == action)
            return &entry;
    return nullptr;
}

// Searches this menu's own entries before it descends into the sub-menus, so with duplicate ids
// the outer command wins. owner receives the menu that holds the entry, which StateOf needs, and
// is left alone when nothing is found.
const CMenuXP::Entry* CMenuXP::FindCommand(quint32 id, const CMenuXP** owner) const
{
    if (!m_pMenu)
        return nullptr;
    for (const Entry& entry : m_entries) {
        if (!entry.item->m_bSeparator && !entry.subMenu && entry.item->m_dwID == id) {
            if (owner)
                *owner = this;
            return &entry;
        }
    }
    for (const CMenuXP* sub : m_subMenus)
        if (const Entry* entry = sub->FindCommand(id, owner))
            return entry;
    return nullptr;
}

// Reads the action afresh each time, so a change made to it after appending shows at once. The
// entry must be one of this menu's, since the default action is a property of the QMenu.
unsigned CMenuXP::StateOf(const Entry& entry) const
{
    unsigned state = 0;
    if (!entry.action->isEnabled())
        state |= ODS_GRAYED;
    if (entry.action->isChecked())
        state |= ODS_CHECKED;
    if (m_pMenu && m_pMenu->defaultAction() == entry.action)
        state |= ODS_DEFAULT;
    return state;
}

unsigned CMenuXP::GetMenuState(quint32 id) const
{
    const CMenuXP* owner = nullptr;
    const Entry* entry = FindCommand(id, &owner);
    // 0 is the valid state of a plain enabled command, so an unknown id gets all bits set instead.
    if (!entry)
        return 0xFFFFFFFFu;
    const unsigned state = owner->StateOf(*entry);
    return ((state & ODS_GRAYED) ? MF_GRAYED : 0) | ((state & ODS_CHECKED) ? MF_CHECKED : 0)
           | ((state & ODS_DEFAULT) ? MF_DEFAULT : 0);
}

void CMenuXP::CollectTexts(QStringList& texts) const
{
    if (!m_pMenu)
        return;
    for (const Entry& entry : m_entries) {
        if (entry.item->m_bSeparator)
            continue;
        texts.append(entry.item->m_strText);
        // A sub-menu's texts follow directly after its own item, before the next item of this
        // menu.
        if (entry.subMenu)
            entry.subMenu->CollectTexts(texts);
    }
}

// Returns the id of the chosen command, or 0 when nothing was chosen, so commands need ids other
// than 0. The dialog answer hook is asked first, and only without an answer does the menu open, at
// the screen position x, y.
int CMenuXP::TrackPopupMenu(unsigned flags, int x, int y, QWidget* owner)
{
    Q_UNUSED(flags);
    Q_UNUSED(owner);
    if (!m_pMenu)
        return 0;
    QStringList texts;
    CollectTexts(texts);
    plat::DialogRequest request;
    request.kind = QStringLiteral("CMenuXP");
    request.text = texts.join(u'\n');
    request.buttons = texts;
    if (const std::optional<int> answer = plat::askDialogAnswerHook(request)) {
        const CMenuXP* menu = nullptr;
        const Entry* entry = FindCommand(quint32(*answer), &menu);
        // The hook's answer is taken as a command id. An unknown or grayed one gives 0, since the
        // user could not have chosen it either. FindCommand has set menu whenever entry is not
        // null.
        return entry && !(menu->StateOf(*entry) & ODS_GRAYED) ? *answer : 0;
    }
    // With this variable set an unanswered menu ends the program with its texts on stderr, where
    // exec would wait for a user.
    if (qEnvironmentVariableIsSet("ZANDREL_TESTING")) {
        std::fprintf(stderr, "Unanswered pop-up menu under test: %s\n", qPrintable(request.text));
        std::abort();
    }
    QAction* chosen = m_pMenu->exec(QPoint(x, y));
    // The chosen action may lie in a sub-menu, hence the search of the whole tree. exec returns
    // null when the menu is closed without a choice, which finds no entry and so gives 0.
    const Entry* entry = FindEntryInTree(chosen);
    return entry && !entry->subMenu && !entry->item->m_bSeparator ? int(entry->item->m_dwID) : 0;
}

const CMenuXP::Entry* CMenuXP::FindEntryInTree(const QAction* action) const
{
    if (const Entry* entry = FindEntry(action))
        return entry;
    for (const CMenuXP* sub : m_subMenus)
        if (const Entry* entry = sub->FindEntryInTree(action))
            return entry;
    return nullptr;
}

// The actions stay in the QMenu; without entries they are drawn by the base style.
void CMenuXP::DeleteItems()
{
    for (const Entry& entry : std::as_const(m_entries))
        if (IsMenuXPItem(entry.item))
            delete entry.item;
    m_entries.clear();
}

// ---- Measuring and drawing -----------------------------------------------------------------

bool CMenuXP::MeasureItem(const CMenuXPItem* item, QSize& size) const
{
    if (!IsMenuXPItem(item))
        return false;
    if (item->m_bSeparator) {
        // Half the height of a check indicator, so 16 gives 8. measureItem raises the width of 0
        // to 1.
        size = QSize(0, QApplication::style()->pixelMetric(QStyle::PM_IndicatorHeight) / 2);
        return true;
    }
    // Measured bold, so that the default item, drawn bold, always fits; the tab between label
    // and key text counts as a blank.
    QFont bold(m_font);
    bold.setWeight(QFont::Bold);
    const QFontMetrics metrics(bold);
    QString whole = item->m_strText;
    whole.replace(u'\t', u' ');
    // With TextShowMnemonic the "&" of "&Open" takes no width. For m_nSize 16 and a text of 60 x
    // 15 the size below is 2 * 16 + 60 + 12 = 104 by max(20, 15) = 20.
    const QSize text = metrics.size(Qt::TextSingleLine | Qt::TextShowMnemonic, whole);
    // The system whose menus these copy adds a check-mark width to every owner-drawn item and
    // the measure takes it off again; a QMenu adds none, so nothing is taken off here.
    size = QSize(2 * item->m_nSize + text.width() + 12, std::max(item->m_nSize + 4, text.height()));
    return true;
}

namespace {

// One-pixel border: top and left in one colour, bottom and right in the other.
void drawEdge(QPainter& dc, const QRect& rect, const QColor& topLeft, const QColor& bottomRight)
{
    // right() and bottom() are the last column and row inside the rectangle, so the border lies
    // within it. The second colour is drawn later and takes the top right and bottom left corners.
    const int l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
    dc.setPen(topLeft);
    dc.drawLine(l, t, r, t);
    dc.drawLine(l, t, l, b);
    dc.setPen(bottomRight);
    dc.drawLine(l, b, r, b);
    dc.drawLine(r, t, r, b);
}

QColor buttonHighlight()
{
    return QApplication::palette().color(QPalette::Active, QPalette::Light);
}

QColor buttonShadow()
{
    return QApplication::palette().color(QPalette::Active, QPalette::Dark);
}

} // namespace

void CMenuXP::DrawItem(QPainter& dc, const QRect& rect, const CMenuXPItem* item, unsigned state) const
{
    if (!item)
        return;
    dc.save();
    dc.setRenderHint(QPainter::Antialiasing, false);
    // Edges as the rectangle's exclusive right and bottom.
    const int left = rect.left(), top = rect.top();
    // For a rectangle from 0 with a width of 100 this right is 100, where rect.right() would be
    // 99.
    const int right = rect.left() + rect.width(), bottom = rect.top() + rect.height();
    if (item->m_bSeparator) {
        DrawBackground(dc, rect, false, false);
        // A dark line with a light one below it looks like a groove: with top 0 and a height of 8
        // they lie on rows 4 and 5.
        const int y = top + (bottom - top) / 2;
        dc.setPen(buttonShadow());
        dc.drawLine(left, y, right - 1, y);
        dc.setPen(buttonHighlight());
        dc.drawLine(left, y + 1, right - 1, y + 1);
        dc.restore();
        return;
    }
    const bool selected = state & ODS_SELECTED;
    const bool disabled = state & ODS_GRAYED;
    const bool checked = state & ODS_CHECKED;
    const bool isDefault = state & ODS_DEFAULT;

    DrawBackground(dc, rect, selected, disabled);
    // The button is as wide as the item is high. At a height of 20 the inset of 2 on each side
    // leaves 16 x 16 for the icon, which is why MeasureItem adds 4 to m_nSize.
    const QRect square(left, top, bottom - top, bottom - top);
    const bool hasIcon = !item->m_hIcon.isNull();
    if (hasIcon || checked)
        DrawButton(dc, square, selected, disabled, checked);
    // The icon takes the place of the check mark, so a checked item with an icon shows its check
    // only by the button.
    if (hasIcon)
        DrawIcon(dc, square.adjusted(2, 2, -2, -2), item->m_hIcon, selected, disabled);
    else if (checked)
        DrawCheckMark(dc, square.adjusted(2, 2, -2, -2));
    const int textLeft = square.left() + square.width() + 2;
    // m_nSize is kept free on the right for the sub-menu arrow. In the 104 x 20 item measured for
    // a text of 60, the text starts at 22 and has 104 - 16 - 22 = 66 pixels.
    const QRect textRect(textLeft, top, std::max(0, right - item->m_nSize - textLeft), bottom - top);
    DrawItemText(dc, textRect, item->m_strText, selected, disabled, isDefault);
    dc.restore();
}

void CMenuXP::DrawBackground(QPainter& dc, const QRect& rect, bool selected, bool disabled) const
{
    Q_UNUSED(disabled);
    // A grayed item gets the selection bar like any other.
    dc.fillRect(rect, selected ? m_clrSelected : m_clrBackground);
}

void CMenuXP::DrawButton(QPainter& dc, const QRect& rect, bool selected, bool disabled, bool checked) const
{
    // On the selection bar the button keeps the menu's background and so stands out from the bar.
    dc.fillRect(rect, checked && !selected ? buttonHighlight() : m_clrBackground);
    if (disabled || !(selected || checked))
        return;
    // Dark above and light below looks pressed in, for a checked item; the reverse looks raised,
    // for a selected one.
    if (checked)
        drawEdge(dc, rect, buttonShadow(), buttonHighlight());
    else
        drawEdge(dc, rect, buttonHighlight(), buttonShadow());
}

void CMenuXP::DrawIcon(QPainter& dc, const QRect& rect, const QIcon& icon, bool selected, bool disabled) const
{
    Q_UNUSED(selected);
    if (disabled) {
        DrawEmbossedIcon(dc, icon, rect, buttonHighlight(), buttonShadow());
        return;
    }
    dc.drawPixmap(rect, icon.pixmap(rect.size()));
}

void CMenuXP::DrawCheckMark(QPainter& dc, const QRect& rect) const
{
    // The mark is 8 x 8 and centred: in a 16 x 16 rectangle it starts 4 pixels in.
    const int x0 = rect.left() + (rect.width() - 8) / 2;
    const int y0 = rect.top() + (rect.height() - 8) / 2;
    dc.setPen(QPen(Qt::black, 1));
    // The same three-point stroke, drawn three times one pixel lower each time, gives the mark its
    // thickness and fills rows y0 to y0 + 7.
    for (int i = 0; i < 3; ++i) {
        const QPoint points[] = {{x0, y0 + 3 + i}, {x0 + 2, y0 + 5 + i}, {x0 + 7, y0 + i}};
        dc.drawPolyline(points, 3);
    }
}

void CMenuXP::DrawItemText(QPainter& dc, const QRect& rect, const QString& text, bool selected, bool disabled,
                           bool isDefault) const
{
    dc.save();
    QFont font(m_font);
    if (isDefault)
        font.setWeight(QFont::Bold);
    dc.setFont(font);
    dc.setBackgroundMode(Qt::TransparentMode);
    if (disabled) {
        // The copy one pixel right and down comes first, so that the text drawn over it looks
        // engraved. On the selection bar the copy is left out.
        if (!selected)
            DrawLabel(dc, rect.translated(1, 1), text, m_clrSelectedText);
        DrawLabel(dc, rect, text, m_clrDisabledText);
    } else {
        DrawLabel(dc, rect, text, selected ? m_clrSelectedText : m_clrText);
    }
    dc.restore();
}

void CMenuXP::DrawLabel(QPainter& dc, const QRect& rect, const QString& text, const QColor& color) const
{
    dc.setPen(color);
    const int flags = Qt::TextSingleLine | Qt::AlignVCenter | Qt::TextShowMnemonic;
    const MenuItemTextParts parts = SplitMenuItemText(text);
    // Label and key text share one rectangle, at its left and right ends, so the key texts of all
    // items line up at the right.
    dc.drawText(rect, flags | Qt::AlignLeft, parts.label);
    if (!parts.keyText.isEmpty())
        dc.drawText(rect, flags | Qt::AlignRight, parts.keyText);
}

// Draws the icon's outline twice, in the light colour and, one pixel up and left, in the shadow
// colour, so that it looks engraved whatever its own colours are.
void DrawEmbossedIcon(QPainter& dc, const QIcon& icon, const QRect& rect, const QColor& light, const QColor& shadow)
{
    if (icon.isNull() || rect.isEmpty())
        return;
    QImage ground(rect.size(), QImage::Format_RGB32);
    // On a white ground transparent pixels turn white and drop out of the shape together with the
    // icon's own white ones.
    ground.fill(Qt::white);
    {
        // The block ends the painter before the pixels of ground are read.
        QPainter painter(&ground);
        painter.drawPixmap(QRect(QPoint(0, 0), rect.size()), icon.pixmap(rect.size()));
    }
    QImage lightShape(rect.size(), QImage::Format_ARGB32);
    QImage shadowShape(rect.size(), QImage::Format_ARGB32);
    lightShape.fill(Qt::transparent);
    shadowShape.fill(Qt::transparent);
    for (int y = 0; y < ground.height(); ++y) {
        for (int x = 0; x < ground.width(); ++x) {
            // Only the colour bits are compared, and only pure white is left out; 0xFEFEFE already
            // belongs to the shape.
            if ((ground.pixel(x, y) & 0xFFFFFFu) == 0xFFFFFFu)
                continue;
            lightShape.setPixel(x, y, light.rgba());
            shadowShape.setPixel(x, y, shadow.rgba());
        }
    }
    // Light first: the shadow shape covers it except along the lower right edges.
    dc.drawImage(rect.topLeft() + QPoint(1, 1), lightShape);
    dc.drawImage(rect.topLeft(), shadowShape);
}
