#include "rondavy/core/RcsLink.h"

#include "Common/log/ProgramLog.h"
#include "rondavy/core/FirstItemSet.h"
#include "rondavy/core/RcsHelpers.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>

RcsLink* RcsLink::firstChild() const
{
    return children ? children->head() : nullptr;
}

RcsList::~RcsList()
{
    clear();
}

void RcsList::clear()
{
    for (RcsLink* item : m_pending)
        delete item;
    m_pending.clear();
    m_bulk = false;
    RcsLink* item = m_head;
    while (item) {
        RcsLink* next = item->pNext;
        delete item;
        item = next;
    }
    m_head = m_tail = nullptr;
    m_size = 0;
    dropGroups();
    m_indexed = true;
    m_indexPending = false;
}

namespace {

/// QString::compare without case: ASCII is folded in place, the rest from the first other
/// character on is left to that compare.
int CompareCaseless(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x >= 0x80 || y >= 0x80)
            return a.mid(i).compare(b.mid(i), Qt::CaseInsensitive);
        const char16_t fx = x >= u'A' && x <= u'Z' ? char16_t(x + (u'a' - u'A')) : x;
        const char16_t fy = y >= u'A' && y <= u'Z' ? char16_t(y + (u'a' - u'A')) : y;
        if (fx != fy)
            return fx < fy ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

} // namespace

bool RcsList::GroupKeyLess::operator()(const std::pair<QString, QString>& a,
                                       const std::pair<QString, QString>& b) const
{
    // Looked up once or more for every item of a merge or compare: the common ASCII ids are
    // compared without the general case-insensitive compare.
    const int bySection = CompareCaseless(a.first, b.first);
    if (bySection)
        return bySection < 0;
    return CompareCaseless(a.second, b.second) < 0;
}

void RcsList::link(RcsLink* before, RcsLink* item)
{
    // Links item in front of before (null: at the end).
    item->pNext = before;
    item->pPrev = before ? before->pPrev : m_tail;
    if (item->pPrev)
        item->pPrev->pNext = item;
    else
        m_head = item;
    if (before)
        before->pPrev = item;
    else
        m_tail = item;
    ++m_size;
}

void RcsList::append(RcsLink* item)
{
    if (!item)
        return;
    // A list built in file order is no longer sorted: its index is dropped for good.
    if (m_head) {
        m_indexed = false;
        m_indexPending = false;
        dropGroups();
    }
    link(nullptr, item);
    if (m_indexed)
        m_groups[{item->strSection, item->strId}] = Group{item, item};
}

void RcsList::insertAfter(RcsLink* pos, RcsLink* item)
{
    if (!item)
        return;
    m_indexed = false;
    m_indexPending = false;
    dropGroups();
    link(pos ? pos->pNext : m_head, item);
}

int CompareRcsLinks(const RcsLink& a, const RcsLink& b)
{
    if (int c = a.strSection.compare(b.strSection, Qt::CaseInsensitive))
        return c;
    if (int c = a.strId.compare(b.strId, Qt::CaseInsensitive))
        return c;
    if (int c = a.strKind.compare(b.strKind))
        return c;
    if (int c = a.strValue.compare(b.strValue))
        return c;
    return a.strDetail.compare(b.strDetail);
}

namespace {

char16_t FoldAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

} // namespace

int CompareFolded(QStringView a, QStringView b)
{
    // The folded form of an ASCII character is one character; at the first other character
    // the rest of both texts is folded and compared.
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x >= 0x80 || y >= 0x80)
            return a.mid(i).toString().toCaseFolded().compare(b.mid(i).toString().toCaseFolded());
        const char16_t fx = FoldAscii(x);
        const char16_t fy = FoldAscii(y);
        if (fx != fy)
            return fx < fy ? -1 : 1;
    }
    // A folded text is empty only when the text is.
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

