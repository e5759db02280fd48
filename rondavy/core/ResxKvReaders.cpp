#include "rondavy/core/RcsReaders.h"
#include "rondavy/core/RcsSourceText.h"

#include <algorithm>
#include <vector>

namespace {

/// Where the element start before pos begins: the last "<" that opens a start tag.
qsizetype LastStartTag(const QString& text, qsizetype from, qsizetype pos)
{
    for (qsizetype i = pos - 1; i >= from; --i) {
        if (text[i] == u'<' && i + 1 < text.size() && text[i + 1].isLetter())
            return i;
    }
    return -1;
}

} // namespace

namespace {

/// Hands the pieces of the entry form of item to add, in order.
template <class Add>
void ForEachResxEntryPiece(const RcsLink& item, Add add)
{
    if (!item.strSource.isEmpty()) {
        add(u"  ");
        add(item.strSource);
        add(u"\r\n");
    }
    add(u"  ");
    add(item.strId);
    add(item.strKind);
    if (item.strValue.isEmpty()) {
        add(u"\r\n    <value />\r\n");
    } else {
        add(u"\r\n    <value>");
        add(item.strValue);
        add(u"</value>\r\n");
    }
    if (!item.strDetail.isEmpty()) {
        add(u"    ");
        add(item.strDetail);
        add(u"\r\n");
    }
    add(u"  </data>\r\n");
}

} // namespace

void AppendResxEntryText(QString& out, const RcsLink& item)
{
    ForEachResxEntryPiece(item, [&out](QStringView piece) { out += piece; });
}

QString ResxEntryText(const RcsLink& item)
{
    QString out;
    AppendResxEntryText(out, item);
    return out;
}

QString ResxEntriesText(const QString& head, const RcsList& list, const QString& tail)
{
    // Sized before it is filled: a text grown entry by entry is copied again at every growth,
    // and a large one no longer fits the processor's caches while it is.
    qsizetype size = head.size() + tail.size();
    for (const RcsLink* item = list.head(); item; item = item->pNext)
        ForEachResxEntryPiece(*item, [&size](QStringView piece) { size += piece.size(); });
    QString out;
    out.reserve(size);
    out += head;
    for (const RcsLink* item = list.head(); item; item = item->pNext)
        AppendResxEntryText(out, *item);
    out += tail;
    return out;
}

bool WriteResxEntries(const QString& path, const QString& head, const RcsList& list, const QString& tail,
                      bool rewrite)
{
    // Pieces end after a whole entry, a little past this many characters.
    constexpr qsizetype kPiece = 1 << 14;
    bool headGiven = false;
    const RcsLink* item = list.head();
    return WriteUtf8Pieces(path, rewrite, [&](QString& piece) {
        if (!headGiven) {
            piece += head;
            headGiven = true;
        }
        for (; item && piece.size() < kPiece; item = item->pNext)
            AppendResxEntryText(piece, *item);
        if (item)
            return true;
        piece += tail;
        return false;
    });
}

QString ResxSortedText(const ResxText& text, const RcsList& list)
{
    return ResxEntriesText(ToCrLf(text.header), list, ToCrLf(text.trailer));
}

