/*
 * Merges two resource files, or extracts what one has and the other lacks, and writes the result
 * as text. MergeResourceFiles is the entry: it takes the format from the reference's path, reads
 * both files into lists, dumps the lists as processed files and calls the routine of that format.
 * The RC routines leave both lists unchanged and match items through sets keyed by section and id.
 * The other formats edit the reference list in place and then write what it holds, so whatever
 * needs the reference as read must use it before the merge.
 */
#include "rondavy/core/RcsEngine.h"

#include "rondavy/core/FirstItemSet.h"
#include "rondavy/core/RcsHelpers.h"
#include "rondavy/core/RcsSourceText.h"

#include "Common/feedback/Messages.h"
#include "Common/files/FileHelpers.h"
#include "Common/text/PrintfFormat.h"
#include "Common/text/TextFile.h"

#include <QtCore/QHash>

#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// 77 equals signs, so a line made of "//" and the rule is 79 characters wide. The comment prefix
// and the line end come from the place that uses it.
const QString kMergeRule = QString(77, u'=');

// The kind alone decides. In WriteMergedOrExtracted an item that fails this test is written as
// plain text and, unless it is a section line, is neither matched nor removed.
bool IsEntry(const RcsLink& item)
{
    return item.strKind == kRcsEntryKind;
}

// A section line carries its text twice, as section and as id: "[Main]" and "[Main]".
// WriteMergedOrExtracted builds the line of a new section in the same shape, so keep the two
// alike.
bool IsSectionLine(const RcsLink& item)
{
    return !IsEntry(item) && !item.strSection.isEmpty() && item.strSection == item.strId
           && item.strSection.startsWith(u'[');
}

/// Items looked up by section and id, both as their case-folded forms compare.
struct SectionIdHash {
    // The hash of the section is the seed for the hash of the id, so both strings count. It must
    // fold case as SameSectionId does: two items that compare equal need equal hashes, or a lookup
    // misses them.
    size_t operator()(const RcsLink* item) const { return HashFolded(item->strId, HashFolded(item->strSection)); }
};
struct SameSectionId {
    bool operator()(const RcsLink* a, const RcsLink* b) const
    {
        return CompareFolded(a->strSection, b->strSection) == 0 && CompareFolded(a->strId, b->strId) == 0;
    }
};
/// The first item of each section and id of a list (of the items added to it).
using ItemsBySectionId = FirstItemSet<RcsLink, SectionIdHash, SameSectionId>;

// The set holds pointers into the list, so the list must outlive it and keep its items meanwhile.
// An item of the other list serves as the key of a lookup, since the hash and the comparison look
// at nothing but section and id.
ItemsBySectionId IndexBySectionId(const RcsList& list)
{
    ItemsBySectionId index;
    index.reserve(size_t(list.size()));
    for (const RcsLink* item = list.head(); item; item = item->pNext)
        index.insert(item);   // the first of equal ids stays
    return index;
}

// True asks the output helpers to write the file anew; otherwise they append to it.
bool Rewrite(std::uint32_t options)
{
    return options & RcsOptRewriteOutput;
}

} // namespace

// Lines the text up after 30 characters. A 10 character id gives 4 blanks, the id and 16 more
// blanks, which is 30.
QString FormatStringLine(const QString& id, const QString& text)
{
    // An id of 25 characters still leaves one blank before the text. A longer one would touch or
    // pass the text column, so the text moves to a line of its own, indented by the same 30
    // blanks.
    if (id.size() > 25)
        return QStringLiteral("    ") + id + u'\n' + QString(30, u' ') + text;
    return QStringLiteral("    ") + id + QString(26 - id.size(), u' ') + text;
}

// Builds one line in columns: keyword and text, the id after 44 characters, then the prefix after
// 80, followed by where the item belongs. Text too long for its column pushes the rest to the
// right and is not cut.
QString FormatMenuItem(const QString& keyword, const QString& text, const QString& id, const QString& popupPath,
                       const QString& section, const QString& prefix)
{
    QString line = QStringLiteral("    ") + keyword + u' ' + text + u',';
    // The line so far is 6 characters longer than keyword and text together: 4 blanks, the blank
    // between them and the comma. A sum of 37 makes 43, which is padded to 44; a sum of 38 already
    // fills 44 and needs a blank of its own to part it from the id.
    if (keyword.size() + text.size() > 37)
        line += u' ';
    else
        line = line.leftJustified(44, u' ');
    line += id;
    // The same rule for the second column: a line that already reaches 80 gets one blank, so the
    // id and the prefix never run together.
    line = line.size() >= 80 ? line + u' ' : line.leftJustified(80, u' ');
    line += prefix;
    // The path lists the enclosing popups from the outside in, parted by "^". "File^Recent"
    // becomes: under POPUP "File" -> POPUP "Recent". Empty parts are dropped, and a path without
    // any names falls back to the section.
    const QStringList popups = popupPath.split(u'^', Qt::SkipEmptyParts);
    if (popups.isEmpty()) {
        line += QStringLiteral(" under ") + section;
    } else {
        line += QStringLiteral(" under POPUP \"") + popups.first() + u'"';
        for (qsizetype i = 1; i < popups.size(); ++i)
            line += QStringLiteral(" -> POPUP \"") + popups[i] + u'"';
    }
    return line;
}