size_t HashFolded(QStringView text, size_t seed)
{
    size_t h = seed ^ 0xcbf29ce484222325ull;
    auto mix = [&h](char16_t c) { h = (h ^ c) * 0x100000001b3ull; };
    bool ascii = true;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        for (const QChar c : text)
            mix(FoldAscii(c.unicode()));
    } else {
        for (const QChar c : text.toString().toCaseFolded())
            mix(c.unicode());
    }
    mix(0xFFFF);   // ends the text, so that two texts hashed one after the other stay apart
    return h;
}

static bool SameFirstFive(const RcsLink& a, const RcsLink& b)
{
    return a.strSection.compare(b.strSection, Qt::CaseInsensitive) == 0
           && a.strId.compare(b.strId, Qt::CaseInsensitive) == 0
           && a.strValue.compare(b.strValue, Qt::CaseInsensitive) == 0
           && a.strKind.compare(b.strKind, Qt::CaseInsensitive) == 0
           && a.strDetail.compare(b.strDetail, Qt::CaseInsensitive) == 0;
}

namespace {

/// The first five strings of an item as SameFirstFive compares them.
struct FirstFiveHash {
    size_t operator()(const RcsLink* item) const
    {
        size_t hash = HashFolded(item->strSection);
        for (const QString* text : {&item->strId, &item->strValue, &item->strKind, &item->strDetail})
            hash = HashFolded(*text, hash);
        return hash;
    }
};

struct SameFirstFiveOf {
    bool operator()(const RcsLink* a, const RcsLink* b) const { return SameFirstFive(*a, *b); }
};

} // namespace

void RcsList::dropGroups() const
{
    m_groups.clear();
    m_hint = m_groups.end();
}

RcsList::GroupMap::iterator RcsList::lookup(const QString& section, const QString& id) const
{
    auto same = [&](GroupMap::iterator it) {
        return CompareCaseless(it->first.first, section) == 0 && CompareCaseless(it->first.second, id) == 0;
    };
    if (m_hint != m_groups.end()) {
        if (same(m_hint))
            return m_hint;
        const auto next = std::next(m_hint);
        if (next != m_groups.end() && same(next))
            return m_hint = next;
    }
    const auto it = m_groups.find({section, id});
    if (it != m_groups.end())
        m_hint = it;
    return it;
}

void RcsList::ensureIndex() const
{
    if (!m_indexPending)
        return;
    m_indexPending = false;
    dropGroups();
    for (RcsLink* p = m_head; p; p = p->pNext) {
        auto last = m_groups.empty() ? m_groups.end() : std::prev(m_groups.end());
        if (last != m_groups.end() && last->second.last == p->pPrev
            && last->first.first.compare(p->strSection, Qt::CaseInsensitive) == 0
            && last->first.second.compare(p->strId, Qt::CaseInsensitive) == 0)
            last->second.last = p;
        else
            m_groups.emplace_hint(m_groups.end(), std::pair<QString, QString>{p->strSection, p->strId}, Group{p, p});
    }
}

RcsLink* RcsList::find(const RcsLink& item, RcsLink** groupFirst) const
{
    RcsLink* unused = nullptr;
    RcsLink*& group = groupFirst ? *groupFirst : unused;
    group = nullptr;
    ensureIndex();
    if (m_indexed) {
        auto it = lookup(item.strSection, item.strId);
        if (it == m_groups.end())
            return nullptr;
        group = it->second.first;
        for (RcsLink* p = it->second.first;; p = p->pNext) {
            if (SameFirstFive(*p, item))
                return p;
            if (p == it->second.last)
                return nullptr;
        }
    }
    for (RcsLink* p = m_head; p; p = p->pNext) {
        if (!group && p->strSection.compare(item.strSection, Qt::CaseInsensitive) == 0
            && p->strId.compare(item.strId, Qt::CaseInsensitive) == 0)
            group = p;
        if (group && SameFirstFive(*p, item))
            return p;
    }
    return nullptr;
}

