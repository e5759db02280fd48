#pragma once
// The colour set a compare pane draws difference lines with, and how it is filled for each of the
// four colour schemes (0 BlueTone, 1 LightTone, 2 Windows Default, 3 custom from the profile's
// "Colors" section). Colours are COLORREF values (0x00BBGGRR). No widget here.
#include "editlib/syntax/SyntaxColors.h"

struct DiffColors {
    COLORREF lineBgUnselected = 0;
    COLORREF lineBgSelected = 0;
    COLORREF ghostBg = 0xC0C0C0;
    COLORREF ghostBgSelected = 0xC0C0C0;
    COLORREF textFgUnselectedUnchanged = 0;
    COLORREF textFgSelectedUnchanged = 0;
    COLORREF ignoredBg = 0xFFFFFF;
    COLORREF ignoredGhostBg = 0xFFFFFF;
    COLORREF movedBg = 0xFFFFFF;
    COLORREF movedGhostBg = 0xFFFFFF;
    COLORREF movedFg = 0x000000;
    COLORREF movedBgSelected = 0xFFFFFF;
    COLORREF movedGhostBgSelected = 0xFFFFFF;
    COLORREF movedFgSelected = 0x000000;
    COLORREF compareBgUnselected = 0;      ///< answered for colour index 16
    COLORREF compareFgUnselectedChanged = 0; ///< index 17
    COLORREF compareBgSelected = 0;        ///< index 14
    COLORREF compareFgSelectedChanged = 0; ///< index 15

    bool operator==(const DiffColors&) const = default;
};

/// The colours of a scheme. Any number other than 0, 1 and 2 is the custom scheme: its six
/// named colours are read from "Colors" (defaults where missing) and all six written back, so
/// that they exist afterwards.
DiffColors LoadDiffColors(int scheme);

/// Writes the six named colours of the custom scheme to "Colors".
void StoreCustomDiffColors(const DiffColors& colors);
