#pragma once
// CMenuXP: a pop-up menu whose items the program draws itself, so that every item can carry an
// icon (the SendTo targets, the sibling programs) and all menus keep one flat look: an icon or
// check square at the left, the label beside it, a key text flush right after a tab, disabled
// items embossed and the default item bold.
//
// The menu is a QMenu drawn through a style of this class: the style hands each item of the menu
// to CMenuXP::MeasureItem and CMenuXP::DrawItem, which a derived menu may override piece by
// piece (background, button square, icon, text, check mark, label).
//
// Ownership: item objects belong to the menu from the moment they are appended, sub-menus of
// this class from the moment they are inserted; items created but never appended stay with
// their creator. Deleting the menu deletes its items, its sub-menus and its QMenu.
//
// TrackPopupMenu asks the dialog answer hook (platform/DialogHook.h) first, with kind "CMenuXP",
// the item texts as text (one per line) and buttons; the answer is the command id to return.
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QIcon>

class QAction;
class QMenu;
class QPainter;
class QStyle;
class QWidget;

// Menu flags, numbered as the Windows menu functions number them.
inline constexpr unsigned MF_STRING = 0x0000;
inline constexpr unsigned MF_ENABLED = 0x0000;
inline constexpr unsigned MF_UNCHECKED = 0x0000;
inline constexpr unsigned MF_BYCOMMAND = 0x0000;
inline constexpr unsigned MF_GRAYED = 0x0001;
inline constexpr unsigned MF_DISABLED = 0x0002;
inline constexpr unsigned MF_CHECKED = 0x0008;
inline constexpr unsigned MF_POPUP = 0x0010;
inline constexpr unsigned MF_OWNERDRAW = 0x0100;
inline constexpr unsigned MF_SEPARATOR = 0x0800;
inline constexpr unsigned MF_DEFAULT = 0x1000;

// TrackPopupMenu flags. The chosen command is always returned (as with TPM_RETURNCMD).
inline constexpr unsigned TPM_LEFTALIGN = 0x0000;
inline constexpr unsigned TPM_RIGHTBUTTON = 0x0002;
inline constexpr unsigned TPM_RETURNCMD = 0x0100;

// Item states handed to DrawItem, numbered as the owner-draw states.
inline constexpr unsigned ODS_SELECTED = 0x0001;
inline constexpr unsigned ODS_GRAYED = 0x0002;
inline constexpr unsigned ODS_DISABLED = 0x0004;
inline constexpr unsigned ODS_CHECKED = 0x0008;
inline constexpr unsigned ODS_DEFAULT = 0x0020;

// Accelerator entry: the modifier flags, the key (a virtual-key code with FVIRTKEY, else a
// character) and the command.
inline constexpr unsigned char FVIRTKEY = 0x01;
inline constexpr unsigned char FSHIFT = 0x04;
inline constexpr unsigned char FCONTROL = 0x08;
inline constexpr unsigned char FALT = 0x10;
struct ACCEL {
    unsigned char fVirt = 0;
    unsigned short key = 0;
    unsigned short cmd = 0;
};

/// Formats the key text of an accelerator entry: "Ctrl+", "Shift+", "Alt+" as set, then the key's
/// name ("F5", "Del", "A", "Num 0"...). Empty when the key has no name.
class CBCGKeyHelper {
public:
    explicit CBCGKeyHelper(const ACCEL* accel) : m_pAccel(accel) {}
    void Format(QString& text) const;
    /// Name of a virtual-key code, empty for codes without one.
    static QString KeyName(unsigned short virtualKey);

private:
    const ACCEL* m_pAccel;
};

/// Marker of item data appended through CMenuXP.
inline constexpr quint32 kMenuXPMarker = 0x505A0A0;

/// Data of one item drawn by the menu.
class CMenuXPItem {
public:
    virtual ~CMenuXPItem() = default;

    quint32 m_dwMagicNum = kMenuXPMarker;
    quint32 m_dwID = 0;          // command id, 0 for a separator
    bool m_bSeparator = false;
    QString m_strText;           // "&" marks the mnemonic; a tab separates a right-aligned key text
    QIcon m_hIcon;               // none when null
    int m_nSize = 16;            // icon size in pixels

protected:
    CMenuXPItem() = default;
};

/// A command item: command id, text (copied) and icon (taken over).
class CMenuXPText : public CMenuXPItem {
public:
    CMenuXPText(quint32 id, const QString& text, const QIcon& icon = QIcon());
};

/// A separator.
class CMenuXPSeparator : public CMenuXPItem {
public:
    CMenuXPSeparator();
};

/// True for item data that carries the marker of this class.
bool IsMenuXPItem(const CMenuXPItem* item);

/// The two parts an item text is drawn in: the label at the left and the key text flush right.
/// The text is split at its first tab; a text that begins with a tab has no key text (nor label).
struct MenuItemTextParts {
    QString label;
    QString keyText;
};
MenuItemTextParts SplitMenuItemText(const QString& text);