RcsLink* RcsList::findGroup(const QString& section, const QString& id) const
{
    ensureIndex();
    if (m_indexed) {
        auto it = lookup(section, id);
        return it == m_groups.end() ? nullptr : it->second.first;
    }
    for (RcsLink* p = m_head; p; p = p->pNext)
        if (p->strSection.compare(section, Qt::CaseInsensitive) == 0 && p->strId.compare(id, Qt::CaseInsensitive) == 0)
            return p;
    return nullptr;
}

RcsLink* RcsList::findExact(const QString& section, const QString& id) const
{
    ensureIndex();
    if (m_indexed) {
        // Items equal with case are equal without it: they stand in one group of the index.
        auto it = lookup(section, id);
        if (it == m_groups.end())
            return nullptr;
        for (RcsLink* p = it->second.first;; p = p->pNext) {
            if (p->strSection == section && p->strId == id)
                return p;
            if (p == it->second.last)
                return nullptr;
        }
    }
    for (RcsLink* p = m_head; p; p = p->pNext)
        if (p->strSection == section && p->strId == id)
            return p;
    return nullptr;
}

RcsLink* RcsList::insertSorted(RcsLink* item)
{
    if (!item)
        return nullptr;
    if (m_bulk) {
        m_pending.push_back(item);
        return item;
    }
    if (RcsLink* existing = find(item[0])) {
        LogPrintf("\tDuplicated item [%s, %s]", item->strSection, item->strId);
        delete item;
        return existing;
    }
    if (!m_indexed) {
        // A list that was appended to: the plain walk from the head.
        RcsLink* p = m_head;
        while (p && CompareRcsLinks(*p, *item) < 0)
            p = p->pNext;
        link(p, item);
        return item;
    }
    const std::pair<QString, QString> key{item->strSection, item->strId};
    auto it = lookup(key.first, key.second);
    if (it != m_groups.end()) {
        // Inside the group: before the first item not smaller, else after the group.
        Group& group = it->second;
        RcsLink* p = group.first;
        for (;;) {
            if (CompareRcsLinks(*p, *item) >= 0) {
                link(p, item);
                if (p == group.first)
                    group.first = item;
                return item;
            }
            if (p == group.last)
                break;
            p = p->pNext;
        }
        link(group.last->pNext, item);
        group.last = item;
        return item;
    }
    auto next = m_groups.upper_bound(key);
    link(next == m_groups.end() ? nullptr : next->second.first, item);
    m_hint = m_groups.emplace(key, Group{item, item}).first;
    return item;
}

void RcsList::unindex(RcsLink* item)
{
    if (!m_indexed || m_indexPending)
        return;   // a pending index is made from the list as it then is
    auto it = lookup(item->strSection, item->strId);
    if (it == m_groups.end())
        return;
    Group& group = it->second;
    if (group.first == item && group.last == item) {
        if (it == m_hint)
            m_hint = m_groups.end();
        m_groups.erase(it);
    }
    else if (group.first == item)
        group.first = item->pNext;
    else if (group.last == item)
        group.last = item->pPrev;
}

namespace {

/// An item of a bulk sort with what orders it held beside it, so that most comparisons of the
/// sort read only the sort array: the rank of its section among the list's sections, and the
/// case-folded start of its id.
struct BulkKey {
    static constexpr int kWords = 4;   // 16 characters of the id, 4 to a word
    RcsLink* item;
    std::uint32_t order;       ///< order of insertion
    std::uint32_t section;     ///< rank of the case-folded section
    bool prefixExact;          ///< the id's start below is exact (ASCII up to it)
    bool idComplete;           ///< ... and it is the whole id
    /// The case-folded id's first characters plus one, four to a word with the first in the
    /// high bits, 0 after the end: words compare as the folded texts do.
    std::uint64_t prefix[kWords];
};

void FillIdPrefix(BulkKey& key, QStringView id)
{
    constexpr qsizetype kChars = BulkKey::kWords * 4;
    std::fill(std::begin(key.prefix), std::end(key.prefix), 0);
    const qsizetype n = std::min(id.size(), kChars);
    key.prefixExact = true;
    for (qsizetype i = 0; i < n; ++i) {
        char16_t c = id[i].unicode();
        if (c >= 0x80) {
            key.prefixExact = false;
            break;
        }
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + (u'a' - u'A'));
        key.prefix[i / 4] |= std::uint64_t(c + 1) << (16 * (3 - i % 4));
    }
    key.idComplete = key.prefixExact && id.size() <= kChars;
}

