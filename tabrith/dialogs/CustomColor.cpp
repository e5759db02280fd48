/*
 * Loads, stores and edits the six custom colours of the difference display. Each colour is known
 * by one index, which selects its registry value name, its default, its buttons and its role in
 * the sample text, so the tables and the dialog's arithmetic must keep the same order. The dialog
 * keeps the colours it started with for the "Before" buttons and works on a second copy, from
 * which both previews are redrawn after each pick. Accepting copies the working set to m_pane;
 * writing it to the registry is a separate call to StoreCustomColors.
 */
#include "tabrith/dialogs/CustomColor.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/registry/AppProfile.h"
#include "Common/registry/RegistryHelpers.h"
#include "Common/registry/RegistryInt.h"
#include "Common/system/Shortcuts.h"
#include "editlib/syntax/SyntaxColors.h"
#include "editlib/syntax/TextColorBlock.h"
#include "platform/Registry.h"
#include "platform/ui/ModalDialog.h"

#include <QtGui/QPainter>
#include <QtGui/QTextCharFormat>
#include <QtGui/QTextCursor>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QVBoxLayout>

namespace {

// These strings are the registry value names. A changed spelling would leave stored colours
// unread, and a changed order would swap their meanings: even indexes are unselected, odd ones
// selected.
const char* const kNames[CustomColorCount] = {"LineBgUnselected",          "LineBgSelected",
                                              "TextFgUnselectedUnchanged", "TextFgSelectedUnchanged",
                                              "TextFgUnselectedChanged",   "TextFgSelectedChanged"};
// Red is in the lowest byte, as in every COLORREF: 0x0000FF is pure red and 0x800000 a dark blue.
constexpr COLORREF kDefaults[CustomColorCount] = {0xDBF5FC, 0x800000, 0x808080, 0xFF8888, 0x0000FF, 0xFFFFFF};

QString ColorsKey()
{
    return ProfileSectionPath(QStringLiteral("Colors"));
}

// Fixed colours of the previews; others are indexes into the six.
constexpr int kWhite = -1;
// The fixed colours are negative so that they cannot collide with the indexes 0 to 5.
constexpr int kBlack = -2;
constexpr int kGrey = -3;
constexpr COLORREF kGhostGrey = 0xC0C0C0;

// A run of text with one colour pair per side. A run without a line feed is continued on the same
// line by the next one, which is how one line shows both unchanged and changed text.
struct Segment {
    const char* left;
    const char* right;
    // Each value is a fixed colour or an index: 1 and 3, for example, give the selected line
    // background with the selected unchanged text.
    int leftBg, leftFg, rightBg, rightFg;
};

// Padded with spaces because only characters are coloured: the background reaches no further than
// the text does.
const char kMissing[] = "Missing line                 \n";
const char kBlank[] = "                             \n";

// Both sides have items of the same length in the same places.
const Segment kSegments[] = {
    {"Same line\n", "Same line\n", kWhite, kBlack, kWhite, kBlack},
    {"Different line ", "Different line ", 1, 3, 1, 3},
    {"(Selected)    \n", "[SELECTED]    \n", 1, 5, 1, 5},
    {"Another Diff line ", "Another Diff line ", 1, 3, 1, 3},
    {"[SELECTED] \n", "(Selected) \n", 1, 5, 1, 5},
    {kMissing, kBlank, 1, 3, kGrey, kGrey},
    {kBlank, kMissing, kGrey, kGrey, 1, 3},
    {kBlank, kBlank, kWhite, kBlack, kWhite, kBlack},
    {"Same line\n", "Same line\n", kWhite, kBlack, kWhite, kBlack},
    {"Same line again\n", "Same line again\n", kWhite, kBlack, kWhite, kBlack},
    {"Different line ", "Different line ", 0, 2, 0, 2},
    {"(UnSelected)  \n", "[UNSELECTED]  \n", 0, 4, 0, 4},
    {kBlank, kMissing, kGrey, kGrey, 0, 2},
};

// A preview cell's colour: a fixed one, or an index into the six.
COLORREF Resolve(int colour, const DiffCustomColors& colors)
{
    switch (colour) {
    case kWhite:
        return 0xFFFFFF;
    case kBlack:
        return 0x000000;
    case kGrey:
        return kGhostGrey;
    default:
        // The index is not checked here, so the table above may hold only the three fixed values
        // and 0 to 5.
        return colors[colour];
    }
}

} // namespace

QString CustomColorName(int index)
{
    // An index out of range gives a null string.
    return index >= 0 && index < CustomColorCount ? QString::fromLatin1(kNames[index]) : QString();
}

COLORREF CustomColorDefault(int index)
{
    // Out of range gives 0, which is also plain black, so the result alone does not tell a bad
    // index.
    return index >= 0 && index < CustomColorCount ? kDefaults[index] : 0;
}

