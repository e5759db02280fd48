#pragma once
// A text view that counts the lines it parses, for the tests that bound a paint's work.
#include "editlib/ui/SlateTextView.h"

class CountingView : public CSlateTextView {
public:
    quint32 ParseLine(quint32 cookie, int line, TextColorBlock* blocks, int& blockCount) override
    {
        ++parsed;
        return CSlateTextView::ParseLine(cookie, line, blocks, blockCount);
    }
    int parsed = 0;
};