/// How many characters every id of the items starts with alike once folded, ASCII only.
qsizetype CommonIdStart(const std::vector<BulkKey>& keys)
{
    if (keys.empty())
        return 0;
    const QString& first = keys.front().item->strId;
    qsizetype common = 0;
    while (common < first.size() && first[common].unicode() < 0x80)
        ++common;
    for (const BulkKey& key : keys) {
        const QString& id = key.item->strId;
        qsizetype i = 0;
        const qsizetype n = std::min(common, id.size());
        while (i < n && FoldAscii(id[i].unicode()) == FoldAscii(first[i].unicode()))
            ++i;
        common = i;
        if (common == 0)
            break;
    }
    return common;
}

/// Orders section and id as CompareFolded does: negative, zero or positive. Both ids start
/// with the skip characters alike (CommonIdStart), so only the rest is compared.
int CompareSectionAndId(const BulkKey& a, const BulkKey& b, qsizetype skip)
{
    if (a.section != b.section)
        return a.section < b.section ? -1 : 1;
    if (a.prefixExact && b.prefixExact) {
        for (int i = 0; i < BulkKey::kWords; ++i)
            if (a.prefix[i] != b.prefix[i])
                return a.prefix[i] < b.prefix[i] ? -1 : 1;
        if (a.idComplete && b.idComplete)
            return 0;
        // Equal ASCII starts fold alike: only the rest is compared.
        constexpr qsizetype kChars = BulkKey::kWords * 4;
        return CompareFolded(QStringView(a.item->strId).mid(skip + kChars),
                             QStringView(b.item->strId).mid(skip + kChars));
    }
    return CompareFolded(QStringView(a.item->strId).mid(skip), QStringView(b.item->strId).mid(skip));
}

/// Ranks of the sections of the items (equal case-folded sections, equal ranks). Items read
/// from one block share their section's text, so each text is looked at once.
void RankSections(std::vector<BulkKey>& keys)
{
    struct TextKey {
        const QChar* data;
        qsizetype size;
        bool operator==(const TextKey& o) const { return data == o.data && size == o.size; }
    };
    struct TextKeyHash {
        size_t operator()(const TextKey& k) const
        {
            return std::hash<const void*>()(k.data) ^ (size_t(k.size) * 0x9E3779B97F4A7C15ull);
        }
    };
    std::unordered_map<TextKey, std::uint32_t, TextKeyHash> index;
    std::vector<const QString*> texts;
    for (BulkKey& key : keys) {
        const QString& section = key.item->strSection;
        const auto [it, added] = index.emplace(TextKey{section.constData(), section.size()}, std::uint32_t(texts.size()));
        if (added)
            texts.push_back(&section);
        key.section = it->second;
    }
    std::vector<std::uint32_t> byText(texts.size());
    for (std::uint32_t i = 0; i < byText.size(); ++i)
        byText[i] = i;
    std::sort(byText.begin(), byText.end(),
              [&](std::uint32_t a, std::uint32_t b) { return CompareFolded(*texts[a], *texts[b]) < 0; });
    std::vector<std::uint32_t> rank(texts.size());
    std::uint32_t next = 0;
    for (size_t i = 0; i < byText.size(); ++i) {
        if (i > 0 && CompareFolded(*texts[byText[i - 1]], *texts[byText[i]]) != 0)
            ++next;
        rank[byText[i]] = next;
    }
    for (BulkKey& key : keys)
        key.section = rank[key.section];
}

} // namespace

