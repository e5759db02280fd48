#pragma once
// The items of a resource source and the lists the readers build and the writers walk.
//
// A list is kept in one of two ways: in file order (AppendRcsLink, for the writers that
// reproduce a file) or in sorted order (InsertRcsLinkSorted, for compares and the display).
// A sorted list keeps an index of its (section, id) groups, so an insert costs a lookup and a
// walk of one group, not of the whole list. Items are owned by the list that holds them;
// removing an item frees it, and freeing a list frees every item and its children.
#include <QtCore/QString>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class RcsList;

/// One item of a resource source (what each reader stores: see the readers' headers).
struct RcsLink {
    QString strSection;
    QString strId;
    QString strValue;
    QString strKind;
    QString strDetail;
    QString strSource;
    RcsLink* pNext = nullptr;
    RcsLink* pPrev = nullptr;
    /// The child list (one level, display mode only); null when the item has none.
    std::unique_ptr<RcsList> children;
    std::int32_t nChildren = 0;

    RcsLink* firstChild() const;
};

/// The option word of a run.
enum RcsOptions : std::uint32_t {
    RcsOptCheckFormat = 0x1,
    RcsOptMissingIds = 0x2,
    RcsOptStringValues = 0x4,
    RcsOptMerge = 0x8,
    RcsOptExtract = 0x10,
    RcsOptSideBySide = 0x20,
    RcsOptRcs1Extras = 0x100,
    /// Never set by the dialog: outputs are written anew instead of appended to.
    RcsOptRewriteOutput = 0x200,
    RcsOptEvenQuotesOk = 0x400,
    RcsOptResxUtf8Copy = 0x800,
};

/// What a reader returns.
enum RcsReadResult : int {
    RcsReadOk = 1,
    RcsReadWithComments = 99,   ///< read; an unrecognised line was taken as a comment
    RcsReadCannotOpen = 10,     ///< cannot be opened (RESX: or empty)
    RcsReadRefused = -1,        ///< the user refused to take a line as a comment; list freed
};

/// A list of items with one owner.
class RcsList {
public:
    RcsList() = default;
    RcsList(const RcsList&) = delete;
    RcsList& operator=(const RcsList&) = delete;
    ~RcsList();

    RcsLink* head() const { return m_head; }
    RcsLink* tail() const { return m_tail; }
    bool isEmpty() const { return !m_head; }
    qsizetype size() const { return m_size; }

    /// Frees every item (and its children); the list becomes empty.
    void clear();
    /// From beginBulk to endBulk sorted inserts are collected and sorted once at the end (the
    /// order and the duplicate rule are those of single inserts; the insert returns the new
    /// item even when it will turn out a duplicate). For readers that insert many items and
    /// look at none of them before the end.
    void beginBulk() { m_bulk = true; }
    void endBulk();
    /// Links item after the last one. Null is ignored.
    void append(RcsLink* item);
    /// Sorted insert (InsertRcsLinkSorted).
    RcsLink* insertSorted(RcsLink* item);
    /// Links item directly after pos (null pos: at the head).
    void insertAfter(RcsLink* pos, RcsLink* item);
    /// Unlinks item and frees it.
    void remove(RcsLink* item);
    /// The first item with this section and id, both ignoring case (null when none).
    RcsLink* findGroup(const QString& section, const QString& id) const;
    /// The first item with this section and id, both with case (null when none).
    RcsLink* findExact(const QString& section, const QString& id) const;
    /// Unlinks the first item and hands it over (null when empty).
    RcsLink* takeHead();
    /// The first item whose first five strings equal those of item ignoring case, or null.
    /// groupFirst given: set to what findGroup gives for the item's section and id.
    RcsLink* find(const RcsLink& item, RcsLink** groupFirst = nullptr) const;

private:
    struct GroupKeyLess {
        bool operator()(const std::pair<QString, QString>& a, const std::pair<QString, QString>& b) const;
    };
    struct Group {
        RcsLink* first = nullptr;
        RcsLink* last = nullptr;
    };
    using GroupMap = std::map<std::pair<QString, QString>, Group, GroupKeyLess>;
    void link(RcsLink* before, RcsLink* item);
    void unindex(RcsLink* item);
    void unlinkOnly(RcsLink* item);
    /// Builds the group index of a sorted list when a bulk insert left it to be made.
    void ensureIndex() const;
    /// The group of this section and id, or end (the index must be in use).
    GroupMap::iterator lookup(const QString& section, const QString& id) const;
    /// Empties the group index.
    void dropGroups() const;