// Writes one complete STRINGTABLE. Each item of the reference becomes a string line whatever its
// kind or section, so the lists should hold string table items alone. Neither list is changed.
// There is no result for "nothing to do": the table is written even when no id matches, and the
// result is 1, or 10 when the output fails.
int MergeRcStringTables(const RcsList& target, const RcsList& reference, const QString& targetPath,
                        const QString& referencePath, const QString& outputPath, std::uint32_t options)
{
    QString out = QStringLiteral("//") + kMergeRule + u'\n' + FormatText("// %s\n", GetDateTimeText())
                  + FormatText("// Merging to %s\n// (aka RCS1, Current Target)\n// using %s\n// (aka RCS2, Reference Source)\n",
                               targetPath, referencePath)
                  + QStringLiteral(
                      "//\n// WARNING:\n// This operation is only applicable to the string table.\n"
                      "// Any string in DIALOG or MENU won't be merged due to the fact that DIALOG/MENU\n"
                      "// items allow the duplicated resource ID's.\n"
                      "// Therefore, the best practice to merge two resource files is\n//\n"
                      "// 1.\tUsing the previous English resource file and the current English one, \n"
                      "//\t\tperform \"Find the difference in string values\" and \"Detect any missing IDs\"\n"
                      "//\t\tand keep both result files somewhere.\n"
                      "// 2.\tUsing the previous translated resource file, e.g. German file as Rcs #1, and \n"
                      "//\t\tthe current English one as Rcs #2, perform \"Merge strings from Rcs #1 to Rcs #2\".\n"
                      "// 3.\tOpen Rcs #1 (previously translated resource file) and replace the string table \n"
                      "//\t\tusing the output of \"Merge strings from Rcs #1 to Rcs #2\".\n"
                      "// 4.\tGo through Rcs #1 file to correct the string values whose result was reported \n"
                      "//\t\tin step #1 by \"Find the difference in string values\" and to add/remove strings\n"
                      "//\t\tunder DIALOG/MENU sections whose result was reported in step #1 as well by \n"
                      "//\t\t\"Detect any missing IDs\".\n")
                  + QStringLiteral("//") + kMergeRule + u'\n' + QStringLiteral("STRINGTABLE\nBEGIN\n");
    // Collects the text piece by piece, and success is known only from finish() at the end, so the
    // additions before it are not checked one by one.
    RcsAnsiOutput output(outputPath, true, Rewrite(options));
    output += out;
    // The reference's strings in the reference's order, each with the target's text where the
    // target has the id; the target's own strings after them when they are kept.
    const ItemsBySectionId targetById = IndexBySectionId(target);
    for (const RcsLink* item = reference.head(); item; item = item->pNext) {
        // The lookup ignores case, but the line is written with the reference's spelling of the
        // id. When the target holds an id more than once, its first item supplies the text.
        const RcsLink* translated = targetById.find(item);
        output += FormatStringLine(item->strId, translated ? translated->strValue : item->strValue) + u'\n';
    }
    // The second index is needed for this option alone, so its cost is left out otherwise. These
    // items follow in the target's own order.
    if (options & RcsOptRcs1Extras) {
        const ItemsBySectionId referenceIds = IndexBySectionId(reference);
        for (const RcsLink* item = target.head(); item; item = item->pNext)
            if (!referenceIds.contains(item))
                output += FormatStringLine(item->strId, item->strValue) + u'\n';
    }
    output += QStringLiteral("END\n");
    return output.finish() ? 1 : 10;
}

