/*
 * Reads message sources of two formats into a list of links whose shape depends on the run's
 * option word. Each reader first reduces the options to one mode and then splits an entry into a
 * name, a value and a template in which placeholders mark where the two belong. A merge also
 * appends the lines outside the entries, in file order, so that the whole file can be written
 * again. The line that reveals an entry is given back with unread(), so the entry loop handles it
 * like the others.
 */
#include "rondavy/core/RcsReaders.h"

namespace {

enum class Mode { Compare, Merge, Extract, Display };

// The order of the tests decides when several bits are set: side by side wins over merge, and
// merge over extract. With both RcsOptMerge and RcsOptExtract the result is Merge; with none of
// the three it is Compare.
Mode ModeOf(std::uint32_t options)
{
    if (options & RcsOptSideBySide)
        return Mode::Display;
    if (options & RcsOptMerge)
        return Mode::Merge;
    if (options & RcsOptExtract)
        return Mode::Extract;
    return Mode::Compare;
}

/// The text before the first "=", trimmed ("" when there is none).
QString KeyOf(const QString& line)
{
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? QString() : line.left(eq).trimmed();
}

/// The raw line with the value after its "=" (trimmed) replaced by the name placeholder.
QString NameTemplateLine(const QString& raw, QString& name)
{
    const qsizetype eq = raw.indexOf(u'=');
    const QString after = raw.mid(eq + 1);
    name = after.trimmed();
    // For "SymbolicName = MSG_A" the name becomes MSG_A and the template "SymbolicName = " plus
    // the placeholder, so the spacing around the name survives. With an empty value all the white
    // space goes before the placeholder. The callers make sure that raw has an "=".
    const qsizetype lead = name.isEmpty() ? after.size() : after.indexOf(name);
    return raw.left(eq + 1) + after.left(lead) + kTemplateName + after.mid(lead + name.size());
}

// The line takes the place of the name, while value, kind and template stay empty. The untouched
// text travels as the last argument.
RcsLink* Verbatim(const QString& section, const QString& line, const QString& raw)
{
    return NewRcsLink(section, line, {}, {}, {}, raw);
}

bool IsMcHeaderKey(const QString& key)
{
    return key == u"MessageIdTypedef" || key == u"SeverityNames" || key == u"FacilityNames" || key == u"LanguageNames"
           || key == u"OutputBase";
}

} // namespace