    RcsLink* m_head = nullptr;
    RcsLink* m_tail = nullptr;
    qsizetype m_size = 0;
    /// Groups of equal (section, id), ignoring case; kept only while the list is sorted.
    mutable GroupMap m_groups;
    /// The group found last (end when none): lookups in the list's own order find the next
    /// one beside it instead of searching the tree.
    mutable GroupMap::iterator m_hint = m_groups.end();
    bool m_indexed = true;
    /// Sorted, but the index is made only when an insert or a lookup needs it.
    mutable bool m_indexPending = false;
    bool m_bulk = false;
    std::vector<RcsLink*> m_pending;
};

/// beginBulk for its lifetime when enabled.
class RcsBulkInsert {
public:
    RcsBulkInsert(RcsList& list, bool enabled) : m_list(enabled ? &list : nullptr)
    {
        if (m_list)
            m_list->beginBulk();
    }
    ~RcsBulkInsert()
    {
        if (m_list)
            m_list->endBulk();
    }
    RcsBulkInsert(const RcsBulkInsert&) = delete;
    RcsBulkInsert& operator=(const RcsBulkInsert&) = delete;

private:
    RcsList* m_list;
};

/// Order of sorted lists: section and id ignoring case, then kind, value and detail with case.
/// Negative, zero or positive.
int CompareRcsLinks(const RcsLink& a, const RcsLink& b);

/// The order of the case-folded forms of two texts (QString::toCaseFolded, then code unit by
/// code unit): negative, zero or positive. ASCII text is folded on the fly, without copies.
int CompareFolded(QStringView a, QStringView b);
/// A hash of the case-folded form of the text: equal for texts CompareFolded finds equal.
size_t HashFolded(QStringView text, size_t seed = 0);

/// A new item holding the six strings, all words zero.
RcsLink* NewRcsLink(const QString& section, const QString& id, const QString& value = {},
                    const QString& kind = {}, const QString& detail = {}, const QString& source = {});
/// A new item with the same six strings, all words zero.
RcsLink* CloneRcsLink(const RcsLink& item);
/// Frees the item (not linked in a list).
void DeleteRcsLink(RcsLink* item);
void FreeRcsLinkList(RcsList& list);
RcsLink* FindRcsLink(const RcsList& list, const RcsLink& item);
/// Inserts at the sorted place; returns the item, or the existing equal item when the new one
/// is a duplicate (the new one is then logged and freed); null for a null item.
RcsLink* InsertRcsLinkSorted(RcsLink* item, RcsList& list);
/// Updates or inserts (RESX merge): 1 when the list changed, 0 otherwise. Takes the item.
int MergeRcsLinkSorted(RcsLink* item, bool keep, RcsList& list);
/// MergeRcsLinkSorted of a copy of every item of source in its order: the number of changes.
/// The items of each (section, id) group of list are looked up by their strings, so a group of
/// many items (one id throughout) costs its size once, not once per item.
int MergeRcsListSorted(const RcsList& source, bool keep, RcsList& list);
void AppendRcsLink(RcsLink* item, RcsList& list);
void AppendRcsLinkChild(RcsLink* parent, RcsLink* item);
void InsertRcsLinkChildSorted(RcsLink* parent, RcsLink* item);
/// Sets the value of the first item with this section and id; when there is none and add is
/// set, adds a new item (section, id, value, "", detail) after the last item of its section.
/// caseSensitive false matches section and id ignoring case. Returns the item or null.
RcsLink* SetRcsLinkValue(RcsList& list, const QString& section, const QString& id, const QString& value,
                         bool add, const QString& detail, bool caseSensitive = true);
/// Unlinks and frees the first item with this section and id. True when one was removed.
bool RemoveRcsLink(RcsList& list, const QString& section, const QString& id, bool caseSensitive = true);
bool UnlinkRcsLink(RcsList& list, const QString& section, const QString& id);

/// Replaces the first four consecutive numbers of the text by " ..... ".
void ElideCoordinates(QString& text);
/// True for the extensions .RC, .RC2, .MC, .MTX, .RESX, .INI and .IPS in any case.
bool IsKnownResourceFormat(const QString& path);
/// The extension of the path's file name with its dot ("" when the name has none).
QString FileExtension(const QString& path);
QString GetProcessedFileName1(const QString& outputPath);
QString GetProcessedFileName2(const QString& outputPath);
