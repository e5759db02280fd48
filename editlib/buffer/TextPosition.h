#pragma once
// A position in an editor text: x the character index within the line, y the line index.
// (-1, -1) means none. Operations that take a position as two arguments take the line first.

struct TextPosition {
    int x = -1;
    int y = -1;

    friend bool operator==(const TextPosition&, const TextPosition&) = default;
};
