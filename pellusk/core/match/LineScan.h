#pragma once
// The lines of a text file that a term may match, in file order with their numbers: where the
// term tells a text that every match holds, only the lines whose bytes hold it are given (the
// others cannot match), found by a byte search over the whole file instead of a decoding of
// each line.
#include "pellusk/core/match/ByteSearch.h"
#include "pellusk/core/match/EncodedTextFile.h"

#include <optional>

namespace pellusk {

class SearchTerm;

class LineScan {
public:
    /// term null: every line is given.
    LineScan(EncodedTextFile& file, const SearchTerm* term);
    /// The next line that may match; false when no line after it can.
    bool Next(TextLineBytes& line);
    /// The 1-based number of the line Next gave last.
    qsizetype LineNumber() const { return m_lineNumber; }

private:
    EncodedTextFile& m_file;
    std::optional<ByteSearcher> m_required;
    qsizetype m_lineNumber = 0;
};

} // namespace pellusk
