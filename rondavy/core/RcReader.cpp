/*
 * Reads a resource script line by line and turns its dialogs, string tables and menus into items
 * of an RcsList, and for a side-by-side display its icons, bitmaps, cursors, toolbars and
 * accelerators too. RcReader::read() recognises the opening line of a block and hands over to the
 * method for that kind, which pulls further lines from the same line reader until the block's END.
 * The mode set from the options decides what is stored: separate items for a comparison, strings
 * alone for a merge, or source text under parent items for the display. The methods share the
 * current line in m_raw and m_line, so each continues where the last one stopped.
 */
#include "rondavy/core/RcsReaders.h"

#include "rondavy/core/FirstItemSet.h"

#include <QtCore/QStringList>

namespace {

/// The pieces of text between runs of separator characters.
QStringList Tokens(const QString& text, const QString& separators, qsizetype limit = -1)
{
    QStringList out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    // A negative limit means no bound; otherwise the rest of the text is left unread once enough
    // pieces are found.
    while (i < n && (limit < 0 || out.size() < limit)) {
        while (i < n && separators.contains(text[i]))
            ++i;
        const qsizetype start = i;
        while (i < n && !separators.contains(text[i]))
            ++i;
        // Separators at the end of the text leave start at n, which must not add an empty piece.
        if (i > start)
            out += text.mid(start, i - start);
    }
    return out;
}

// Gives what Tokens() would give as its first piece, without building a list; a null string if
// there is none.
QString FirstToken(const QString& text, const QString& separators)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && separators.contains(text[i]))
        ++i;
    const qsizetype start = i;
    while (i < n && !separators.contains(text[i]))
        ++i;
    return i > start ? text.mid(start, i - start) : QString();
}

const QString kBlanks = QStringLiteral(" \t");
const QString kBlanksCommas = QStringLiteral(" \t,");

/// A "//" comment at the end of a string line, outside double quotes, taken off.
QString WithoutTrailingComment(const QString& line)
{
    bool quoted = false;
    // Stops one short of the end because line[i + 1] is read too. IDS_A "a//b" // note becomes
    // IDS_A "a//b". A doubled quote flips the flag twice and so leaves it as it was.
    for (qsizetype i = 0; i + 1 < line.size(); ++i) {
        if (line[i] == u'"')
            quoted = !quoted;
        else if (!quoted && line[i] == u'/' && line[i + 1] == u'/')
            return line.left(i).trimmed();
    }
    return line;
}

class RcReader {
public:
    RcReader(std::uint32_t options, RcsList& list) : m_list(list)
    {
        // Display wins when both options are set; with neither, the mode stays Items.
        if (options & RcsOptSideBySide)
            m_mode = Display;
        else if (options & RcsOptMerge)
            m_mode = Merge;
    }
    int read(const QString& path);

private:
    enum Mode { Items, Merge, Display };
    // Overwrites both m_raw and m_line, so text needed after another call has to be copied first.
    bool next() { return m_in.next(m_raw, m_line); }
    void dialog(const QString& id);
    void stringTable();
    void menu(const QString& id);
    void groupLine(const QString& kind);
    void toolbarOrAccelerators(const QString& kind, bool sorted);
    RcsLink* group(RcsLink*& slot, const QString& name);
    void addString(RcsLink* item);

    RcsLineReader m_in;
    RcsList& m_list;
    Mode m_mode = Items;
    QString m_raw;
    QString m_line;
    RcsLink* m_stringGroup = nullptr;
    RcsLink* m_iconGroup = nullptr;
    RcsLink* m_bitmapGroup = nullptr;
    RcsLink* m_cursorGroup = nullptr;
    /// The strings kept in merge mode, by id and text as their case-folded forms compare.
    struct IdValueHash {
        // Has to fold as SameIdValue does: if two equal items had different hashes, both would be
        // kept.
        size_t operator()(const RcsLink* item) const { return HashFolded(item->strValue, HashFolded(item->strId)); }
    };
    struct SameIdValue {
        bool operator()(const RcsLink* a, const RcsLink* b) const
        {
            return CompareFolded(a->strId, b->strId) == 0 && CompareFolded(a->strValue, b->strValue) == 0;
        }
    };
    // Holds pointers to the items, not copies, so an item entered here must stay alive while the
    // reading goes on.
    FirstItemSet<RcsLink, IdValueHash, SameIdValue> m_mergeKeys;
};