int ReadResxFile(const QString& path, RcsList& list, ResxText& out)
{
    out = ResxText();
    RcsSourceText source;
    if (!ReadRcsSourceText(path, source) || source.text.isEmpty())
        return RcsReadCannotOpen;
    const QString text = source.text;   // line ends already single line feeds
    qsizetype pos = 0;
    QString header;
    const qsizetype commentEnd = text.indexOf(u"-->");
    const qsizetype commentStart = text.indexOf(u"<!--");
    if (commentEnd > 0 && (commentStart < 0 || commentEnd > commentStart)) {
        pos = std::min(text.size(), commentEnd + 4);
        header = text.left(pos);
    }
    const qsizetype lastResheader = text.lastIndexOf(u"</resheader>");
    if (lastResheader > 0 && lastResheader >= pos) {
        const qsizetype lf = text.indexOf(u'\n', lastResheader);
        const qsizetype end = lf < 0 ? text.size() : lf + 1;
        header = text.left(end);
        pos = end;
    }
    QStringList assemblies;
    bool first = true;
    // The pieces of an entry are looked at in place; only what an item keeps is copied. Most
    // entries share the rest of their start tag (' xml:space="preserve">') and their tag name:
    // the texts of the entry before are taken again when they match.
    QString kind, closingTag;
    QStringView tagName;
    list.beginBulk();
    for (;;) {
        const qsizetype valueAt = text.indexOf(u"<value", pos);
        if (valueAt < 0)
            break;
        const qsizetype tagAt = LastStartTag(text, pos, valueAt);
        // What stands before the element: assembly references and comments.
        QStringView before = QStringView(text).mid(pos, (tagAt < 0 ? valueAt : tagAt) - pos);
        QStringView elementStart = tagAt < 0 ? QStringView() : QStringView(text).mid(tagAt, valueAt - tagAt).trimmed();
        QString withoutAssemblies;
        if (before.contains(u"<assembly")) {
            withoutAssemblies = before.toString();
            for (;;) {
                const qsizetype assembly = withoutAssemblies.indexOf(u"<assembly");
                if (assembly < 0)
                    break;
                const qsizetype close = withoutAssemblies.indexOf(u"/>", assembly);
                const qsizetype end = close < 0 ? withoutAssemblies.size() : close + 2;
                assemblies += withoutAssemblies.mid(assembly, end - assembly).trimmed();
                withoutAssemblies.remove(assembly, end - assembly);
            }
            before = withoutAssemblies;
        }
        if (first) {
            // What stands before the first entry belongs to the head of the file.
            const qsizetype lf = before.lastIndexOf(u'\n');
            header += before.left(lf + 1);
            before = before.mid(lf + 1);
            first = false;
        }
        const QString leading = before.trimmed().toString();
        if (elementStart.startsWith(u"<assembly")) {
            const qsizetype close = elementStart.indexOf(u"/>");
            const qsizetype end = close < 0 ? elementStart.size() : close + 2;
            assemblies += elementStart.left(end).trimmed().toString();
            elementStart = elementStart.mid(end).trimmed();
        }
        // The tag name and the name attribute, then the rest of the start tag.
        qsizetype quotes = 0, split = elementStart.size();
        for (qsizetype i = 0; i < elementStart.size(); ++i) {
            if (elementStart[i] == u'"' && ++quotes == 2) {
                split = i + 1;
                break;
            }
        }
        const QString id = elementStart.left(split).toString();
        if (elementStart.mid(split) != kind)
            kind = elementStart.mid(split).toString();
        const qsizetype blank = elementStart.indexOf(u' ');
        const QStringView entryTag = elementStart.mid(1, blank < 0 ? -1 : blank - 1);
        if (closingTag.isNull() || entryTag != tagName) {
            closingTag = QStringLiteral("</") + entryTag.toString() + u'>';
            tagName = QStringView(closingTag).mid(2, entryTag.size());
        }

        // The value element: "<value/>", "<value />" or "<value ...>text</value>".
        qsizetype p = valueAt + 6;
        while (p < text.size() && text[p] != u'>' && text[p] != u'/')
            ++p;
        QString value;
        if (p < text.size() && text[p] == u'/') {
            p = text.indexOf(u'>', p);
            p = p < 0 ? text.size() : p + 1;
        } else {
            const qsizetype contentAt = std::min(text.size(), p + 1);
            qsizetype search = contentAt;
            // A CDATA section may hold "</value>": the end is looked for after it.
            // Looked at in place: a copy of the rest of the text for every entry grows as n squared.
            qsizetype first = contentAt;
            while (first < text.size() && text[first].isSpace())
                ++first;
            if (QStringView(text).mid(first).startsWith(u"<![CDATA[")) {
                const qsizetype cdataEnd = text.indexOf(u"]]>", contentAt);
                if (cdataEnd >= 0)
                    search = cdataEnd + 3;
            }
            const qsizetype valueEnd = text.indexOf(u"</value>", search);
            if (valueEnd < 0)
                break;
            value = text.mid(contentAt, valueEnd - contentAt);
            p = valueEnd + 8;
        }
        // What stands between the value and the closing tag (a comment element) is kept.
        const qsizetype closeAt = tagName.isEmpty() ? -1 : text.indexOf(closingTag, p);
        if (closeAt < 0) {
            InsertRcsLinkSorted(NewRcsLink({}, id, value, kind, {}, leading), list);
            pos = p;
            break;
        }
        const QString detail = QStringView(text).mid(p, closeAt - p).trimmed().toString();
        InsertRcsLinkSorted(NewRcsLink({}, id, value, kind, detail, leading), list);
        pos = closeAt + closingTag.size();
        if (pos < text.size() && text[pos] == u'\n')
            ++pos;
    }
    list.endBulk();
    out.trailer = text.mid(pos);
    if (!assemblies.isEmpty()) {
        header = header.trimmed();
        std::sort(assemblies.begin(), assemblies.end());
        for (const QString& assembly : assemblies)
            header += QStringLiteral("\n  ") + assembly;
        header += u'\n';
    }
    out.header = header;
    return RcsReadOk;
}