namespace {

/// The items of primary whose section and id other lacks, in primary's (sorted) order.
QList<const RcsLink*> ItemsMissingIn(const RcsList& primary, const RcsList& other)
{
    // Duplicates in primary are each tested on their own, so an id that other lacks and primary
    // holds twice is listed twice. The result points into primary, which must stay alive and
    // unchanged while it is used.
    const ItemsBySectionId ids = IndexBySectionId(other);
    QList<const RcsLink*> out;
    for (const RcsLink* item = primary.head(); item; item = item->pNext)
        if (!ids.contains(item))
            out += item;
    return out;
}

/// The blocks of an extract: a heading before the first item of each section, "END" after it.
QString ExtractBlocks(const RcsList& primary, const QList<const RcsLink*>& items, bool full, const QString& menuPrefix)
{
    QString out;
    QString previousSection;
    bool open = false;
    // A dialog or menu block opens with the source text of the section's first item in primary. It
    // is looked up there because that item may exist in both files and then is not among the items
    // to be listed. Keys are folded, since section names are compared ignoring case.
    QHash<QString, const RcsLink*> firstOfSection;
    for (const RcsLink* item = primary.head(); item; item = item->pNext)
        if (!firstOfSection.contains(item->strSection.toCaseFolded()))
            firstOfSection.insert(item->strSection.toCaseFolded(), item);
    for (const RcsLink* item : items) {
        // A prefix test with case, so a section that begins with DIALOGEX is a dialog too.
        // Sections that are neither dialog nor menu are written as string tables.
        const bool dialog = item->strSection.startsWith(u"DIALOG");
        const bool menu = item->strSection.startsWith(u"MENU");
        // Header items are skipped before a block is opened. A section whose header is the only
        // missing item therefore leaves no empty BEGIN/END pair.
        if (dialog && item->strId == u"_DIALOG_HEADER")
            continue;
        if (menu && item->strId == u"_MENU_HEADER")
            continue;
        // The open flag is needed beside the comparison: previousSection starts out empty, so a
        // first item with an empty section would otherwise count as a continuation and get no
        // heading.
        if (!open || item->strSection.compare(previousSection, Qt::CaseInsensitive) != 0) {
            if (open)
                out += QStringLiteral("END\n\n");
            // The item itself is the fallback when the section is not in the map, which cannot
            // happen while the items come from primary.
            const RcsLink* first = firstOfSection.value(item->strSection.toCaseFolded(), item);
            if (dialog) {
                // The instructions say what to add to Rcs #1, so they are written for the new
                // items and left out for the obsolete ones.
                if (full)
                    out += QStringLiteral("//\n// Add the following dialog control(s) to the proper location in Rcs #1:\n"
                                          "// (Note that the dialog header may already exist there)\n//\n");
                out += first->strSource + QStringLiteral("\nBEGIN\n");
            } else if (menu) {
                if (full)
                    out += QStringLiteral("//\n// Add the following menu item(s) to the proper location in Rcs #1:\n"
                                          "// (Note that POPUP item(s) isn't listed here)\n//\n");
                out += first->strSource + QStringLiteral("\nBEGIN\n");
            } else {
                if (full)
                    out += QStringLiteral("//\n// Append the following string table to Rcs #1:\n//\n");
                out += QStringLiteral("STRINGTABLE\nBEGIN\n");
            }
            previousSection = item->strSection;
            open = true;
        }
        if (dialog)
            out += item->strSource + u'\n';
        else if (menu)
            out += FormatMenuItem(item->strKind, item->strValue, item->strId, item->strSource, item->strSection, menuPrefix)
                   + u'\n';
        else
            out += FormatStringLine(item->strId, item->strValue) + u'\n';
    }
    // Closes the last block, which no change of section has closed. When every item was skipped
    // nothing is open and the result is empty.
    if (open)
        out += QStringLiteral("END\n");
    return out;
}

} // namespace

// Lists what only the reference has and, with RcsOptRcs1Extras, also what only the target has.
// Returns 0 before touching the output when both lists are empty, 1 when the text was written and
// 10 when it was not.
int ExtractRcItems(const RcsList& target, const RcsList& reference, const QString& targetPath,
                   const QString& referencePath, const QString& outputPath, std::uint32_t options)
{
    // The order of the arguments decides the direction: items of the first list that the second
    // lacks. Reference first gives the new items, target first the obsolete ones.
    const QList<const RcsLink*> added = ItemsMissingIn(reference, target);
    const bool extras = options & RcsOptRcs1Extras;
    const QList<const RcsLink*> obsolete = extras ? ItemsMissingIn(target, reference) : QList<const RcsLink*>();
    if (added.isEmpty() && obsolete.isEmpty())
        return 0;
    QString out = QStringLiteral("//") + kMergeRule + u'\n' + FormatText("// %s\n", GetDateTimeText())
                  + FormatText("// Extracting strings which only exist in %s\n// (aka RCS2, Reference Source)\n", referencePath)
                  + QStringLiteral(
                      "//\n// WARNING:\n// This operation extracts the dialog controls, menu items,  the strings which\n"
                      "// only exist in Rcs #2.\n"
                      "// Although any additional menu items may be listed here, their orderings aren't\n"
                      "// same as Rcs #2 due to nature of POPUP menus; they do not have their own ID's\n"
                      "// which makes this application extremely difficult to reconstruct the original\n"
                      "// menu sequences. Therefore, this utility will only list any additional menus\n"
                      "// (except Popup menus; they won't be listed) ordered by menu ID, and you MUST\n"
                      "// use English version of Rcs #1 and Rcs #2 as references and manually modify\n"
                      "// the translated Rcs #1 to find the exact menu location.\n//\n"
                      "// 1.\tUsing the previous English resource file and the current English one, \n"
                      "//\t\tperform \"Find the difference in string values\" and \"Detect any missing\n"
                      "//\t\tIDs\" and keep both result files somewhere.\n"
                      "// 2.\tUsing the previous translated resource file, e.g. German file as Rcs #1,\n"
                      "//\t\tand the current English one as Rcs #2, perform \"Extract additional\n"
                      "//\t\tcontrols....\".\n"
                      "// 3.\tOpen Rcs #1 (previously translated resource file) and append the DIALOG\n"
                      "//\t\toutput and STRINGTABLE output of \"Extract additional controls which\n"
                      "//\t\tonly exist in Rcs #2\" to Rcs #1's DIALOG/STRINGTABLE.\n"
                      "// 4.\tGo through Rcs #1 file to place the menu items (reported below) to the\n"
                      "//\t\tcorrect location.\n")
                  + QStringLiteral("//") + kMergeRule + QStringLiteral("\n\n");
    if (!added.isEmpty()) {
        out += FormatText("// New controls found in Rcs 2 (%s)\n", referencePath) + QStringLiteral("//") + kMergeRule
               + QStringLiteral("\n\n");
        out += ExtractBlocks(reference, added, true, QStringLiteral("// Using Org sequence, add this"));
    }
    if (!obsolete.isEmpty()) {
        out += QStringLiteral("\n\n//") + kMergeRule + u'\n'
               + FormatText("// FYI, Obsolete controls found in Rcs 1 (%s)\n", targetPath) + QStringLiteral("//") + kMergeRule
               + QStringLiteral("\n\n");
        // The blocks are built from target here because the obsolete items come from it, and so
        // must the dialog and menu headings above them.
        out += ExtractBlocks(target, obsolete, false, QStringLiteral("//"));
    }
    return AppendAnsiText(outputPath, out, true, Rewrite(options)) ? 1 : 10;
}