int RcReader::read(const QString& path)
{
    if (!m_in.open(path))
        return RcsReadCannotOpen;
    // No file holds more strings than lines: the set of a merge never grows on the way.
    if (m_mode == Merge)
        m_mergeKeys.reserve(size_t(m_in.lineCount()));
    // Item mode looks at no item before the end: the list is sorted once.
    RcsBulkInsert bulk(m_list, m_mode == Items);
    while (next()) {
        const QString line = m_line;
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // The keyword has to match a whole piece, so a DIALOGEX line is not caught by the test for
        // DIALOG and needs its own.
        QString id = GetIdBeforeKeyword(line, QStringLiteral("DIALOG"));
        if (id.isEmpty())
            id = GetIdBeforeKeyword(line, QStringLiteral("DIALOGEX"));
        if (!id.isEmpty()) {
            dialog(id);
            continue;
        }
        if (line.startsWith(u"STRINGTABLE", Qt::CaseInsensitive)) {
            stringTable();
            continue;
        }
        id = GetIdBeforeKeyword(line, QStringLiteral("MENU"));
        if (!id.isEmpty()) {
            menu(id);
            continue;
        }
        // In the other two modes the blocks below are not consumed; their lines simply come round
        // this loop one by one.
        if (m_mode != Display)
            continue;
        bool done = false;
        for (const char16_t* kind : {u"ICON", u"BITMAP", u"CURSOR"}) {
            if (!GetIdBeforeKeyword(line, QString::fromUtf16(kind)).isEmpty()) {
                groupLine(QString::fromUtf16(kind));
                done = true;
                break;
            }
        }
        if (done)
            continue;
        if (!GetIdBeforeKeyword(line, QStringLiteral("TOOLBAR")).isEmpty())
            toolbarOrAccelerators(QStringLiteral("TOOLBAR"), false);
        else if (!GetIdBeforeKeyword(line, QStringLiteral("ACCELERATORS")).isEmpty())
            toolbarOrAccelerators(QStringLiteral("ACCELERATORS"), true);
    }
    return RcsReadOk;
}

void RcReader::dialog(const QString& id)
{
    // Nothing of the dialog is consumed here: read() goes on with its lines and tests each of
    // them.
    if (m_mode == Merge)
        return;
    const QString section = QStringLiteral("DIALOG:") + id;
    QString header = m_raw.trimmed();
    // Lines between the opening line and BEGIN, such as CAPTION or FONT, join the header with
    // their indentation kept.
    while (next()) {
        if (m_raw.startsWith(u"BEGIN"))
            break;
        header += u'\n' + m_raw;
    }
    RcsLink* headerLine = nullptr;
    if (m_mode == Display) {
        QString shown = header;
        ElideCoordinates(shown);
        // Kept as the parent of the controls read below, which are appended to it and so stay in
        // file order.
        headerLine = InsertRcsLinkSorted(NewRcsLink(shown, QStringLiteral("_RC_")), m_list);
    } else {
        InsertRcsLinkSorted(NewRcsLink(section, QStringLiteral("_DIALOG_HEADER"), {}, QStringLiteral("_DIALOG_HEADER"),
                                       {}, header),
                            m_list);
    }
    while (next()) {
        QString examined = m_line;
        if (examined.isEmpty() || examined.startsWith(u"//"))
            continue;
        if (examined.startsWith(u"END"))
            break;
        QString source = m_raw;
        // A statement runs on after a bar, a comma or a closing NOT. The source keeps the line
        // breaks, while examined becomes a single line for parsing. If the file ends here, what
        // has been gathered is still used.
        while (examined.endsWith(u'|') || examined.endsWith(u',') || examined.right(4).compare(u" not", Qt::CaseInsensitive) == 0) {
            if (!next())
                break;
            source += u'\n' + m_raw;
            examined += m_line;
        }
        const QString keyword = FirstToken(examined, kBlanks);
        QString text;
        QString rest;
        const qsizetype open = examined.indexOf(u'"');
        if (open >= 0) {
            // A CONTROL line has a second quoted text, the window class, so its first quote
            // followed by a comma closes the caption. CONTROL "Go",IDC_GO,"Button" gives the text
            // Go and leaves ,IDC_GO,"Button" as the rest.
            const qsizetype close = keyword == u"CONTROL" ? examined.indexOf(u"\",", open + 1) : examined.lastIndexOf(u'"');
            if (close <= open)
                continue;
            text = examined.mid(open + 1, close - open - 1);
            rest = examined.mid(close + 1);
        } else {
            // Only the first two pieces are looked at: a line joined from many is not split whole.
            const QStringList tokens = Tokens(examined, keyword == u"ICON" ? kBlanksCommas : kBlanks, 2);
            // ICON IDI_APP,IDC_PIC,7,7 gives the text IDI_APP and the rest ,IDC_PIC,7,7. Without
            // the comma as a separator the whole list would be one piece.
            if (keyword == u"ICON") {
                text = tokens.value(1);
                const qsizetype comma = examined.indexOf(u',');
                rest = comma >= 0 ? examined.mid(comma) : QString();
            } else {
                // The piece still holds its commas: EDITTEXT IDC_NAME,10,20 leaves IDC_NAME,10,20,
                // which is split just below.
                rest = tokens.value(1);
            }
        }
        // Five pieces are enough for the id and the four values after it.
        const QStringList restTokens = Tokens(rest, kBlanksCommas, 5);
        const QString controlId = restTokens.value(0);
        QString position;
        // Only IDC_STATIC items carry these values: LTEXT "Name",IDC_STATIC,7,9,40,8 gives
        // 7,9,40,8. For other ids the position stays empty.
        if (controlId == u"IDC_STATIC")
            position = restTokens.mid(1, 4).join(u',');
        if (m_mode == Display) {
            QString shown = source;
            ElideCoordinates(shown);
            AppendRcsLinkChild(headerLine, NewRcsLink(shown, QStringLiteral("_RC_")));
        } else {
            InsertRcsLinkSorted(NewRcsLink(section, controlId, u'"' + text + u'"', keyword, position, source), m_list);
        }
    }
}

