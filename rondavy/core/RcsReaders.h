#pragma once
// The five readers of resource sources into RcsLink lists. Every reader is called with the
// run's RcsOptions, which choose what it stores:
//  - compare (RcsOptCheckFormat, RcsOptMissingIds, RcsOptStringValues) and extract: the
//    translatable items, sorted (resource scripts, RESX and compares) or in file order;
//  - merge: every line of the file in file order, entries as items and everything else as
//    verbatim items (raw line in strSource), so that a writer can give the file back;
//  - side by side (RcsOptSideBySide): the display lines that the processed files show.
// Results are RcsReadResult values.
#include "rondavy/core/RcsLink.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

/// Marks a key-value or message entry read in merge or extract mode (strKind), so that a
/// writer tells it from a verbatim line even when its value is empty.
inline const QString kRcsEntryKind = QStringLiteral("=");
/// The placeholders of an entry template (name and value), filled once each by the writers.
inline constexpr QChar kTemplateName = QChar(0xE000);
inline constexpr QChar kTemplateValue = QChar(0xE001);

/// A resource script (.rc, .rc2). 1, or 10 when the file cannot be opened.
int ReadRcFile(const QString& path, std::uint32_t options, RcsList& list);
/// The id of a definition line "ID KEYWORD ...", or "" (see the reader).
QString GetIdBeforeKeyword(const QString& line, const QString& keyword);

/// Message-compiler text (.mc). 1, 99, 10 or -1.
int ReadMcFile(const QString& path, std::uint32_t options, RcsList& list);
/// Message table (.mtx). 1 or 10.
int ReadMtxFile(const QString& path, std::uint32_t options, RcsList& list);

/// What the RESX reader gives besides its list.
struct ResxText {
    QString header;
    QString trailer;
};
/// XML resources (.resx), read whole. 1, or 10 when the file is empty or cannot be read.
int ReadResxFile(const QString& path, RcsList& list, ResxText& text);
/// The entry form of a RESX item as the sorted text and the merge write it.
QString ResxEntryText(const RcsLink& item);
/// Appends the entry form of item to out.
void AppendResxEntryText(QString& out, const RcsLink& item);
/// head, the entry form of every item of the list in its order, and tail, as one text.
QString ResxEntriesText(const QString& head, const RcsList& list, const QString& tail);
/// Writes the text of ResxEntriesText as UTF-8 to path, made and written a run of entries at a
/// time (appended, or written anew as WriteRcsOutput does). False when it cannot be written.
bool WriteResxEntries(const QString& path, const QString& head, const RcsList& list, const QString& tail,
                      bool rewrite);
/// The sorted text of a file that ReadResxFile read into text and list: its header, its
/// entries in the list's order and its trailer, with CR LF line ends.
QString ResxSortedText(const ResxText& text, const RcsList& list);

/// Key-value file; comment prefix and delimiter as given. 1, 99, 10 or -1.
int ReadKeyValueFile(const QString& path, const QString& comment, const QString& delimiter, std::uint32_t options,
                     RcsList& list);

/// A key line split as the key-value reader does: false when the line holds no delimiter
/// character. prefix is the raw text before the value (indentation, key, blanks, delimiter).
bool SplitKeyValueLine(const QString& raw, const QString& delimiter, QString& key, QString& value, QString& prefix);

/// The question for a line that is not recognised (asked once per file): true when the user
/// takes it and the following ones as comments.
bool AskTakeLineAsComment(const QString& path, int lineNumber, const QString& line);

/// The lines of a text file in its detected encoding.
class RcsLineReader {
public:
    /// False when the file cannot be opened.
    bool open(const QString& path);
    /// The next line: raw without its line end, and trimmed. False at the end.
    bool next(QString& raw, QString& trimmed);
    /// Gives the last line back, to be read again by the next call.
    void unread()
    {
        --m_pos;
        --m_lineNumber;
    }
    int lineNumber() const { return m_lineNumber; }
    /// The lines of the file opened.
    qsizetype lineCount() const { return qsizetype(m_starts.size()); }

private:
    /// The text with LF line ends, or (a plain ASCII file) m_bytes as read, CR LF and all.
    QString m_text;
    QByteArray m_bytes;
    bool m_fromBytes = false;
    /// Start of each line in the text; the line runs to the next line feed (or the end).
    std::vector<qsizetype> m_starts;
    qsizetype m_pos = 0;
    int m_lineNumber = 0;
};