namespace {

// Mc and Mtx are handled alike in this code: entries are matched with case and written through
// their own template. KeyValue ignores case, handles section lines and writes key, delimiter and
// value.
enum class LineFormat { Mc, Mtx, KeyValue };

/// One item of a re-written file as its line (or lines).
QString ItemLine(const RcsLink& item, LineFormat format, const QString& delimiter)
{
    // An item that is not an entry is written as its source text. Without one the id is written,
    // which is how a section line made by NewRcsLink with just section and id comes out. An item
    // with neither gives an empty line.
    if (!IsEntry(item))
        return item.strSource.isEmpty() && !item.strId.isEmpty() ? item.strId : item.strSource;
    // The template is the item's own strDetail, filled with id and value. A merged entry thus
    // keeps the layout of the reference and takes just the value from the target.
    if (format != LineFormat::KeyValue)
        return FillTemplate(item.strDetail, item.strId, item.strValue);
    // The key as read (trimmed), the delimiter, then the value with the blanks it had after the
    // delimiter. A key keeps its delimiter even with an empty value, so the line stays a key line.
    return item.strId + delimiter + item.strValue;
}

/// A section and id, compared with or without case.
struct EntryKey {
    QString section;
    QString id;
};
// Must be built with the same ignoreCase as the SameEntryKey beside it. With a folding comparison
// and a hash that minds case, "Name" and "NAME" would be equal and yet land in different places.
struct EntryKeyHash {
    bool ignoreCase;
    size_t operator()(const EntryKey& key) const
    {
        return ignoreCase ? HashFolded(key.id, HashFolded(key.section)) : qHashMulti(0, key.section, key.id);
    }
};
struct SameEntryKey {
    bool ignoreCase;
    bool operator()(const EntryKey& a, const EntryKey& b) const
    {
        const Qt::CaseSensitivity cs = ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
        return a.section.compare(b.section, cs) == 0 && a.id.compare(b.id, cs) == 0;
    }
};
/// The items of one key in list order, those taken from the front skipped. Most keys have one
/// item, which is held without an allocation of its own.
struct KeyItems {
    RcsLink* first = nullptr;
    std::vector<RcsLink*> more;
    size_t taken = 0;
    void push(RcsLink* item)
    {
        if (!first)
            first = item;
        else
            more.push_back(item);
    }
    RcsLink* front() const
    {
        // Null comes back both for a key that never got an item and for one whose items are used
        // up.
        if (taken == 0)
            return first;
        return taken - 1 < more.size() ? more[taken - 1] : nullptr;
    }
};
/// Items of a list by a key: the keys and items in the order added, found through a table of
/// slots (HashSlots) that holds each key's hash and its number there.
class ItemsByKey {
public:
    explicit ItemsByKey(bool ignoreCase) : m_hash{ignoreCase}, m_same{ignoreCase} {}
    void reserve(size_t count)
    {
        m_slots.reserve(count);
        m_keys.reserve(count);
        m_items.reserve(count);
    }
    /// The items of the key, null when it has none.
    KeyItems* find(const EntryKey& key)
    {
        return const_cast<KeyItems*>(std::as_const(*this).find(key));
    }
    const KeyItems* find(const EntryKey& key) const
    {
        const size_t number = numberOf(m_hash(key), key);
        return number == 0 ? nullptr : &m_items[number - 1];
    }
    /// The items of the key, added empty when it has none.
    KeyItems& operator[](const EntryKey& key)
    {
        const size_t hash = m_hash(key);
        if (const size_t number = numberOf(hash, key))
            return m_items[number - 1];
        m_keys.push_back(key);
        m_items.emplace_back();
        // Called after the key was pushed, so m_keys.size() is already the number of the new key:
        // the first key gets 1.
        m_slots.add(hash, m_keys.size());
        return m_items.back();
    }

private:
    /// 1 + the place of the key in m_keys, 0 when it is not there.
    size_t numberOf(size_t hash, const EntryKey& key) const
    {
        return m_slots.find(hash, [&](size_t number) { return m_same(m_keys[number - 1], key); });
    }