class CMenuXP {
public:
    CMenuXP();
    virtual ~CMenuXP();
    CMenuXP(const CMenuXP&) = delete;
    CMenuXP& operator=(const CMenuXP&) = delete;

    /// Attaches a new, empty pop-up menu (the owner does this before appending). False when the
    /// menu already has one.
    bool CreatePopupMenu(QWidget* parent = nullptr);
    /// The attached pop-up menu; null before CreatePopupMenu.
    QMenu* GetMenu() const { return m_pMenu; }

    /// Appends item (which the menu then owns) with flags (MF_GRAYED, MF_DISABLED, MF_CHECKED,
    /// MF_DEFAULT);
    /// with an accelerator entry its key text is appended to the item's text after a tab. False,
    /// the item staying with the caller, without a pop-up menu or for item data without the marker.
    bool AppendItem(unsigned flags, CMenuXPItem* item, const ACCEL* accel = nullptr);
    /// Appends a new separator.
    bool AppendSeparator();
    /// Appends subMenu (owned from then on, as is item) as a sub-menu whose caption is item's text.
    bool AppendPopup(unsigned flags, CMenuXP* subMenu, CMenuXPItem* item);
    /// Makes the item with this command id the default (bold) item. False when there is none.
    bool SetDefaultItem(quint32 id);

    /// Number of items (those not appended through this class included).
    int GetMenuItemCount() const;
    /// Item data at a position, null for an item not appended through this class.
    CMenuXPItem* GetItemData(int position) const;
    /// MF_GRAYED, MF_CHECKED and MF_DEFAULT as they apply to the command item with this id
    /// (searched in sub-menus too); 0xFFFFFFFF when there is none.
    unsigned GetMenuState(quint32 id) const;

    /// Shows the menu at the screen position x, y and returns the chosen command id, 0 when the
    /// menu was closed without a choice. An answer of the dialog hook that is no enabled command
    /// of the menu counts as no choice.
    int TrackPopupMenu(unsigned flags, int x, int y, QWidget* owner);

    /// Size of an item in pixels; false (size untouched) for data without the marker.
    virtual bool MeasureItem(const CMenuXPItem* item, QSize& size) const;
    /// Draws an item into rect in the given ODS_ states; nothing for null data.
    virtual void DrawItem(QPainter& dc, const QRect& rect, const CMenuXPItem* item, unsigned state) const;

    // Colours and font, taken once when the menu object is built.
    const QFont& MenuFont() const { return m_font; }
    QColor BackgroundColor() const { return m_clrBackground; }
    QColor SelectedColor() const { return m_clrSelected; }
    QColor TextColor() const { return m_clrText; }
    QColor SelectedTextColor() const { return m_clrSelectedText; }
    QColor DisabledTextColor() const { return m_clrDisabledText; }

protected:
    virtual void DrawBackground(QPainter& dc, const QRect& rect, bool selected, bool disabled) const;
    virtual void DrawButton(QPainter& dc, const QRect& rect, bool selected, bool disabled, bool checked) const;
    virtual void DrawIcon(QPainter& dc, const QRect& rect, const QIcon& icon, bool selected, bool disabled) const;
    virtual void DrawItemText(QPainter& dc, const QRect& rect, const QString& text, bool selected, bool disabled,
                              bool isDefault) const;
    virtual void DrawCheckMark(QPainter& dc, const QRect& rect) const;
    virtual void DrawLabel(QPainter& dc, const QRect& rect, const QString& text, const QColor& color) const;

    /// Deletes every item object appended.
    void DeleteItems();

private:
    friend class MenuXPStyle;
    struct Entry {
        QAction* action;
        CMenuXPItem* item;
        CMenuXP* subMenu;   // null unless the entry is a sub-menu of this class
    };
    bool Append(unsigned flags, CMenuXPItem* item, CMenuXP* subMenu);
    const Entry* FindEntry(const QAction* action) const;
    const Entry* FindEntryInTree(const QAction* action) const;
    const Entry* FindCommand(quint32 id, const CMenuXP** owner = nullptr) const;
    void CollectTexts(QStringList& texts) const;
    /// ODS_GRAYED, ODS_CHECKED and ODS_DEFAULT of an entry of this menu.
    unsigned StateOf(const Entry& entry) const;

    QPointer<QMenu> m_pMenu;
    QStyle* m_pStyle = nullptr;
    QList<Entry> m_entries;
    QList<CMenuXP*> m_subMenus;

    QFont m_font;
    QColor m_clrBackground;
    QColor m_clrSelected;
    QColor m_clrText;
    QColor m_clrSelectedText;
    QColor m_clrDisabledText;
};

/// Paints the icon as a grey relief: every pixel of it that is not white on a white ground is
/// painted in the light colour one pixel right and down, then in the shadow colour at its place.
void DrawEmbossedIcon(QPainter& dc, const QIcon& icon, const QRect& rect, const QColor& light, const QColor& shadow);
