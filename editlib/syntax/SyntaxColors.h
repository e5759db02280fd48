#pragma once
// The colour table of the editor: 24 colours and 24 bold flags, indexed by EditColorIndex.
// Colours are COLORREF values, 0x00BBGGRR (red in the lowest byte). The defaults are fixed
// values, three system colours, two stored selection colours, and four difference colours
// chosen by the stored colour scheme. Stored values live in the application's profile
// (HKCU "Software\<organisation>\<application>", AppProfileKeyPath): section "Settings" holds
// "DiffColorScheme" (default 3), section "Colors" the colours, all as 32-bit integers.
#include "editlib/syntax/TextColorBlock.h"

#include <QtCore/QList>
#include <QtCore/QtGlobal>

#include <functional>

using COLORREF = quint32;

/// The system colours the table reads (as the window system has them).
enum class SystemColor { Window, WindowText, ScrollBar };

class SyntaxColors {
public:
    /// Gives a system colour as a COLORREF. The window layer installs one that reads its palette;
    /// without one the table uses white windows, black text and a light grey scroll bar.
    using SystemColorSource = std::function<COLORREF(SystemColor)>;
    static void SetSystemColorSource(SystemColorSource source);

    /// Both arrays 24 entries long, then LoadColors.
    SyntaxColors();
    SyntaxColors(const SyntaxColors& other);
    SyntaxColors& operator=(const SyntaxColors& other);

    /// The colour array 24 entries long again, then LoadColors.
    void SetDefaults();
    /// Fills every colour and bold flag: the fixed colours, the system colours read now,
    /// "TextBgHilited" (default 0) and "TextFgHilited" (default 0xFFFFFF) read and written back,
    /// entries 20-23 by the scheme (scheme 3 reads four stored colours without writing them;
    /// a scheme other than 0-3 gives them entry 19's colour). Only entry 7 is bold.
    void LoadColors();

    /// Colour and bold flag of an index (0-23; the top bit of index is ignored, as the drawing
    /// code may set it). An index out of range gives 0 and false.
    COLORREF GetColor(int index) const;
    bool GetBold(int index) const;
    /// Sets a colour (the compare pane writes entries 20-23 when a scheme is applied); an index
    /// out of range is ignored.
    void SetColor(int index, COLORREF color);
    void SetBold(int index, bool bold);

private:
    QList<COLORREF> m_colors;
    QList<quint32> m_bolds;
};
