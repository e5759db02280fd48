#pragma once
// The custom difference colours of the compare panes and the dialog that edits them.
//
// The six colours live in the program's profile section "Colors" as 32-bit COLORREF values
// (0x00BBGGRR). CustomColor ("Difference Custom-Color Dialog") shows them as they were
// ("Before") and as chosen ("After"), lets the user pick each "After" colour, and colours two
// preview panes with them at once. It works on the pane's own six colours: "&Save" copies the
// chosen ones there, "&Cancel" leaves them; the dialog writes nothing to the registry itself.
//
// DoModal asks the dialog answer hook first (kind "CustomColor", the title, id 231); the colour
// picker asks it too (kind "QColorDialog"), so a test picks a colour by setting the open
// picker's colour before it answers.
#include <QtCore/QString>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QDialog>

#include <array>

class QTextEdit;
class SyntaxColors;

using COLORREF = quint32;

/// The six colours in the dialog's order.
enum CustomColorIndex {
    LineBgUnselected = 0,
    LineBgSelected = 1,
    TextFgUnselectedUnchanged = 2,
    TextFgSelectedUnchanged = 3,
    TextFgUnselectedChanged = 4,
    TextFgSelectedChanged = 5,
    CustomColorCount = 6,
};
using DiffCustomColors = std::array<COLORREF, CustomColorCount>;

/// The "Colors" value name of each colour, and the default a missing value stands for.
QString CustomColorName(int index);
COLORREF CustomColorDefault(int index);
/// Reads the six colours (defaults for missing values) and writes all six back, so that they
/// exist afterwards.
DiffCustomColors LoadCustomColors();
/// Stores the six colours under "Colors".
void StoreCustomColors(const DiffCustomColors& colors);
/// The colour table's difference text colours (entries 20 to 23) from the four text colours.
void ApplyCustomColors(SyntaxColors& table, const DiffCustomColors& colors);

/// QColor of a COLORREF and back.
QColor ColorOf(COLORREF color);
COLORREF ColorRefOf(const QColor& color);

/// An owner-drawn button that shows one colour: the whole face filled, no focus or pressed look.
class CColorButton : public QAbstractButton {
public:
    explicit CColorButton(QWidget* parent = nullptr, COLORREF color = 0);
    COLORREF GetColor() const { return m_color; }
    void SetColor(COLORREF color, bool repaint = true);
    QSize sizeHint() const override { return {40, 20}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    COLORREF m_color = 0;
};

class CustomColor : public QDialog {
public:
    static constexpr int kTemplateId = 231;
    /// paneColors are the compare pane's six colours: both sets start from them and "&Save"
    /// writes the chosen ones back.
    CustomColor(DiffCustomColors& paneColors, QWidget* parent = nullptr);

    /// IDOK or IDCANCEL.
    int DoModal();
    /// Fills and colours both previews.
    bool OnInitDialog();
    /// Opens the colour picker at the working colour of index; a confirmed pick becomes the
    /// working colour, repaints its button and both previews. False when the picker is cancelled.
    bool OnPickColor(int index);
    /// Copies the working colours into the pane's and closes with IDOK.
    void OnOK();
    void OnHelp();

    const DiffCustomColors& Before() const { return m_before; }
    const DiffCustomColors& After() const { return m_after; }
    CColorButton* BeforeButton(int index) const { return m_beforeButtons[index]; }
    CColorButton* AfterButton(int index) const { return m_afterButtons[index]; }
    QTextEdit* Preview(bool left) const { return left ? m_leftPreview : m_rightPreview; }

    /// The preview's text (ten lines, each ending with "\n").
    static QString PreviewText(bool left);

private:
    void RenderPreview(QTextEdit* edit, bool left);

    DiffCustomColors& m_pane;
    DiffCustomColors m_before;
    DiffCustomColors m_after;
    std::array<CColorButton*, CustomColorCount> m_beforeButtons{};
    std::array<CColorButton*, CustomColorCount> m_afterButtons{};
    QTextEdit* m_leftPreview;
    QTextEdit* m_rightPreview;
    bool m_bTaken = false;
};
