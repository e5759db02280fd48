// The messages of the compile errors, the sets' membership test and the expansion of a
// replacement with group references.
#include "pellusk/core/regex/RegExp.h"

#include "Common/text/PrintfFormat.h"
#include "Common/text/StringTable.h"

#include <algorithm>

namespace pellusk {

namespace {
// The Find command's frame around a compile error's text.
constexpr int kInvalidPatternString = 1223;
} // namespace

QString RegExpErrorText(int code)
{
    if (code < kRegExpOutOfMemory || code > kRegExpInvalidInput)
        return {};
    return LoadResString(kRegExpErrorStringBase + code);
}

QString RegExpErrorMessage(int code)
{
    return FormatPrintf(LoadResString(kInvalidPatternString), {PrintfArg(RegExpErrorText(code))});
}

bool RegExpSet::Has(char16_t c) const
{
    if (c < 256)
        return (low[c / 64] >> (c % 64)) & 1;
    return std::any_of(ranges.begin(), ranges.end(),
                       [c](const std::pair<char16_t, char16_t>& range) { return c >= range.first && c <= range.second; });
}

QString RegExpExpandReplacement(QStringView replacement, QStringView text, const RegExpContext& context)
{
    QString out;
    out.reserve(replacement.size());
    for (qsizetype i = 0; i < replacement.size(); ++i) {
        const QChar c = replacement[i];
        if (c != u'\\' || i + 1 == replacement.size()) {
            out.append(c);
            continue;
        }
        const QChar next = replacement[++i];
        if (next.unicode() < u'0' || next.unicode() > u'9') {
            out.append(next);
            continue;
        }
        // Every digit belongs to the number; one beyond the groups stands for nothing.
        qint64 group = 0;
        while (i < replacement.size() && replacement[i].unicode() >= u'0' && replacement[i].unicode() <= u'9') {
            group = std::min<qint64>(group * 10 + (replacement[i].unicode() - u'0'), qint64(context.groups.size()));
            ++i;
        }
        --i;
        if (group < qint64(context.groups.size())) {
            const RegExpSpan span = context.groups[std::size_t(group)];
            if (span.IsSet() && span.end <= text.size())
                out.append(text.mid(span.start, span.Length()));
        }
    }
    return out;
}

} // namespace pellusk
