/*
 * Converts between an entry structure and the [Desktop Entry] group of a desktop file. A command
 * line carries two layers: word quoting inside, the string escapes of the format outside. Writing
 * quotes first and escapes last, and reading undoes them in the opposite order. Reading first
 * gathers the raw values by key, then decodes each as a string, a list or a command line, and
 * hands the result over only when everything has parsed.
 */
#include "platform/DesktopFile.h"

#include "platform/AtomicFile.h"
#include "platform/FileRead.h"

#include <QtCore/QHash>

namespace plat {

namespace {

const QString kGroupHeader = QStringLiteral("[Desktop Entry]");

// Matches only when the whole word is the code. desktopExecLine therefore writes %f unchanged,
// while --file=%f becomes --file=%%f, which is literal text.
bool isFieldCode(const QString& word)
{
    return word == u"%f" || word == u"%F" || word == u"%u" || word == u"%U";
}

bool isWordSeparator(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

// An argument holding any of these must be quoted; a carriage return too, so that no reader
// can take it for a separator.
bool needsQuoting(const QString& word)
{
    static const QString reserved = QStringLiteral(" \t\n\r\"'\\><~|&;$*?#()`");
    if (word.isEmpty())
        return true;
    for (QChar c : word) {
        if (reserved.contains(c))
            return true;
    }
    return false;
}

bool isDesktopEscapedInQuotes(QChar c)
{
    return c == u'"' || c == u'`' || c == u'$' || c == u'\\';
}

// Applies the inner layer only: a$b becomes "a\$b". Percent signs and the string escapes are left
// to desktopExecLine.
QString quoteArgument(const QString& word)
{
    if (!needsQuoting(word))
        return word;
    QString out = QStringLiteral("\"");
    for (QChar c : word) {
        if (isDesktopEscapedInQuotes(c))
            out += u'\\';
        out += c;
    }
    out += u'"';
    return out;
}

/// Escapes a value by the string rules of the format; a leading space becomes "\s" because
/// readers drop the blanks after "=".
QString escapeString(const QString& value, bool listItem = false)
{
    QString out;
    out.reserve(value.size());
    // A single pass over the input, so the backslashes it adds are not escaped again. The index is
    // needed because only a space at position 0 is rewritten.
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u' ' && i == 0)
            out += QStringLiteral("\\s");
        else if (c == u';' && listItem)
            out += QStringLiteral("\\;");
        else
            out += c;
    }
    return out;
}

// The last item is closed by ";" too, so a and b give a;b; and an empty item at the end survives
// the way back.
QString escapeList(const QStringList& items)
{
    QString out;
    for (const QString& item : items)
        out += escapeString(item, true) + u';';
    return out;
}

/// Undoes escapeString. With list, unescaped ";" ends an item and the empty text after the
/// final ";" is no item. Unknown escapes are kept as they stand.
QStringList unescapeValue(const QString& raw, bool list)
{
    QStringList items;
    QString current;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (list && c == u';') {
            items.append(current);
            current.clear();
            continue;
        }
        // A backslash at the very end has nothing to escape and is kept; the length test also
        // keeps the read of the next character in range.
        if (c != u'\\' || i + 1 == raw.size()) {
            current += c;
            continue;
        }
        // Both characters are consumed together, so two backslashes followed by n give one
        // backslash and an n, not a line break.
        const QChar next = raw.at(++i);
        if (next == u's')
            current += u' ';
        else if (next == u'n')
            current += u'\n';
        else if (next == u't')
            current += u'\t';
        else if (next == u'r')
            current += u'\r';
        else if (next == u'\\')
            current += u'\\';
        else if (next == u';' && list)
            current += u';';
        else
            current += QString(c) + next;
    }
    // Without list there is exactly one item, even for empty input, and unescapeString relies on
    // that. With list, a last item lacking its ";" still counts: a;b gives two items.
    if (!list || !current.isEmpty())
        items.append(current);
    return items;
}

QString unescapeString(const QString& raw)
{
    return unescapeValue(raw, false).value(0);
}

/// The key=value lines of the [Desktop Entry] group, values as they stand in the file.
/// False when the file has no such group.
bool readEntryGroup(const QString& text, QHash<QString, QString>& values)
{
    bool inGroup = false;
    bool found = false;
    const QStringList lines = text.split(u'\n');
    for (QString line : lines) {
        // Values run to the end of the line, so a carriage return left here would become part of
        // them.
        if (line.endsWith(u'\r'))
            line.chop(1);
        // The trimmed copy serves only to classify the line; the value is cut from the untrimmed
        // one, which preserves its trailing blanks.
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        if (trimmed.startsWith(u'[')) {
            // The next header ends the scan, so keys of later groups cannot fill in ones that this
            // group lacks.
            if (inGroup)
                break;
            inGroup = trimmed == kGroupHeader;
            found = found || inGroup;
            continue;
        }
        if (!inGroup)
            continue;
        // The first "=" divides the line, so the value may hold more of them, as in Exec=app
        // --x=1.
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        qsizetype start = equals + 1;
        while (start < line.size() && (line.at(start) == u' ' || line.at(start) == u'\t'))
            ++start;
        // When a key is repeated, its first value wins.
        if (!values.contains(key))
            values.insert(key, line.mid(start));
    }
    return found;
}

} // namespace

QString escapeDesktopString(const QString& value)
{
    return escapeString(value);
}