DiffCustomColors LoadCustomColors()
{
    DiffCustomColors colors{};
    plat::RegistryBatch batch;
    for (int i = 0; i < CustomColorCount; ++i) {
        // A value that cannot be read falls back to its default.
        colors[i] = COLORREF(RegReadInt(plat::RegRoot::CurrentUser, ColorsKey(), CustomColorName(i), int(kDefaults[i])));
        // The colour is written back at once, so after the first load all six values exist in the
        // registry, defaults included.
        plat::Registry::setValue(plat::RegRoot::CurrentUser, ColorsKey(), CustomColorName(i),
                                 plat::RegValue::fromDWord(colors[i]));
    }
    return colors;
}

void StoreCustomColors(const DiffCustomColors& colors)
{
    plat::RegistryBatch batch;
    for (int i = 0; i < CustomColorCount; ++i)
        plat::Registry::setValue(plat::RegRoot::CurrentUser, ColorsKey(), CustomColorName(i),
                                 plat::RegValue::fromDWord(colors[i]));
}

// Passes on just the four text colours; the two line backgrounds have no entry set here.
void ApplyCustomColors(SyntaxColors& table, const DiffCustomColors& colors)
{
    table.SetColor(ColorDiffUnchanged, colors[TextFgUnselectedUnchanged]);
    table.SetColor(ColorSelectedDiffUnchanged, colors[TextFgSelectedUnchanged]);
    table.SetColor(ColorDiffChanged, colors[TextFgUnselectedChanged]);
    table.SetColor(ColorSelectedDiffChanged, colors[TextFgSelectedChanged]);
}

// Takes the bytes from the lowest up: 0xDBF5FC becomes red 252, green 245, blue 219.
QColor ColorOf(COLORREF color)
{
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

// The reverse of ColorOf. Alpha is dropped, as a COLORREF has no place for it.
COLORREF ColorRefOf(const QColor& color)
{
    return COLORREF(color.red()) | (COLORREF(color.green()) << 8) | (COLORREF(color.blue()) << 16);
}

// ---- CColorButton ------------------------------------------------------------------------

CColorButton::CColorButton(QWidget* parent, COLORREF color) : QAbstractButton(parent), m_color(color)
{
    setFocusPolicy(Qt::TabFocus);
}

// Without repaint the new colour is stored but shows only at the next paint.
void CColorButton::SetColor(COLORREF color, bool repaint)
{
    m_color = color;
    if (repaint)
        update();
}

// Fills the whole button whatever its state, so the disabled "Before" buttons show their true
// colour instead of a greyed one.
void CColorButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ColorOf(m_color));
}

// ---- CustomColor -------------------------------------------------------------------------

CustomColor::CustomColor(DiffCustomColors& paneColors, QWidget* parent)
    : QDialog(parent), m_pane(paneColors), m_before(paneColors), m_after(paneColors)
{
    setWindowTitle(QStringLiteral("Difference Custom-Color Dialog"));
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Unselected")), 0, 1, 1, 2, Qt::AlignCenter);
    grid->addWidget(new QLabel(QStringLiteral("Selected")), 0, 3, 1, 2, Qt::AlignCenter);
    const char* const columns[] = {"Before", "After", "Before", "After"};
    for (int c = 0; c < 4; ++c)
        grid->addWidget(new QLabel(QString::fromLatin1(columns[c])), 1, c + 1, Qt::AlignCenter);
    const char* const rows[] = {"Line Bg", "Text Unchanged", "Text Changed"};
    for (int row = 0; row < 3; ++row) {
        grid->addWidget(new QLabel(QString::fromLatin1(rows[row])), row + 2, 0);
        for (int selected = 0; selected < 2; ++selected) {
            // Row and selection give the colour index: "Text Unchanged" (row 1), selected, is 3,
            // and its two buttons go to grid row 3, columns 3 and 4.
            const int index = row * 2 + selected;
            m_beforeButtons[index] = new CColorButton(this, m_before[index]);
            m_beforeButtons[index]->setEnabled(false);
            m_afterButtons[index] = new CColorButton(this, m_after[index]);
            grid->addWidget(m_beforeButtons[index], row + 2, 1 + selected * 2);
            grid->addWidget(m_afterButtons[index], row + 2, 2 + selected * 2);
            // The index is captured by value, since the click comes long after the loop has ended.
            connect(m_afterButtons[index], &QAbstractButton::clicked, this, [this, index] { OnPickColor(index); });
        }
    }

    auto makePreview = [this] {
        auto* edit = new QTextEdit(this);
        edit->setReadOnly(true);
        edit->setLineWrapMode(QTextEdit::NoWrap);
        edit->setAcceptRichText(false);
        return edit;
    };
    m_leftPreview = makePreview();
    m_rightPreview = makePreview();
    auto* previews = new QGridLayout;
    previews->addWidget(new QLabel(QStringLiteral("Left Pane")), 0, 0);
    previews->addWidget(new QLabel(QStringLiteral("Right Pane")), 0, 1);
    previews->addWidget(m_leftPreview, 1, 0);
    previews->addWidget(m_rightPreview, 1, 1);

    auto* save = new QPushButton(QStringLiteral("&Save"), this);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    auto* help = new QPushButton(QStringLiteral("&Help"), this);
    save->setDefault(true);
    connect(save, &QPushButton::clicked, this, &CustomColor::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &CustomColor::OnHelp);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    buttons->addStretch();

    auto* left = new QVBoxLayout;
    left->addLayout(grid);
    left->addLayout(previews);
    // This layout belongs to the dialog, so adding the others to it also makes the dialog the
    // parent of the labels created without one.
    auto* top = new QHBoxLayout(this);
    top->addLayout(left, 1);
    top->addLayout(buttons);
}