// Creates the parent item on first use. The slot is a reference to one of the pointer members, so
// later calls with the same member get the same parent.
RcsLink* RcReader::group(RcsLink*& slot, const QString& name)
{
    if (!slot)
        slot = InsertRcsLinkSorted(NewRcsLink(name, QStringLiteral("_RC_")), m_list);
    return slot;
}

void RcReader::addString(RcsLink* item)
{
    if (m_mode == Merge) {
        // Kept in file order, so that a merge writes the reference's order; the first of two
        // equal strings wins as in a sorted list.
        if (!m_mergeKeys.insert(item).second) {
            // The rejected item was never linked into the list, so it has to be deleted here.
            DeleteRcsLink(item);
            return;
        }
        AppendRcsLink(item, m_list);
        return;
    }
    InsertRcsLinkSorted(item, m_list);
}

void RcReader::stringTable()
{
    // Made before any string is read, because the inserts below use m_stringGroup directly. Later
    // tables of the file share it.
    if (m_mode == Display)
        group(m_stringGroup, QStringLiteral("STRINGTABLE"));
    while (next())
        if (m_raw.startsWith(u"BEGIN"))
            break;
    while (next()) {
        QString line = m_line;
        if (line.isEmpty() || line.startsWith(u"//"))
            continue;
        if (line.startsWith(u"END"))
            break;
        // Has to come before the test for a closing quote, or a commented string would be joined
        // with the line after it.
        line = WithoutTrailingComment(line);
        bool lastOfTable = false;
        if (!line.endsWith(u'"')) {
            // The id on one line and its text on the next; a table's END is never taken.
            if (!next() || m_line.startsWith(u"END"))
                lastOfTable = true;
            else
                line += u' ' + WithoutTrailingComment(m_line);
        }
        const qsizetype quote = line.indexOf(u'"');
        if (quote < 0) {
            if (lastOfTable)
                break;
            continue;
        }
        // IDS_A, "Hi" gives the id IDS_A and the value "Hi" with its quotes, which stay part of
        // the value in every mode.
        const QString id = FirstToken(line, QStringLiteral(" \t\","));
        const QString value = line.mid(quote);
        if (m_mode == Display)
            InsertRcsLinkChildSorted(m_stringGroup,
                                     NewRcsLink(QStringLiteral("    ") + id + QStringLiteral("\t\t") + value, QStringLiteral("_RC_")));
        else
            addString(NewRcsLink(QStringLiteral("STRING"), id, value, QStringLiteral("STRING")));
        // The END line or the end of the file was already reached while looking for the text;
        // another round would read past this table.
        if (lastOfTable)
            break;
    }
}