void RcsList::endBulk()
{
    m_bulk = false;
    if (m_pending.empty())
        return;
    // Items already in the list came first; then the collected ones in the order of insertion.
    std::vector<BulkKey> keys;
    keys.reserve(size_t(m_size) + m_pending.size());
    auto add = [&keys](RcsLink* item) {
        BulkKey key;
        key.item = item;
        key.order = std::uint32_t(keys.size());
        key.section = 0;
        keys.push_back(key);
    };
    while (RcsLink* item = takeHead())
        add(item);
    for (RcsLink* item : m_pending)
        add(item);
    m_pending = std::vector<RcsLink*>();
    // Ids often share a long start (the "<data name=" of XML resources, a common "IDS_"): the
    // held characters are those after it, so that most comparisons end in the sort array
    // instead of reaching each item's text in memory.
    const qsizetype skip = CommonIdStart(keys);
    for (BulkKey& key : keys)
        FillIdPrefix(key, QStringView(key.item->strId).mid(skip));
    RankSections(keys);
    // Section and id as their case-folded forms order, then kind, value and detail with case;
    // equal items keep the order of insertion.
    std::stable_sort(keys.begin(), keys.end(), [skip](const BulkKey& x, const BulkKey& y) {
        if (int c = CompareSectionAndId(x, y, skip))
            return c < 0;
        const RcsLink* a = x.item;
        const RcsLink* b = y.item;
        if (int c = a->strKind.compare(b->strKind))
            return c < 0;
        if (int c = a->strValue.compare(b->strValue))
            return c < 0;
        return a->strDetail.compare(b->strDetail) < 0;
    });
    dropGroups();
    m_indexed = true;
    m_indexPending = true;
    std::vector<size_t> byInsertion;
    size_t groupStart = 0;
    while (groupStart < keys.size()) {
        size_t groupEnd = groupStart + 1;
        while (groupEnd < keys.size() && CompareSectionAndId(keys[groupEnd], keys[groupStart], skip) == 0)
            ++groupEnd;
        if (groupEnd - groupStart > 1) {
            // Duplicates are judged in the order of insertion, so that the first read stays.
            byInsertion.clear();
            for (size_t i = groupStart; i < groupEnd; ++i)
                byInsertion.push_back(i);
            std::sort(byInsertion.begin(), byInsertion.end(),
                      [&](size_t a, size_t b) { return keys[a].order < keys[b].order; });
            // A group may hold every item of the list (one id throughout): the items kept are
            // looked up by their five strings, not compared one by one.
            FirstItemSet<RcsLink, FirstFiveHash, SameFirstFiveOf> kept;
            kept.reserve(byInsertion.size());
            for (size_t i : byInsertion) {
                RcsLink* item = keys[i].item;
                if (!kept.insert(item).second) {
                    LogPrintf("\tDuplicated item [%s, %s]", item->strSection, item->strId);
                    delete item;
                    keys[i].item = nullptr;
                }
            }
        }
        for (size_t i = groupStart; i < groupEnd; ++i)
            if (keys[i].item)
                link(nullptr, keys[i].item);
        groupStart = groupEnd;
    }
}

RcsLink* RcsList::takeHead()
{
    RcsLink* item = m_head;
    if (!item)
        return nullptr;
    unindex(item);
    m_head = item->pNext;
    if (m_head)
        m_head->pPrev = nullptr;
    else
        m_tail = nullptr;
    --m_size;
    item->pNext = item->pPrev = nullptr;
    return item;
}

void RcsList::remove(RcsLink* item)
{
    unlinkOnly(item);
    delete item;
}

void RcsList::unlinkOnly(RcsLink* item)
{
    unindex(item);
    if (item->pPrev)
        item->pPrev->pNext = item->pNext;
    else
        m_head = item->pNext;
    if (item->pNext)
        item->pNext->pPrev = item->pPrev;
    else
        m_tail = item->pPrev;
    --m_size;
}

RcsLink* NewRcsLink(const QString& section, const QString& id, const QString& value, const QString& kind,
                    const QString& detail, const QString& source)
{
    auto* item = new RcsLink;
    item->strSection = section;
    item->strId = id;
    item->strValue = value;
    item->strKind = kind;
    item->strDetail = detail;
    item->strSource = source;
    return item;
}