    EntryKeyHash m_hash;
    SameEntryKey m_same;
    HashSlots<size_t> m_slots;
    std::vector<EntryKey> m_keys;
    std::vector<KeyItems> m_items;
};

/// What the writers look up in the reference list, so that each target entry costs a lookup
/// rather than a walk of the list: the entries by section and id (KV entries ignoring case),
/// the section lines by their text, and the last entry or section line of each section (where
/// an entry the reference lacks is added).
class ReferenceIndex {
public:
    // One walk of the list fills the three tables. From then on items have to be added and removed
    // through this object, or the tables would point at freed items or miss new ones. Sections are
    // matched ignoring case for every format, entries for key/value files alone.
    ReferenceIndex(RcsList& list, bool keyValue)
        : m_list(list), m_entries(keyValue), m_sectionLines(true),
          m_lastOfSection(0, EntryKeyHash{true}, SameEntryKey{true})
    {
        m_entries.reserve(size_t(list.size()));
        for (RcsLink* p = list.head(); p; p = p->pNext) {
            if (IsEntry(*p))
                m_entries[{p->strSection, p->strId}].push(p);
            else if (IsSectionLine(*p))
                m_sectionLines[{QString(), p->strId}].push(p);
            // A later item overwrites an earlier one, so the last of the section remains. Other
            // lines do not count: with an entry, a comment and then the next section, a new entry
            // goes right after the entry and before the comment.
            if (IsEntry(*p) || IsSectionLine(*p))
                m_lastOfSection[{p->strSection, QString()}] = p;
        }
    }
    /// The first entry with this section and id, or null.
    RcsLink* Entry(const QString& section, const QString& id) const
    {
        const KeyItems* items = m_entries.find({section, id});
        return items ? items->front() : nullptr;
    }
    /// Where a new entry of the section goes: after the section's last entry or section line.
    RcsLink* LastOfSection(const QString& section) const
    {
        const auto it = m_lastOfSection.find({section, QString()});
        return it == m_lastOfSection.end() ? nullptr : it->second;
    }
    /// Links item after pos (null: at the end) and takes it into the index.
    void Insert(RcsLink* pos, RcsLink* item)
    {
        if (pos)
            m_list.insertAfter(pos, item);
        else
            m_list.append(item);
        if (IsEntry(*item))
            m_entries[{item->strSection, item->strId}].push(item);
        // Added after the section's last item (or at the end), it is the section's last now.
        m_lastOfSection[{item->strSection, QString()}] = item;
    }
    /// Removes and frees the first entry with this section and id; false when there is none.
    bool RemoveEntry(const QString& section, const QString& id) { return Remove(m_entries, {section, id}); }
    /// Removes and frees the first section line of this text (ignoring case).
    void RemoveSectionLine(const QString& line) { Remove(m_sectionLines, {QString(), line}); }

private:
    // Each call uses up one item, so duplicates are paired off: two equal keys in the target
    // remove two in the reference, and a third finds none and returns false. m_lastOfSection is
    // not updated, so LastOfSection must not be used after a removal.
    bool Remove(ItemsByKey& index, const EntryKey& key)
    {
        KeyItems* items = index.find(key);
        if (!items || !items->front())
            return false;
        // The item is removed before the count moves on, because front() depends on the count; the
        // other way round the next item would be freed instead. The keys are copies of the strings
        // and do not suffer from the item being freed.
        m_list.remove(items->front());
        ++items->taken;
        return true;
    }

    RcsList& m_list;
    ItemsByKey m_entries;
    ItemsByKey m_sectionLines;
    std::unordered_map<EntryKey, RcsLink*, EntryKeyHash, SameEntryKey> m_lastOfSection;
};

// The texts between the items, already carrying the comment prefix of the format. Their lines end
// in "\n" and are converted on writing when the reference uses CRLF.
struct WriterText {
    QString head;
    QString obsoleteHead;
    QString obsoleteRule;
};

// Works in two steps: edits the reference list entry by entry from the target, then writes what
// the list holds. A merge sets values and may insert; an extract removes what both files have, so
// the rest is what only the reference has. Returns 0 without writing when there is nothing to
// report, 1 when written, 10 when writing failed.
int WriteMergedOrExtracted(const QString& referencePath, const QString& outputPath, std::uint32_t options,
                           RcsList& reference, const RcsList& target, LineFormat format, const QString& delimiter,
                           const WriterText& text)
{
    // Only the reference's encoding, mark and line ends are needed, not its text.
    RcsSourceText source;
    ReadRcsSourceText(referencePath, source);
    // The output is about the size of the reference: room for it (and a CR for each line) is
    // made once, instead of the text being copied again at every growth.
    const qsizetype expected = source.text.size() + source.text.count(u'\n') + text.head.size() + 2;
    source.text = QString();
    const bool merge = options & RcsOptMerge;
    const bool extras = options & RcsOptRcs1Extras;
    const bool keyValue = format == LineFormat::KeyValue;
    int changes = 0;
    QList<const RcsLink*> obsolete;
    ReferenceIndex index(reference, keyValue);
    for (const RcsLink* entry = target.head(); entry; entry = entry->pNext) {
        // A section line found in both files is dropped from an extract like an entry that both
        // have. A merge passes over it: the section line is made further down, and only when an
        // added entry needs it.
        if (keyValue && IsSectionLine(*entry)) {
            if (!merge)
                index.RemoveSectionLine(entry->strId);
            continue;
        }
        if (!IsEntry(*entry))
            continue;
        if (merge) {
            if (RcsLink* found = index.Entry(entry->strSection, entry->strId)) {
                // Only the value is replaced; id, template and place stay those of the reference.
                // The change counts even when the value was equal already. If the target repeats a
                // key, each one sets the same first item and the last value wins.
                found->strValue = entry->strValue;
                ++changes;
                continue;
            }
            if (!extras)
                continue;
            // Insert records each new entry as the last of its section, so several new entries of
            // one section keep the order they have in the target.
            RcsLink* after = index.LastOfSection(entry->strSection);
            if (!after && keyValue && !entry->strSection.isEmpty()) {
                // A section only the target has comes with its section line.
                RcsLink* sectionLine = NewRcsLink(entry->strSection, entry->strSection);
                index.Insert(nullptr, sectionLine);
                after = sectionLine;
            }
            // The reference list owns and later frees what is inserted, while the target is const
            // and keeps its items, so a copy goes in.
            index.Insert(after, CloneRcsLink(*entry));
            ++changes;
        } else if (!index.RemoveEntry(entry->strSection, entry->strId) && extras) {
            // The removal stands first in the condition because it has to happen with or without
            // the extras option. The pointer is borrowed from target, which lives until the output
            // is written.
            obsolete += entry;
        }
    }
    // For a merge the number of changes decides. An extract looks at what is left, and any
    // remaining item counts, also one that is not an entry.
    if (merge ? changes == 0 : (reference.isEmpty() && obsolete.isEmpty()))
        return 0;
    // The line ends go in line by line, so that the whole text is not copied once more.
    const bool crlf = source.crlf;
    QString out;
    // Sized from the reference, so added entries or an obsolete part may still make the text grow;
    // the reserve saves copying and sets no limit.
    out.reserve(expected);
    auto lines = [crlf, &out](QStringView piece) {
        if (crlf)
            AppendCrLf(out, piece);
        else
            out += piece;
    };
    const QString eol = crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    lines(text.head);
    for (const RcsLink* item = reference.head(); item; item = item->pNext) {
        lines(ItemLine(*item, format, delimiter));
        out += eol;
    }
    out += eol;
    if (!merge && !obsolete.isEmpty()) {
        lines(u'\n' + text.obsoleteRule + text.obsoleteHead + text.obsoleteRule);
        for (const RcsLink* item : obsolete) {
            lines(ItemLine(*item, format, delimiter));
            out += eol;
        }
        out += eol;
    }
    return WriteRcsOutput(outputPath, source.encoding, source.hasBom, out, Rewrite(options)) ? 1 : 10;
}

} // namespace