bool SplitKeyValueLine(const QString& raw, const QString& delimiter, QString& key, QString& value, QString& prefix)
{
    if (delimiter.isEmpty())
        return false;
    const QString line = raw.trimmed();
    qsizetype lead = 0;
    while (lead < raw.size() && raw[lead].isSpace())
        ++lead;
    qsizetype i = 0;
    while (i < line.size() && delimiter.contains(line[i]))
        ++i;
    const qsizetype pieceStart = i;
    while (i < line.size() && !delimiter.contains(line[i]))
        ++i;
    if (i >= line.size() && pieceStart == 0)
        return false;   // no delimiter character at all
    key = line.mid(pieceStart, i - pieceStart).trimmed();
    const qsizetype valueStart = std::min(line.size(), i + delimiter.size());
    value = line.mid(valueStart);
    prefix = raw.left(lead + valueStart);
    return true;
}

namespace {

/// The list of the entries of the last section (before the first section: before), made and
/// set to sort in bulk when its first entry comes.
RcsList& sectionEntries(std::vector<std::pair<std::unique_ptr<RcsLink>, std::unique_ptr<RcsList>>>& sections,
                        RcsList& before)
{
    if (sections.empty())
        return before;
    std::unique_ptr<RcsList>& entries = sections.back().second;
    if (!entries) {
        entries = std::make_unique<RcsList>();
        entries->beginBulk();
    }
    return *entries;
}

} // namespace

int ReadKeyValueFile(const QString& path, const QString& comment, const QString& delimiter, std::uint32_t options,
                     RcsList& list)
{
    RcsLineReader in;
    if (!in.open(path))
        return RcsReadCannotOpen;
    const bool merge = options & RcsOptMerge;
    const bool extract = options & RcsOptExtract;
    const bool display = options & RcsOptSideBySide;
    RcsBulkInsert bulk(list, !merge && !extract && !display);
    int result = RcsReadOk;
    QString section;
    // Display: each section's entries sorted by key after its section line. The lists of
    // entries are sorted once at the end, and a section without keys has none.
    RcsList beforeSections;
    RcsBulkInsert sortBefore(beforeSections, display);
    std::vector<std::pair<std::unique_ptr<RcsLink>, std::unique_ptr<RcsList>>> sections;
    QString raw, line;
    while (in.next(raw, line)) {
        if (line.isEmpty()) {
            if (merge)
                AppendRcsLink(NewRcsLink(section, {}, {}, {}, {}, raw), list);
            continue;
        }
        if (!comment.isEmpty() && line.startsWith(comment)) {
            if (merge)
                AppendRcsLink(NewRcsLink(section, line, {}, {}, {}, raw), list);
            continue;
        }
        if (line.startsWith(u'[')) {
            section = line;
            if (merge || extract)
                AppendRcsLink(NewRcsLink(line, line, {}, {}, {}, raw), list);
            else if (display)
                sections.emplace_back(std::unique_ptr<RcsLink>(NewRcsLink(line, line)), nullptr);
            continue;
        }
        QString key, value, prefix;
        if (SplitKeyValueLine(raw, delimiter, key, value, prefix)) {
            // The writers give a key line back as key, delimiter and value: the raw text before
            // the value is not kept.
            if (merge || extract)
                AppendRcsLink(NewRcsLink(section, key, value, kRcsEntryKind), list);
            else if (display)
                InsertRcsLinkSorted(NewRcsLink(section, key, value), sectionEntries(sections, beforeSections));
            else
                InsertRcsLinkSorted(NewRcsLink(section, key, value), list);
            continue;
        }
        if (result != RcsReadWithComments) {
            if (!AskTakeLineAsComment(path, in.lineNumber(), line)) {
                FreeRcsLinkList(list);
                return RcsReadRefused;
            }
            result = RcsReadWithComments;
        }
        if (merge)
            AppendRcsLink(NewRcsLink(section, line, {}, {}, {}, raw), list);
    }
    if (display) {
        beforeSections.endBulk();
        {
            RcsBulkInsert sorted(list, true);
            while (RcsLink* item = beforeSections.takeHead())
                InsertRcsLinkSorted(item, list);
        }
        for (auto& [sectionLine, entries] : sections) {
            AppendRcsLink(sectionLine.release(), list);
            if (!entries)
                continue;
            entries->endBulk();
            while (RcsLink* item = entries->takeHead())
                AppendRcsLink(item, list);
        }
    }
    return result;
}