int ReadMcFile(const QString& path, std::uint32_t options, RcsList& list)
{
    RcsLineReader in;
    if (!in.open(path))
        return RcsReadCannotOpen;
    const Mode mode = ModeOf(options);
    const bool keepTemplate = mode != Mode::Compare;
    // Compare is the one mode here that inserts every link sorted; display mixes sorted header
    // links with appended entries.
    RcsBulkInsert bulk(list, mode == Mode::Compare);
    int result = RcsReadOk;
    int ordinal = 0;
    QString raw, line;
    while (in.next(raw, line)) {
        if (line.isEmpty()) {
            if (mode == Mode::Merge)
                AppendRcsLink(Verbatim({}, {}, raw), list);
            continue;
        }
        if (line.startsWith(u';')) {
            if (mode == Mode::Merge)
                AppendRcsLink(Verbatim({}, line, raw), list);
            continue;
        }
        if (!line.contains(u'=')) {
            // The question is asked once per file. Agreement is remembered in result, which also
            // tells the caller about it; a refusal empties the list, so no half-read file is
            // handed back.
            if (result != RcsReadWithComments) {
                if (!AskTakeLineAsComment(path, in.lineNumber(), line)) {
                    FreeRcsLinkList(list);
                    return RcsReadRefused;
                }
                result = RcsReadWithComments;
            }
            if (mode == Mode::Merge)
                AppendRcsLink(Verbatim({}, line, raw), list);
            continue;
        }
        const QString key = KeyOf(line);
        if (IsMcHeaderKey(key)) {
            // A header value in brackets may go on over several lines up to its ")".
            QString rawHeader = raw;
            // "SeverityNames=(Success=0x0" has no ")" and so continues on the next lines. If no
            // ")" ever follows, the rest of the file is taken into this header.
            if (line.contains(u'(') && !line.contains(u')')) {
                QString moreRaw, more;
                while (in.next(moreRaw, more)) {
                    rawHeader += u'\n' + moreRaw;
                    line += u' ' + more;
                    if (more.contains(u')'))
                        break;
                }
            }
            raw = rawHeader;
            if (mode == Mode::Display) {
                const QStringList parts = line.split(u'=');
                InsertRcsLinkSorted(NewRcsLink(key, parts.value(1)), list);
            } else if (mode == Mode::Merge) {
                // Header lines are part of the file a merge gives back.
                AppendRcsLink(Verbatim({}, line, raw), list);
            }
            continue;
        }
        // A message entry, from this line up to the line "." or the end of the file.
        ++ordinal;
        QString name, messageId, text, tmpl;
        bool hasName = false, textStarted = false;
        // The line just examined is the entry's first, and the inner loop must see it again to
        // file it under its key.
        in.unread();
        while (in.next(raw, line)) {
            if (!textStarted && (line.isEmpty() || line.startsWith(u';'))) {
                // Before the text: kept at its place in the entry.
                if (keepTemplate)
                    tmpl += raw + u'\n';
                continue;
            }
            if (line == u".") {
                tmpl += raw;
                break;
            }
            // Once the text has begun, the key is forced to be empty, so a message line such as
            // "Severity=High" stays text and is not taken for a field.
            const QString lineKey = textStarted ? QString() : KeyOf(line);
            if (lineKey == u"MessageId" || lineKey == u"Severity" || lineKey == u"Facility" || lineKey == u"Language"
                || lineKey == u"OutputBase") {
                if (lineKey == u"MessageId")
                    messageId = line.mid(line.indexOf(u'=') + 1).trimmed();
                tmpl += raw + u'\n';
            } else if (lineKey == u"SymbolicName") {
                tmpl += NameTemplateLine(raw, name) + u'\n';
                hasName = true;
            } else {
                // A line of the message text; once it has begun, blank lines belong to it.
                if (!textStarted)
                    tmpl += kTemplateValue + QStringLiteral("\n");
                // Appended in place: an entry that never ends runs to the end of the file.
                if (textStarted)
                    text += u'\n';
                // Compare takes the reader's processed line, while the other modes keep the raw
                // one because their text is written out again. Two lines "A" and "B" become the
                // value "A\nB" behind a single placeholder.
                text += mode == Mode::Compare ? line : raw;
                textStarted = true;
            }
        }
        if (tmpl.endsWith(u'\n'))
            tmpl.chop(1);   // the writer ends the entry's last line
        // The fallback is "MessageId=0x5" for an entry with that id, or "#3" for the third entry
        // when it has no id either.
        if (!hasName) {
            // Entries without a symbolic name are told apart by their id or their place.
            name = messageId.isEmpty() ? u'#' + QString::number(ordinal) : QStringLiteral("MessageId=") + messageId;
        }
        if (mode == Mode::Compare)
            InsertRcsLinkSorted(NewRcsLink({}, name, text), list);
        else
            AppendRcsLink(NewRcsLink({}, name, text, mode == Mode::Display ? QString() : kRcsEntryKind, tmpl),
                          list);
    }
    return result;
}

