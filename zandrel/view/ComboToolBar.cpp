/*
 * Places the controls of a folder bar by hand, at fixed pixel offsets and without a Qt layout. The
 * constructor chooses texts and object names by side and finishes with a first ResizeBar; after
 * that the owner must call ResizeBar whenever the band's width changes. The height follows the
 * combo box's size hint, and sizeHint reports the width last set. No click is connected here, so
 * the owner does that through the public members.
 */
#include "zandrel/view/ComboToolBar.h"

#include "Common/ui/DropCombo.h"
#include "Common/ui/StandardIcons.h"

#include <QtGui/QFontDatabase>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>

namespace {

constexpr int kButtonSize = 22;
constexpr int kBrowseSize = 19;
// 2 * 22 + 6 = 50: a margin of 2, two buttons of 22, and gaps of 2 between them and before the
// combo box.
constexpr int kComboLeft = 2 * kButtonSize + 6;

} // namespace

CComboToolBar::CComboToolBar(int side, QWidget* parent)
    : QWidget(parent), m_nSide(side), m_wndSetRoot(new QToolButton(this)), m_wndReload(new QToolButton(this)),
      m_wndCombo(new CDropCombo(this)), m_wndBrowse(new QPushButton(QStringLiteral("..."), this))
{
    const bool left = side == 0;
    m_wndSetRoot->setAutoRaise(true);
    m_wndSetRoot->setIcon(CachedStandardIcon(style(), QStyle::SP_FileDialogToParent));
    m_wndSetRoot->setToolTip(left ? QStringLiteral("Make the current folder the left root")
                                  : QStringLiteral("Make the current folder the right root"));
    m_wndReload->setAutoRaise(true);
    m_wndReload->setIcon(CachedStandardIcon(style(), QStyle::SP_BrowserReload));
    m_wndReload->setToolTip(left ? QStringLiteral("Reload Left-view") : QStringLiteral("Reload Right-view"));
    m_wndCombo->setObjectName(left ? QStringLiteral("LeftPathCombo") : QStringLiteral("RightPathCombo"));
    m_wndCombo->setEditable(true);
    // Enter in the edit line must not add the typed text to the list by itself.
    m_wndCombo->setInsertPolicy(QComboBox::NoInsert);
    m_wndCombo->setMaxVisibleItems(20);
    m_wndCombo->setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    m_wndBrowse->setToolTip(left ? QStringLiteral("Open Folder in Left-view") : QStringLiteral("Open Folder in Right-view"));
    m_wndBrowse->setFont(m_wndCombo->font());
    // A click on the button leaves the keyboard focus where it was.
    m_wndBrowse->setFocusPolicy(Qt::NoFocus);
    // Comes after the font is set, because the bar's height depends on the combo box's size hint.
    ResizeBar(400);
}

CComboToolBar::~CComboToolBar() = default;

int CComboToolBar::barHeight() const
{
    return qMax(m_wndCombo->sizeHint().height(), kButtonSize) + 4;
}

QSize CComboToolBar::sizeHint() const
{
    return QSize(width(), barHeight());
}

void CComboToolBar::ResizeBar(int width)
{
    const int height = barHeight();
    setFixedSize(qMax(width, 0), height);
    const int buttonTop = (height - kButtonSize) / 2;
    m_wndSetRoot->setGeometry(2, buttonTop, kButtonSize, kButtonSize);
    m_wndReload->setGeometry(2 + kButtonSize + 2, buttonTop, kButtonSize, kButtonSize);
    const int comboHeight = m_wndCombo->sizeHint().height();
    // At width 400 the combo box spans 50 to 360, just where the browse button starts. Below 110
    // it stays 20 wide and no longer shrinks with the bar.
    m_wndCombo->setGeometry(kComboLeft, (height - comboHeight) / 2, qMax(width - 90, 20), comboHeight);
    m_wndBrowse->setGeometry(width - 40, (height - kBrowseSize) / 2, kBrowseSize, kBrowseSize);
    // The end of a long path stays in view.
    if (QLineEdit* edit = m_wndCombo->lineEdit())
        edit->end(false);
}