void RcReader::menu(const QString& id)
{
    if (m_mode == Merge)
        return;
    if (m_mode == Display) {
        RcsLink* parent = InsertRcsLinkSorted(NewRcsLink(m_line, QStringLiteral("_RC_")), m_list);
        while (next()) {
            QString line = m_raw;
            while (!line.isEmpty() && line.back().isSpace())
                line.chop(1);
            if (line == u"BEGIN")
                continue;
            // Only trailing blanks were cut, so the indented END of a popup does not match and is
            // kept as a child line. An END at the left margin closes the menu.
            if (line == u"END")
                break;
            AppendRcsLinkChild(parent, NewRcsLink(line, QStringLiteral("_RC_")));
        }
        return;
    }
    const QString section = QStringLiteral("MENU:") + id;
    const QString header = m_line;
    // Counts the open BEGINs. It stays 0 if no BEGIN is found, and then only the header is stored.
    int depth = 0;
    while (next()) {
        if (m_line == u"BEGIN") {
            depth = 1;
            break;
        }
    }
    InsertRcsLinkSorted(NewRcsLink(section, QStringLiteral("_MENU_HEADER"), {}, QStringLiteral("_MENU_HEADER"), {}, header),
                        m_list);
    // Captions of the popups that enclose the current line, outermost first. A POPUP line only
    // sets lastPopup; the BEGIN after it pushes the caption.
    QStringList popups;
    QString lastPopup;
    while (depth >= 1 && next()) {
        QString line = m_line;
        if (line.isEmpty() || line.startsWith(u"//"))
            continue;
        // Pieces are joined with a tab until one does not end in a comma; empty and comment lines
        // in between are passed over.
        if (line.endsWith(u',')) {
            while (next()) {
                if (m_line.isEmpty() || m_line.startsWith(u"//"))
                    continue;
                line += u'\t' + m_line;
                if (!m_line.endsWith(u','))
                    break;
            }
        }
        if (line == u"END") {
            --depth;
            // The menu's own BEGIN pushed nothing, so its END finds the list empty.
            if (!popups.isEmpty())
                popups.removeLast();
            continue;
        }
        if (line == u"BEGIN") {
            ++depth;
            popups += lastPopup;
            continue;
        }
        const qsizetype first = line.indexOf(u'"');
        const qsizetype last = line.lastIndexOf(u'"');
        // Lines without a quoted text, such as MENUITEM SEPARATOR, give no item.
        if (first < 0 || first == last)
            continue;
        const QString keyword = FirstToken(line, kBlanks);
        const QString text = line.mid(first + 1, last - first - 1);
        if (keyword == u"POPUP") {
            lastPopup = text;
            continue;
        }
        const QString commandId = FirstToken(line.mid(last + 1), kBlanksCommas);
        // An item in the popup Recent inside the popup File gets the path ^File^Recent; an item at
        // the top level gets an empty one.
        QString path;
        for (const QString& popup : popups)
            path += u'^' + popup;
        InsertRcsLinkSorted(NewRcsLink(section, commandId, u'"' + text + u'"', keyword, {}, path), m_list);
    }
}

void RcReader::groupLine(const QString& kind)
{
    // A reference to the member itself, so that group() can store the new parent in it.
    RcsLink*& slot = kind == u"ICON" ? m_iconGroup : kind == u"BITMAP" ? m_bitmapGroup : m_cursorGroup;
    InsertRcsLinkChildSorted(group(slot, kind), NewRcsLink(m_line, QStringLiteral("_RC_")));
}

// Keeps the block under one parent whose text is a comment line with the kind, then the opening
// line. Toolbar lines stay in file order; accelerator lines are sorted.
void RcReader::toolbarOrAccelerators(const QString& kind, bool sorted)
{
    RcsLink* parent = InsertRcsLinkSorted(NewRcsLink(QStringLiteral("// ") + kind + u'\n' + m_raw, QStringLiteral("_RC_")),
                                          m_list);
    while (next()) {
        QString line = m_raw;
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
        if (line == u"END")
            break;
        if (line == u"BEGIN")
            continue;
        if (sorted)
            InsertRcsLinkChildSorted(parent, NewRcsLink(line, QStringLiteral("_RC_")));
        else
            AppendRcsLinkChild(parent, NewRcsLink(line, QStringLiteral("_RC_")));
    }
}

} // namespace

// IDD_ABOUT DIALOGEX 0, 0, 200, 90 gives IDD_ABOUT for the keyword DIALOGEX. The keyword is
// compared with case, and a null string means that the line does not open such a block.
QString GetIdBeforeKeyword(const QString& line, const QString& keyword)
{
    const QStringList tokens = Tokens(line.trimmed(), kBlanks, 2);
    if (tokens.size() < 2)
        return {};
    // A first piece with any of these characters is no id, so quoted text or an expression before
    // the keyword is turned down.
    static const QString forbidden = QStringLiteral("\"';:,.=+|<>`~!@#$%^&*()");
    for (const QChar c : tokens[0])
        if (forbidden.contains(c))
            return {};
    return tokens[1] == keyword ? tokens[0] : QString();
}

// The reader lives for one file, so its parent pointers and merge keys never carry over to the
// next, even when both files fill the same list.
int ReadRcFile(const QString& path, std::uint32_t options, RcsList& list)
{
    RcReader reader(options, list);
    return reader.read(path);
}