// Works in three stages: up to [MESSAGES], the entries up to [STYLES], and the remainder. Lines
// outside the entries are kept only for a merge. A file without [MESSAGES] is still a success,
// with no entries in the list.
int ReadMtxFile(const QString& path, std::uint32_t options, RcsList& list)
{
    RcsLineReader in;
    if (!in.open(path))
        return RcsReadCannotOpen;
    const Mode mode = ModeOf(options);
    // Compare and display insert sorted and look at nothing before the end.
    RcsBulkInsert bulk(list, mode == Mode::Compare || mode == Mode::Display);
    QString raw, line;
    bool messages = false;
    while (in.next(raw, line)) {
        if (mode == Mode::Merge)
            AppendRcsLink(Verbatim({}, line, raw), list);
        if (line == u"[MESSAGES]") {
            if (mode == Mode::Display)
                InsertRcsLinkSorted(NewRcsLink(QStringLiteral("[MESSAGES]"), {}), list);
            messages = true;
            break;
        }
    }
    int ordinal = 0;
    while (messages && in.next(raw, line)) {
        if (line.isEmpty()) {
            if (mode == Mode::Merge)
                AppendRcsLink(Verbatim({}, {}, raw), list);
            continue;
        }
        if (line == u"[STYLES]") {
            if (mode == Mode::Merge)
                AppendRcsLink(Verbatim({}, line, raw), list);
            break;
        }
        auto isEntryKey = [](const QString& key) {
            return key == u"Preload" || key == u"Name" || key == u"Context" || key == u"Message";
        };
        // This test also guarantees progress: the line given back below has an entry key, so the
        // inner loop consumes at least that one.
        if (!isEntryKey(KeyOf(line))) {
            // Not an entry line: kept as it stands.
            if (mode == Mode::Merge)
                AppendRcsLink(Verbatim({}, line, raw), list);
            continue;
        }
        ++ordinal;
        QString name, message, context, tmpl;
        bool hasName = false, hasMessage = false, hasContext = false;
        in.unread();
        while (in.next(raw, line)) {
            const QString key = KeyOf(line);
            if (line.isEmpty() || !isEntryKey(key)) {
                // The line that ends the entry belongs to the outer loop, which may have to keep
                // it for a merge or recognise it as [STYLES].
                in.unread();
                break;
            }
            if (key == u"Preload") {
                tmpl += raw + u'\n';
            } else if (key == u"Name") {
                tmpl += NameTemplateLine(raw, name) + u'\n';
                hasName = true;
            } else if (key == u"Context") {
                context = mode == Mode::Compare ? line : raw;
                hasContext = true;
            } else {
                // The placeholder is set at the first message line only; further ones extend the
                // value.
                if (!hasMessage)
                    tmpl += kTemplateValue + QStringLiteral("\n");
                if (hasMessage)
                    message += u'\n';
                message += mode == Mode::Compare ? line : raw;
                hasMessage = true;
            }
        }
        if (!hasName)
            name = u'#' + QString::number(ordinal);
        switch (mode) {
        case Mode::Display:
            tmpl += context + QStringLiteral("\n\n");
            InsertRcsLinkSorted(NewRcsLink(QStringLiteral("[MESSAGES]"), name, message, {}, tmpl), list);
            break;
        case Mode::Merge:
        case Mode::Extract:
            // The context travels with the message; an entry without one gains no line.
            if (hasContext)
                message = hasMessage ? message + u'\n' + context : context;
            if (tmpl.endsWith(u'\n'))
                tmpl.chop(1);   // the writer ends the entry's last line
            // An entry with a context but no message has no placeholder yet, and without one its
            // value would have no place in the template.
            if (!hasMessage && hasContext)
                tmpl += u'\n' + kTemplateValue;
            AppendRcsLink(NewRcsLink({}, name, message, kRcsEntryKind, tmpl), list);
            break;
        case Mode::Compare:
            if (options & RcsOptCheckFormat) {
                // A bare "Context=" says nothing and is left out; "Context=Menu" is added behind
                // two tabs and so takes part in the comparison.
                if (context != u"Context=")
                    message += QStringLiteral("\t\t") + context;
            }
            InsertRcsLinkSorted(NewRcsLink({}, name, message), list);
            break;
        }
    }
    // The entry loop stops at [STYLES], so what follows it is copied here to complete the merged
    // file.
    if (mode == Mode::Merge)
        while (in.next(raw, line))
            AppendRcsLink(Verbatim({}, line, raw), list);
    return RcsReadOk;
}