RcsLink* CloneRcsLink(const RcsLink& item)
{
    return NewRcsLink(item.strSection, item.strId, item.strValue, item.strKind, item.strDetail, item.strSource);
}

void DeleteRcsLink(RcsLink* item)
{
    delete item;
}

void FreeRcsLinkList(RcsList& list)
{
    list.clear();
}

RcsLink* FindRcsLink(const RcsList& list, const RcsLink& item)
{
    return list.find(item);
}

RcsLink* InsertRcsLinkSorted(RcsLink* item, RcsList& list)
{
    return list.insertSorted(item);
}

int MergeRcsLinkSorted(RcsLink* item, bool keep, RcsList& list)
{
    if (!item)
        return 0;
    // One lookup gives both the equal item and the first of its section and id.
    RcsLink* group = nullptr;
    if (list.find(*item, &group)) {
        LogPrintf("\tDuplicated item [%s, %s]", item->strSection, item->strId);
        delete item;
        return 0;
    }
    if (RcsLink* p = group) {
        const int changed = p->strValue.compare(item->strValue, Qt::CaseInsensitive) != 0 ? 1 : 0;
        if (!p->strValue.contains(u"PublicKeyToken"))
            p->strValue = item->strValue;
        delete item;
        return changed;
    }
    if (!keep) {
        delete item;
        return 0;
    }
    list.insertSorted(item);
    return 1;
}

namespace {

/// The items of one (section, id) group of a sorted list, by the hash of their five strings.
class GroupByContent {
public:
    /// Whether the group is that of item's section and id.
    bool holds(const RcsLink& item) const
    {
        return m_known && m_section.compare(item.strSection, Qt::CaseInsensitive) == 0
               && m_id.compare(item.strId, Qt::CaseInsensitive) == 0;
    }
    /// Takes the group of item's section and id in list as it is now.
    void take(const RcsLink& item, const RcsList& list)
    {
        m_known = true;
        m_section = item.strSection;
        m_id = item.strId;
        m_items.clear();
        m_first = list.findGroup(item.strSection, item.strId);
        for (RcsLink* p = m_first; p && holds(*p); p = p->pNext)
            add(p);
    }
    RcsLink* first() const { return m_first; }
    bool contains(const RcsLink& item) const
    {
        const auto [from, to] = m_items.equal_range(FirstFiveHash()(&item));
        return std::any_of(from, to, [&](const auto& entry) { return SameFirstFive(*entry.second, item); });
    }
    void add(RcsLink* item)
    {
        if (!m_first)
            m_first = item;
        m_items.emplace(FirstFiveHash()(item), item);
    }
    /// Before an item of the group changes: it is looked up again once add()ed after.
    void forget(RcsLink* item)
    {
        const auto [from, to] = m_items.equal_range(FirstFiveHash()(item));
        for (auto it = from; it != to; ++it) {
            if (it->second == item) {
                m_items.erase(it);
                return;
            }
        }
    }

private:
    bool m_known = false;
    QString m_section;
    QString m_id;
    RcsLink* m_first = nullptr;
    std::unordered_multimap<size_t, RcsLink*> m_items;
};

} // namespace

int MergeRcsListSorted(const RcsList& source, bool keep, RcsList& list)
{
    int changes = 0;
    GroupByContent group;
    for (const RcsLink* item = source.head(); item; item = item->pNext) {
        if (!group.holds(*item))
            group.take(*item, list);
        if (group.contains(*item)) {
            LogPrintf("\tDuplicated item [%s, %s]", item->strSection, item->strId);
            continue;
        }
        if (RcsLink* p = group.first()) {
            if (p->strValue.compare(item->strValue, Qt::CaseInsensitive) != 0)
                ++changes;
            if (!p->strValue.contains(u"PublicKeyToken")) {
                group.forget(p);
                p->strValue = item->strValue;
                group.add(p);
            }
            continue;
        }
        if (!keep)
            continue;
        RcsLink* copy = CloneRcsLink(*item);
        list.insertSorted(copy);
        group.add(copy);
        ++changes;
    }
    return changes;
}

