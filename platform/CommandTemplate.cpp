/*
 * Turns a one-line command into an argument list and back by scanning characters, without a shell.
 * Splitting comes first and placeholder filling works on the finished list, so filled-in text is
 * never scanned for blanks or quotation marks. Splitter and quoter share one set of escaped
 * characters, which is what makes them inverse; change both sides together.
 */
#include "platform/CommandTemplate.h"

namespace plat {

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

bool isEscapedInQuotes(QChar c)
{
    return c == u'"' || c == u'`' || c == u'$' || c == u'\\';
}

} // namespace

std::optional<QStringList> splitCommandTemplate(const QString& text)
{
    QStringList arguments;
    QString current;
    bool inArgument = false;   // an argument has begun (it may still be empty: "")
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"') {
                quoted = false;
            } else if (c == u'\\' && i + 1 < text.size() && isEscapedInQuotes(text.at(i + 1))) {
                // Stepping over the backslash keeps an escaped quotation mark from ending the
                // part.
                current += text.at(++i);
            } else {
                current += c;
            }
            continue;
        }
        if (isBlank(c)) {
            if (inArgument) {
                arguments.append(current);
                current.clear();
                inArgument = false;
            }
            continue;
        }
        // Set before the quotation mark is looked at, so that "" still counts as an argument.
        inArgument = true;
        if (c == u'"')
            quoted = true;
        else
            current += c;
    }
    if (quoted)
        return std::nullopt;
    if (inArgument)
        arguments.append(current);
    return arguments;
}

QString quoteCommandArgument(const QString& argument, bool always)
{
    bool needsQuotes = always || argument.isEmpty();
    // A backslash or "$" alone forces no quotes, because the splitter takes both literally outside
    // them: a\b stays a\b.
    for (const QChar c : argument) {
        if (isBlank(c) || c == u'"') {
            needsQuotes = true;
            break;
        }
    }
    if (!needsQuotes)
        return argument;
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (isEscapedInQuotes(c))
            quoted += u'\\';
        quoted += c;
    }
    quoted += u'"';
    return quoted;
}

QStringList fillCommandTemplate(const QStringList& arguments, const QString& placeholder, const QString& value)
{
    if (placeholder.isEmpty())
        return arguments;
    QStringList filled;
    filled.reserve(arguments.size());
    // Each argument is a copy, since replace edits in place and the caller's list must stay
    // unchanged.
    for (QString argument : arguments)
        filled.append(argument.replace(placeholder, value));
    return filled;
}

} // namespace plat