// Shared by both message formats. A null targetItems means the target is read here; otherwise the
// caller's list is used and left unchanged. The reference list is edited, so it no longer matches
// its file afterwards.
static int MergeMcOrMtx(const QString& referencePath, const QString& targetPath, std::uint32_t options,
                        const QString& outputPath, RcsList& reference, const RcsList* targetItems, bool mc)
{
    RcsList target;
    if (!targetItems) {
        // The target is read as for an extract even when the run is a merge. The unchanged options
        // go to the writer, so the merge bit still decides there.
        const std::uint32_t readOptions = (options & ~std::uint32_t(RcsOptMerge)) | RcsOptExtract;
        const int read = mc ? ReadMcFile(targetPath, readOptions, target) : ReadMtxFile(targetPath, readOptions, target);
        if (read == RcsReadCannotOpen)
            return 10;
        if (read == RcsReadRefused)
            return -1;
        // Points at the local list, which therefore has to live to the end of the function and is
        // declared outside this block.
        targetItems = &target;
    }
    // The message-compiler head is commented with ";"; the message table's has no prefix.
    const QString c = mc ? QStringLiteral(";") : QString();
    WriterText text;
    text.head = c + kMergeRule + u'\n' + c + u' ' + GetDateTimeText() + u'\n';
    if (options & RcsOptMerge)
        text.head += c + QStringLiteral(" Merging to ") + targetPath + QStringLiteral(" (aka RCS1, Current Target)\n; using ")
                     + referencePath + QStringLiteral(" (aka RCS2, Reference Source)\n");
    else
        text.head += c + QStringLiteral(" Extracting the strings only existing in ") + referencePath
                     + QStringLiteral(" (aka RCS2, Reference Source)\n");
    text.head += c + kMergeRule + u'\n';
    text.obsoleteRule = c + kMergeRule + u'\n';
    text.obsoleteHead = c + QStringLiteral(" Obsolete control(s) existin in ") + targetPath + QStringLiteral(" (aka RCS1)\n");
    return WriteMergedOrExtracted(referencePath, outputPath, options, reference, *targetItems,
                                  mc ? LineFormat::Mc : LineFormat::Mtx, {}, text);
}

int MergeMcFiles(const QString& referencePath, const QString& targetPath, std::uint32_t options,
                 const QString& outputPath, RcsList& reference, const RcsList* targetItems)
{
    return MergeMcOrMtx(referencePath, targetPath, options, outputPath, reference, targetItems, true);
}

int MergeMtxFiles(const QString& referencePath, const QString& targetPath, std::uint32_t options,
                  const QString& outputPath, RcsList& reference, const RcsList* targetItems)
{
    return MergeMcOrMtx(referencePath, targetPath, options, outputPath, reference, targetItems, false);
}