void AppendRcsLink(RcsLink* item, RcsList& list)
{
    list.append(item);
}

void AppendRcsLinkChild(RcsLink* parent, RcsLink* item)
{
    if (!parent || !item)
        return;
    if (!parent->children)
        parent->children = std::make_unique<RcsList>();
    parent->children->append(item);
    ++parent->nChildren;
}

void InsertRcsLinkChildSorted(RcsLink* parent, RcsLink* item)
{
    if (!parent || !item)
        return;
    if (!parent->children)
        parent->children = std::make_unique<RcsList>();
    if (parent->children->insertSorted(item) == item)
        ++parent->nChildren;
}

static bool SameSectionAndId(const RcsLink& item, const QString& section, const QString& id, bool caseSensitive)
{
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    return item.strSection.compare(section, cs) == 0 && item.strId.compare(id, cs) == 0;
}

RcsLink* SetRcsLinkValue(RcsList& list, const QString& section, const QString& id, const QString& value, bool add,
                         const QString& detail, bool caseSensitive)
{
    RcsLink* lastOfSection = nullptr;
    bool sectionSeen = false;
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (RcsLink* p = list.head(); p; p = p->pNext) {
        if (SameSectionAndId(*p, section, id, caseSensitive)) {
            p->strValue = value;
            return p;
        }
        if (p->strSection.compare(section, cs) == 0) {
            // The end of the section's run: the last item of it seen so far.
            if (!sectionSeen || lastOfSection == p->pPrev)
                lastOfSection = p;
            sectionSeen = true;
        }
    }
    if (!add)
        return nullptr;
    RcsLink* item = NewRcsLink(section, id, value, QString(), detail, QString());
    if (lastOfSection)
        list.insertAfter(lastOfSection, item);
    else
        list.append(item);
    return item;
}

bool RemoveRcsLink(RcsList& list, const QString& section, const QString& id, bool caseSensitive)
{
    // A sorted list finds the item through its index, a list in file order by a walk.
    RcsLink* item = caseSensitive ? list.findExact(section, id) : list.findGroup(section, id);
    if (!item)
        return false;
    list.remove(item);
    return true;
}

bool UnlinkRcsLink(RcsList& list, const QString& section, const QString& id)
{
    return RemoveRcsLink(list, section, id, true);
}

void ElideCoordinates(QString& text)
{
    auto isSeparator = [](QChar c) { return c == u' ' || c == u',' || c == u'\t' || c == u'\n'; };
    int count = 0;
    qsizetype firstStart = -1;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && isSeparator(text[i]))
            ++i;
        if (i >= n)
            break;
        const qsizetype start = i;
        bool digits = true;
        while (i < n && !isSeparator(text[i])) {
            if (text[i] < u'0' || text[i] > u'9')
                digits = false;
            ++i;
        }
        if (!digits) {
            count = 0;
            continue;
        }
        if (count == 0)
            firstStart = start;
        if (++count == 4) {
            // i is at the separator that ends the fourth number (or the end).
            const QString after = i < n ? text.mid(i + 1) : QString();
            text = text.left(firstStart) + QStringLiteral(" ..... ") + after;
            return;
        }
    }
}

QString FileExtension(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0 || dot < slash)
        return {};
    return path.mid(dot);
}

bool IsKnownResourceFormat(const QString& path)
{
    static const char16_t* const known[] = {u".RC", u".RC2", u".MC", u".MTX", u".RESX", u".INI", u".IPS"};
    const QString ext = FileExtension(path);
    for (const char16_t* k : known)
        if (ext.compare(QStringView(k), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString GetProcessedFileName1(const QString& outputPath)
{
    return InsertBeforeExtension(outputPath, QStringLiteral("_1"));
}

QString GetProcessedFileName2(const QString& outputPath)
{
    return InsertBeforeExtension(outputPath, QStringLiteral("_2"));
}
