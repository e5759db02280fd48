/*
 * Builds the replacement text for one match in a single pass over the template. Plain characters,
 * captured text and decoded escapes go one by one through a CaseWriter, which keeps the case state
 * between them, so a switch set before a group also changes that group's text. A failure clears
 * what was already written, so out never keeps a partial result.
 */
#include "editlib/regex/ReplaceTemplate.h"

#include "editlib/regex/EscapeDigits.h"

#include <QtCore/QChar>

namespace {


class CaseWriter {
public:
    explicit CaseWriter(QString& out) : out(out) {}
    bool upper = false;
    bool lower = false;
    char16_t once = 0;   // u'u' or u'l' for the next character alone

    void Append(QChar c)
    {
        // The one-character switch goes before the lasting ones: after \U\l, "AB" comes out as
        // "aB".
        if (once == u'u')
            c = c.toUpper();
        else if (once == u'l')
            c = c.toLower();
        else if (upper)
            c = c.toUpper();
        else if (lower)
            c = c.toLower();
        once = 0;
        out.append(c);
    }

private:
    QString& out;
};

} // namespace

int ExpandReplaceTemplate(QStringView replacement, QStringView text, const RegexMatch& match, QString& out)
{
    // Cleared before the views are read, so neither replacement nor text may point into out.
    out.clear();
    CaseWriter writer(out);
    for (qsizetype i = 0; i < replacement.size(); ++i) {
        const QChar c = replacement[i];
        if (c != u'\\') {
            writer.Append(c);
            continue;
        }
        if (++i >= replacement.size()) {
            out.clear();
            return -1;
        }
        const char16_t letter = replacement[i].unicode();
        if (letter >= u'0' && letter <= u'9') {
            const int group = letter - u'0';
            const int start = match.start[group];
            const int end = match.end[group];
            if (start < 0 || end < start || end > text.size()) {
                out.clear();
                return -1;
            }
            for (int k = start; k < end; ++k)
                writer.Append(text[k]);
            continue;
        }
        switch (letter) {
        case u'U': writer.upper = true; continue;
        case u'L': writer.lower = true; continue;
        case u'E':
        case u'e': writer.upper = writer.lower = false; continue;
        case u'u':
        case u'l': writer.once = letter; continue;
        case u'a': writer.Append(QChar(7)); continue;
        case u'b': writer.Append(QChar(8)); continue;
        case u'n': writer.Append(QChar(10)); continue;
        case u'r': writer.Append(QChar(13)); continue;
        case u't': writer.Append(QChar(9)); continue;
        case u'd':
        case u'o':
        case u'x': {
            const int count = letter == u'x' ? 2 : 3;
            const int value = EscapeDigits(replacement, i + 1, count, letter == u'd' ? 10 : letter == u'o' ? 8 : 16);
            if (value < 0) {
                out.clear();
                return 0;
            }
            writer.Append(QChar(char16_t(value)));
            // Stops on the last digit, as the loop steps past it: for \x41 at index 0, i goes from
            // 1 to 3 and the next pass reads 4.
            i += count;
            continue;
        }
        default: writer.Append(QChar(letter)); continue;
        }
    }
    return 0;
}
