/*
 * Parses the list's bytes into sections with their entries in file order and answers lookups by
 * searching them. Parse keeps repeated sections and keys; the first match wins only because the
 * searches run from the front.
 */
#include "zandrelupdate/core/UpdatesList.h"

#include <QtCore/QStringDecoder>

namespace {

QString DecodeLine(QByteArrayView line)
{
    // Stateless makes a character cut off at the end of the line an error instead of saving it for
    // a next call. Each line is decoded by itself, so one Latin-1 line does not change how the
    // others are read.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(line);
    if (utf8.hasError())
        text = QString::fromLatin1(line);
    return text;
}

QString Unquoted(const QString& value)
{
    // The size test keeps a lone quote as it is. One pair is removed at most, and blanks inside
    // the quotes stay.
    if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''))
        && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

} // namespace

UpdatesList UpdatesList::Parse(const QByteArray& bytes)
{
    UpdatesList list;
    const QByteArrayView used = QByteArrayView(bytes).first(std::min(bytes.size(), kUpdatesListUsedBytes));
    Section* current = nullptr;
    qsizetype start = 0;
    while (start < used.size()) {
        qsizetype end = used.indexOf('\n', start);
        if (end < 0)
            end = used.size();
        const QString line = DecodeLine(used.sliced(start, end - start)).trimmed();
        start = end + 1;
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            // For "[ab]" close is 3, so two characters from index 1 are taken. Without a closing
            // bracket the rest of the line is the name.
            const QString name = line.mid(1, close < 0 ? -1 : close - 1).trimmed();
            list.m_sections.push_back(Section{name, {}});
            // push_back may move the sections in memory, so the pointer is taken anew after each
            // one.
            current = &list.m_sections.back();
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Drops entries ahead of the first section, lines without "=" and lines with no name
        // before it.
        if (!current || equals <= 0)
            continue;
        // The first "=" splits the line, so "a=b=c" gives the value "b=c".
        current->entries.emplace_back(line.left(equals).trimmed(), Unquoted(line.mid(equals + 1).trimmed()));
    }
    return list;
}

const UpdatesList::Section* UpdatesList::FindSection(const QString& name) const
{
    for (const Section& section : m_sections) {
        if (section.name.compare(name, Qt::CaseInsensitive) == 0)
            return &section;
    }
    return nullptr;
}

bool UpdatesList::HasSection(const QString& section) const
{
    return FindSection(section) != nullptr;
}

std::optional<QString> UpdatesList::Value(const QString& section, const QString& key) const
{
    // A repeated section adds to the first, as the profile calls read it.
    for (const Section& s : m_sections) {
        if (s.name.compare(section, Qt::CaseInsensitive) != 0)
            continue;
        for (const auto& [name, value] : s.entries) {
            // A key with nothing after its "=" gives an empty text, not nullopt.
            if (name.compare(key, Qt::CaseInsensitive) == 0)
                return value;
        }
    }
    return std::nullopt;
}
