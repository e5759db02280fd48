#pragma once
// Replace-all over a whole text buffer, as one undo step: a literal text (with or without case,
// optionally whole words only) or a regular expression of the editor (editlib/regex) with a
// replacement template. Matches never span a line end.
#include <QtCore/QString>

class CSlateTextBuffer;
class ITextBufferView;

/// Find flags: bit 0 match case, bit 1 whole word, bit 2 regular expression.
enum FindFlags { FIND_MATCH_CASE = 1, FIND_WHOLE_WORD = 2, FIND_REGEXP = 4 };

/// Replaces every match of findText in buffer; returns how many were replaced (-1 for a
/// pattern that does not compile). An empty findText replaces nothing.
int ReplaceAllInBuffer(CSlateTextBuffer& buffer, ITextBufferView* view, const QString& findText,
                       const QString& replacement, int flags);