QString desktopExecLine(const QString& program, const QStringList& arguments)
{
    QStringList words;
    words.reserve(arguments.size() + 1);
    words.append(quoteArgument(program).replace(u'%', QStringLiteral("%%")));
    for (const QString& argument : arguments) {
        if (isFieldCode(argument))
            words.append(argument);
        else
            words.append(quoteArgument(argument).replace(u'%', QStringLiteral("%%")));
    }
    // Escaping the joined line last doubles the backslashes that quoting added: the argument a$b
    // is stored as "a\\$b".
    return escapeString(words.join(u' '));
}

bool parseDesktopExecLine(const QString& exec, QStringList& words)
{
    words.clear();
    // The string escapes must go before the quotes are scanned: the stored "a\\$b" first becomes
    // "a\$b", and the loop then yields a$b.
    const QString text = unescapeString(exec);
    QString current;
    bool inWord = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (isWordSeparator(c)) {
            if (inWord)
                words.append(current);
            current.clear();
            inWord = false;
            continue;
        }
        // Set for a quotation mark as well, so that "" produces an empty word.
        inWord = true;
        if (c != u'"') {
            current += c;
            continue;
        }
        // A quoted part: only ", `, $ and \ are escaped in it; any other backslash is itself.
        bool closed = false;
        // Shares the outer index, which is left on the closing quotation mark. Text touching the
        // quotes thus joins the same word: a"b"c gives abc.
        for (++i; i < text.size(); ++i) {
            const QChar q = text.at(i);
            if (q == u'"') {
                closed = true;
                break;
            }
            if (q == u'\\' && i + 1 < text.size() && isDesktopEscapedInQuotes(text.at(i + 1)))
                ++i;
            current += text.at(i);
        }
        // Words already split off are dropped, so a failed parse leaves no partial command behind.
        if (!closed) {
            words.clear();
            return false;
        }
    }
    if (inWord)
        words.append(current);
    // Runs on finished words and does not search its own output again, so %%%% gives %%.
    for (QString& word : words)
        word.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return true;
}

bool writeDesktopFile(const QString& path, const DesktopEntry& entry, QString* errorText)
{
    QString text = kGroupHeader + u'\n';
    // Writes the value as given, so callers must escape it first; a raw line break would start a
    // new line in the file. The Exec value arrives already escaped.
    auto put = [&text](const char* key, const QString& value) {
        text += QLatin1String(key) + u'=' + value + u'\n';
    };
    put("Type", escapeString(entry.type));
    put("Name", escapeString(entry.name));
    if (!entry.comment.isEmpty())
        put("Comment", escapeString(entry.comment));
    if (!entry.icon.isEmpty())
        put("Icon", escapeString(entry.icon));
    // Arguments without a program still produce a line. The empty program is written as "", so on
    // reading the first argument does not move into its place.
    if (!entry.program.isEmpty() || !entry.arguments.isEmpty())
        put("Exec", desktopExecLine(entry.program, entry.arguments));
    if (!entry.workingDir.isEmpty())
        put("Path", escapeString(entry.workingDir));
    if (!entry.mimeTypes.isEmpty())
        put("MimeType", escapeList(entry.mimeTypes));
    if (entry.noDisplay)
        put("NoDisplay", QStringLiteral("true"));
    if (!entry.url.isEmpty())
        put("URL", escapeString(entry.url));
    return writeFileAtomically(path, text.toUtf8(), errorText);
}

bool readDesktopFile(const QString& path, DesktopEntry& entry, QString* errorText)
{
    QByteArray bytes;
    if (!readWholeFile(path, bytes, errorText))
        return false;
    QString text = QString::fromUtf8(bytes);
    // A mark left in front of "[" would keep the first line from being recognised as a header.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QHash<QString, QString> values;
    if (!readEntryGroup(text, values)) {
        if (errorText)
            *errorText = QStringLiteral("No [Desktop Entry] group in %1").arg(path);
        return false;
    }
    // Filled separately so that the caller's entry stays untouched when a later step fails.
    DesktopEntry read;
    QStringList words;
    // A missing Exec key is no error; program and arguments then keep their defaults.
    if (values.contains(QStringLiteral("Exec")) && !parseDesktopExecLine(values.value(QStringLiteral("Exec")), words)) {
        if (errorText)
            *errorText = QStringLiteral("Malformed quoting in the Exec key of %1").arg(path);
        return false;
    }
    if (!words.isEmpty()) {
        read.program = words.takeFirst();
        read.arguments = words;
    }
    // A missing key leaves the field at its default, while a key with nothing after "=" sets it to
    // empty text.
    auto string = [&values](const char* key, QString& field) {
        const auto found = values.constFind(QLatin1String(key));
        if (found != values.constEnd())
            field = unescapeString(found.value());
    };
    string("Type", read.type);
    string("Name", read.name);
    string("Comment", read.comment);
    string("Icon", read.icon);
    string("Path", read.workingDir);
    string("URL", read.url);
    // Without the key the raw text is empty, which in list form gives no items.
    read.mimeTypes = unescapeValue(values.value(QStringLiteral("MimeType")), true);
    // Only the exact lower-case word counts; "True" or "1" reads as false.
    read.noDisplay = values.value(QStringLiteral("NoDisplay")).trimmed() == u"true";
    entry = read;
    return true;
}

} // namespace plat