// The key/value counterpart of MergeMcOrMtx, with the comment mark and the delimiter given by the
// caller. The mark is put before the lines of the heading, so that they read as comments when the
// output is read again.
int MergeKeyValueFiles(const QString& referencePath, const QString& targetPath, const QString& comment,
                       const QString& delimiter, std::uint32_t options, const QString& outputPath, RcsList& reference,
                       const RcsList* targetItems)
{
    RcsList target;
    int read = RcsReadOk;
    if (!targetItems) {
        const std::uint32_t readOptions = (options & ~std::uint32_t(RcsOptMerge)) | RcsOptExtract;
        read = ReadKeyValueFile(targetPath, comment, delimiter, readOptions, target);
        if (read == RcsReadCannotOpen)
            return 10;
        if (read == RcsReadRefused) {
            // A refused run gives the reference list back empty, so the caller must not expect its
            // items after -1.
            FreeRcsLinkList(reference);
            return -1;
        }
        targetItems = &target;
    }
    WriterText text;
    text.head = comment + kMergeRule + u'\n' + comment + u' ' + GetDateTimeText() + u'\n';
    if (options & RcsOptMerge)
        text.head += comment + QStringLiteral(" Merging to ") + targetPath + QStringLiteral(" (aka RCS1, Current Target)\n")
                     + comment + QStringLiteral("using ") + referencePath + QStringLiteral(" (aka RCS2, Reference Source)\n");
    else
        text.head += comment + QStringLiteral(" Extracting strings which only exist in ") + referencePath
                     + QStringLiteral(" (aka RCS2, Reference Source)\n");
    text.head += comment + kMergeRule + u'\n';
    text.obsoleteRule = comment + kMergeRule + u'\n';
    text.obsoleteHead = comment + QStringLiteral(" Obsolete control(s) existin in ") + targetPath + QStringLiteral(" (aka RCS1)\n");
    const int result = WriteMergedOrExtracted(referencePath, outputPath, options, reference, *targetItems, LineFormat::KeyValue,
                                              delimiter, text);
    // Only a written result is turned into 99. A 0 or 10 passes through, so the note about
    // comments does not hide that nothing was written.
    return result == 1 && read == RcsReadWithComments ? RcsReadWithComments : result;
}

// A merge writes a whole RESX file with the header and trailer of the reference around the merged
// entries. An extract writes a plain text report instead. Both edit the reference list; the target
// is copied from and stays as it is.
int MergeResxFiles(RcsList& target, RcsList& reference, const QString& referenceHeader,
                   const QString& referenceTrailer, const QString& targetPath, const QString& referencePath,
                   const QString& outputPath, std::uint32_t options)
{
    const bool merge = options & RcsOptMerge;
    const bool extras = options & RcsOptRcs1Extras;
    int changes = 0;
    RcsList obsolete;
    for (const RcsLink* item = target.head(); item; item = item->pNext) {
        if (merge) {
            // The call takes over the item it is given, so it gets a copy. The extras option says
            // whether target entries that the reference lacks are kept.
            changes += MergeRcsLinkSorted(CloneRcsLink(*item), extras, reference);
        } else if (!UnlinkRcsLink(reference, item->strSection, item->strId) && extras) {
            // A sorted insert, so the obsolete entries come out in sorted order and an exact
            // duplicate is freed instead of listed twice.
            InsertRcsLinkSorted(CloneRcsLink(*item), obsolete);
            ++changes;
        }
    }
    if (merge) {
        if (changes == 0)
            return 0;
        const bool written = WriteResxEntries(outputPath, ToCrLf(referenceHeader), reference,
                                              ToCrLf(referenceTrailer), Rewrite(options));
        return written ? 1 : 10;
    }
    // By now the reference holds just the entries the target lacks. With those and the obsolete
    // ones both empty, no file is touched.
    if (reference.isEmpty() && obsolete.isEmpty())
        return 0;
    QString out = kMergeRule + QStringLiteral("\r\n ") + GetDateTimeText() + QStringLiteral("\r\n")
                  + QStringLiteral(" Extracting the entries only existing in ") + referencePath
                  + QStringLiteral(" (aka RCS2, Reference Source)\r\n") + kMergeRule + QStringLiteral("\r\n");
    // Reached with an empty reference only when there are obsolete entries to list, so the report
    // says why its first part is empty.
    if (reference.isEmpty())
        out += QStringLiteral("No additional item found...\r\n\r\n");
    for (const RcsLink* item = reference.head(); item; item = item->pNext)
        AppendResxEntryText(out, *item);
    if (!obsolete.isEmpty()) {
        out += QStringLiteral("\r\n") + kMergeRule + QStringLiteral("\r\n Obsolete entries existing in ") + targetPath
               + QStringLiteral(" (aka RCS1)\r\n") + kMergeRule + QStringLiteral("\r\n");
        for (const RcsLink* item = obsolete.head(); item; item = item->pNext)
            AppendResxEntryText(out, *item);
        out += QStringLiteral("\r\n");
    }
    return WriteRcsOutput(outputPath, TE_UTF8, false, out, Rewrite(options)) ? 1 : 10;
}

