#pragma once
// The line records of a text buffer.
//
// Lines are kept in chunks of at most a few hundred records, with running counts (Fenwick
// trees) of the lines and of the real lines (those without LineFlagGhost) per chunk. Finding a line by index,
// inserting or removing a line, and counting the real lines above a line (or finding the n-th
// real line) cost O(log n) plus the work inside one chunk, whatever the number of lines. A
// change of the chunk layout (a chunk split, merged or emptied) rebuilds the counts in one pass
// over the chunks, not over the lines.
//
// A line's characters, its line end and a NUL lie in one array. Lines read from a file share
// large blocks (appendShared: a few allocations of up to 4 MB instead of one per line); a line
// as large as a block keeps the string it was read into (appendLoaded), so that a line of
// hundreds of megabytes is never held twice. A line moves to an array of its own (capacity a
// multiple of 16, with a sixteenth more room once it grows) the first time its text grows;
// growing further moves it with realloc. Blocks are freed by clear().
#include <QtCore/QString>
#include <QtCore/QStringView>
#include <QtCore/QtGlobal>

#include <utility>
#include <vector>

/// One line of a buffer.
struct SLineInfo {
    char16_t* text = nullptr;   ///< characters, then the line-end characters, then a NUL
    int length = 0;             ///< characters without the line end
    int capacity = 0;           ///< characters allocated; 0 when the text lies in a shared block
    int eolCount = 0;           ///< line-end characters after the text: 0, 1 (CR or LF) or 2 (CR LF)
    quint32 flags = 0;          ///< LineFlags

    int fullLength() const { return length + eolCount; }
    QStringView chars() const { return QStringView(text, length); }
    QStringView eol() const { return QStringView(text + length, eolCount); }
};

class LineStore {
public:
    LineStore();
    ~LineStore();
    LineStore(const LineStore&) = delete;
    LineStore& operator=(const LineStore&) = delete;

    int size() const { return m_size; }
    /// Lines without LineFlagGhost.
    int realCount() const { return m_real; }

    /// The line at index (0 <= index < size()).
    const SLineInfo& at(int index) const;
    /// The line for a change of its text fields; its flags change through setFlags only.
    SLineInfo& editable(int index);
    void setFlags(int index, quint32 flags);

    /// Inserts the lines at index (0 <= index <= size()); the store owns their texts from now.
    void insert(int index, std::vector<SLineInfo>&& lines);
    /// Removes count lines from index, freeing their texts.
    void erase(int index, int count);
    /// Removes every line whose flags share a bit with mask, in one pass; returns how many.
    int eraseFlagged(quint32 mask);
    /// Removes every line and frees all text.
    void clear();
    /// Appends a line whose characters and line end (CR, LF, CR LF or none) are copied into a
    /// shared block.
    void appendShared(QStringView text, QStringView eol);
    /// Appends a line as appendShared does, except that a line of at least kAdoptedChars
    /// characters keeps text's array as its block (text is left empty) instead of a copy.
    void appendLoaded(QString&& text, QStringView eol);
    static constexpr qsizetype kAdoptedChars = qsizetype(1) << 21;

    /// Real lines at indexes below index (index may be size()).
    int realBefore(int index) const;
    /// Index of real line number real (0 <= real < realCount()).
    int findReal(int real) const;

    /// A line record holding a copy of text, with its line end taken from the text's end.
    static SLineInfo makeLine(QStringView textWithEol);
    /// Frees the text of a line record that no store holds.
    static void freeLine(SLineInfo& line);
    /// Makes room for chars characters (plus the NUL) in an array the line owns, keeping its
    /// characters and line end.
    static void reserve(SLineInfo& line, int chars);
    /// reserve for the line at index; a line that leaves the string it was loaded in
    /// (appendLoaded) lets that string go.
    void grow(int index, int chars);
    /// The number of line-end characters at the end of text: 2 for CR LF, 1 for CR or LF.
    static int eolLengthOf(QStringView text);

private:
    struct Chunk {
        std::vector<SLineInfo> lines;
        int real = 0;
    };
    struct Place {
        int chunk;
        int offset;
    };

    Place locate(int index) const;
    void ensureCounts() const;
    void rebuildCounts() const;
    void add(std::vector<int>& tree, int chunk, int delta) const;
    int prefix(const std::vector<int>& tree, int chunks) const;
    void splitIfLarge(int chunk);
    void mergeIfSmall(int chunk);

    std::vector<Chunk> m_chunks;
    int m_size = 0;
    int m_real = 0;
    // Fenwick trees over the chunks (1-based): line counts and real-line counts.
    mutable std::vector<int> m_lineTree;
    mutable std::vector<int> m_realTree;
    mutable int m_topBit = 0;
    mutable bool m_countsStale = false;
    // The chunk found last and the index of its first line; -1 after any change of layout.
    mutable int m_cachedChunk = -1;
    mutable int m_cachedStart = 0;

    /// One shared block of line texts: memory of its own, or the array of a string.
    class TextBlock {
    public:
        explicit TextBlock(qsizetype chars);
        explicit TextBlock(QString&& text);
        ~TextBlock();
        TextBlock(TextBlock&& other) noexcept
            : m_chars(std::exchange(other.m_chars, nullptr)), m_string(std::move(other.m_string))
        {
        }
        TextBlock(const TextBlock&) = delete;
        TextBlock& operator=(const TextBlock&) = delete;
        TextBlock& operator=(TextBlock&&) = delete;
        char16_t* data() const { return m_chars; }
        /// A string's array (appendLoaded) that no line uses any more: let go of it.
        void releaseString()
        {
            if (!m_string.isNull()) {
                m_string = QString();
                m_chars = nullptr;
            }
        }

    private:
        char16_t* m_chars = nullptr;
        QString m_string;   ///< the string whose array m_chars is; null for memory of its own
    };

    /// Appends a line whose text (line end and NUL after it) lies in a block.
    void appendLine(SLineInfo line);

    std::vector<TextBlock> m_blocks;
    qsizetype m_blockChars = 0;   // characters in all blocks
    char16_t* m_blockFree = nullptr;
    qsizetype m_blockLeft = 0;
};