QString CustomColor::PreviewText(bool left)
{
    QString text;
    for (const Segment& item : kSegments)
        text += QString::fromLatin1(left ? item.left : item.right);
    return text;
}

bool CustomColor::OnInitDialog()
{
    QFont font(QStringLiteral("Lucida Console"));
    font.setPixelSize(12);
    for (const bool left : {true, false}) {
        QTextEdit* edit = Preview(left);
        edit->setFont(font);
        // The text must be in place before RenderPreview, which colours by character offsets and
        // inserts nothing.
        edit->setPlainText(PreviewText(left));
        RenderPreview(edit, left);
    }
    return true;
}

// Walks the segments and the document in step, so the edit must hold exactly PreviewText of the
// same side. It changes formats only and can be repeated after every pick.
void CustomColor::RenderPreview(QTextEdit* edit, bool left)
{
    edit->setUpdatesEnabled(false);
    const QTextCursor kept = edit->textCursor();
    QTextCursor cursor(edit->document());
    int position = 0;
    for (const Segment& item : kSegments) {
        const QString text = QString::fromLatin1(left ? item.left : item.right);
        // The colour stops at the end of the text: the line feed stays out.
        const int length = int(text.size()) - (text.endsWith(u'\n') ? 1 : 0);
        cursor.setPosition(position);
        cursor.setPosition(position + length, QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setFontWeight(QFont::Normal);
        format.setBackground(ColorOf(Resolve(left ? item.leftBg : item.rightBg, m_after)));
        format.setForeground(ColorOf(Resolve(left ? item.leftFg : item.rightFg, m_after)));
        cursor.setCharFormat(format);
        // Advances by the full length, line feed included: "Same line\n" colours offsets 0 to 8,
        // and the next segment starts at 10.
        position += int(text.size());
    }
    edit->setTextCursor(kept);
    edit->setUpdatesEnabled(true);
    edit->viewport()->update();
}

// Returns true only when a colour was taken. A bad index or a cancelled picker changes nothing.
bool CustomColor::OnPickColor(int index)
{
    if (index < 0 || index >= CustomColorCount)
        return false;
    QColorDialog picker(ColorOf(m_after[index]), this);
    picker.setOption(QColorDialog::DontUseNativeDialog);
    plat::DialogRequest request;
    request.kind = QStringLiteral("QColorDialog");
    request.title = picker.windowTitle();
    request.text = CustomColorName(index);
    request.buttons = {QStringLiteral("OK"), QStringLiteral("Cancel")};
    if (plat::execModal(picker, request) != QDialog::Accepted)
        return false;
    m_after[index] = ColorRefOf(picker.currentColor());
    m_afterButtons[index]->SetColor(m_after[index], true);
    // Both sides are redrawn, because every one of the six colours appears in each preview.
    RenderPreview(m_leftPreview, true);
    RenderPreview(m_rightPreview, false);
    return true;
}

void CustomColor::OnOK()
{
    // m_pane is assigned only here, so leaving through Cancel keeps its earlier colours.
    m_pane = m_after;
    m_bTaken = true;
    done(IDOK);
}

void CustomColor::OnHelp()
{
    OpenOnlineHelp(QStringLiteral("Tabrith.htm"), QStringLiteral("_2.1_color_schemes"));
}

int CustomColor::DoModal()
{
    // Cleared for each run, so an earlier acceptance does not count for this one.
    m_bTaken = false;
    OnInitDialog();
    plat::DialogRequest request = plat::okCancelRequest(QStringLiteral("CustomColor"), windowTitle(), kTemplateId);
    request.buttons = {QStringLiteral("&Save"), QStringLiteral("&Cancel"), QStringLiteral("&Help")};
    // The callback accepts through OnOK, the same path as a click on Save, and reports whether the
    // colours were taken.
    return plat::execOkDialog(*this, request, m_bTaken, [this] {
        OnOK();
        return m_bTaken;
    });
}