// Returns 1 when the output was written, 0 when there was nothing to write, 10 when a file cannot
// be read or written, and -1 when the user refused a line. 99 stands for success with lines taken
// as comments, except for RC, where it comes from a reader and ends the run. Without RcsOptMerge
// the run is an extract.
int MergeResourceFiles(QString referencePath, QString targetPath, QString comment, QString delimiter,
                       QString outputPath, std::uint32_t options)
{
    const QString format = ResourceFormatName(referencePath);
    if (referencePath.isEmpty() || targetPath.isEmpty() || outputPath.isEmpty() || !PathExists(referencePath)
        || !PathExists(targetPath))
        return 10;
    // One rule for the processed files: _1 shows Rcs #1 (the target), _2 the reference.
    const QString processedTarget = GetProcessedFileName1(outputPath);
    const QString processedReference = GetProcessedFileName2(outputPath);
    RcsList reference, target;
    // RcsReadWithComments is not fatal here: the run goes on and the code is put into the result
    // at the end.
    auto fatal = [](int r) { return r == RcsReadCannotOpen || r == RcsReadRefused; };
    // The processed files are outputs as well: one that cannot be written fails the run.
    auto dumpBoth = [&](const RcsList& targetList, const RcsList& referenceList) {
        // The target is written first, and the reference is not attempted when that fails.
        return DumpResourceItems(targetList, processedTarget, format)
               && DumpResourceItems(referenceList, processedReference, format);
    };
    int readResult = RcsReadOk;
    int result = 0;
    if (format == u"RC") {
        int r = ReadRcFile(referencePath, options, reference);
        // Stricter than the other formats: any result but RcsReadOk ends the run and is handed to
        // the caller as it is.
        if (r != RcsReadOk)
            return r;
        r = ReadRcFile(targetPath, options, target);
        if (r != RcsReadOk)
            return r;
        result = (options & RcsOptMerge)
                     ? MergeRcStringTables(target, reference, targetPath, referencePath, outputPath, options)
                     : ExtractRcItems(target, reference, targetPath, referencePath, outputPath, options);
        // The RC routines take both lists as const, so dumping after them still shows the lists as
        // read. A failed dump replaces the result with 10 even though the output may have been
        // written.
        if (!dumpBoth(target, reference))
            return 10;
        return result;
    }
    if (format == u"MC" || format == u"MTX") {
        auto read = format == u"MC" ? ReadMcFile : ReadMtxFile;
        readResult = read(referencePath, options, reference);
        if (fatal(readResult))
            return readResult;
        const int second = read(targetPath, options, target);
        if (fatal(second))
            return second;
        // Has to come before the merge, which edits the reference list. Dumped afterwards, _2
        // would show merged values, or just the leftovers of an extract.
        if (!dumpBoth(target, reference))
            return 10;
        result = format == u"MC" ? MergeMcFiles(referencePath, targetPath, options, outputPath, reference, &target)
                                 : MergeMtxFiles(referencePath, targetPath, options, outputPath, reference, &target);
        // The target list is handed over already read, so the routine cannot know about comment
        // lines in either file; the code is added here, and to a written result alone.
        if (result == 1 && (readResult == RcsReadWithComments || second == RcsReadWithComments))
            result = RcsReadWithComments;
        return result;
    }
    if (format == u"RESX") {
        ResxText referenceText, targetText;
        if (ReadResxFile(referencePath, reference, referenceText) == RcsReadCannotOpen)
            return 10;
        if ((options & RcsOptResxUtf8Copy) && WriteResxUtf8Copy(referencePath, referenceText, reference) < 0)
            return 10;
        if (ReadResxFile(targetPath, target, targetText) == RcsReadCannotOpen)
            return 10;
        // When both paths are the same text the copy was made just above, so it is not made a
        // second time.
        if ((options & RcsOptResxUtf8Copy) && targetPath != referencePath
            && WriteResxUtf8Copy(targetPath, targetText, target) < 0)
            return 10;
        // A difference is reported but does not stop the run. A merge then goes on with the header
        // of the reference.
        if (referenceText.header != targetText.header)
            AppMessageBox(FormatString("%s\nand\n%s\nhave a different version format.", referencePath, targetPath),
                          MB_OK | MB_ICONEXCLAMATION);
        // Before the merge for the same reason as with the message files: the reference list is
        // changed by it.
        if (!dumpBoth(target, reference))
            return 10;
        return MergeResxFiles(target, reference, referenceText.header, referenceText.trailer, targetPath, referencePath,
                              outputPath, options);
    }
    // These two formats have a fixed syntax, so whatever the caller passed is replaced. The
    // parameters are copies, and the caller's strings do not change. Other formats that get this
    // far use the comment mark and delimiter as given.
    if (format.compare(u"INI", Qt::CaseInsensitive) == 0 || format.compare(u"IPS", Qt::CaseInsensitive) == 0) {
        comment = QStringLiteral(";");
        delimiter = QStringLiteral("=");
    }
    readResult = ReadKeyValueFile(referencePath, comment, delimiter, options, reference);
    if (fatal(readResult))
        return readResult;
    RcsList targetItems;
    const int second = ReadKeyValueFile(targetPath, comment, delimiter, options, targetItems);
    if (fatal(second))
        return second;
    // Again ahead of the merge, while the reference list still matches its file.
    if (!dumpBoth(targetItems, reference))
        return 10;
    result = MergeKeyValueFiles(referencePath, targetPath, comment, delimiter, options, outputPath, reference, &targetItems);
    // MergeKeyValueFiles reports 99 by itself only when it reads the target. Here it is given the
    // list, so comment lines in either file are accounted for at this point.
    if (result == 1 && (readResult == RcsReadWithComments || second == RcsReadWithComments))
        result = RcsReadWithComments;
    return result;
}
