#pragma once
// The updates list "updateslist.ini" as the profile-string calls read it: "[section]" lines,
// "key=value" lines below them, names compared without regard to case, the first of a repeated
// section or key wins, blanks around names and values dropped, a value in matching double or
// single quotes taken without them, lines beginning with ";" ignored. Any bytes are accepted;
// text that is not UTF-8 is read as Latin-1.
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <utility>
#include <vector>

/// At most this many bytes of the list are used; the rest is ignored.
constexpr qsizetype kUpdatesListUsedBytes = 10239;
/// Versions are read up to this many characters.
constexpr qsizetype kVersionTextLength = 19;

class UpdatesList {
public:
    /// Reads the first kUpdatesListUsedBytes of bytes.
    static UpdatesList Parse(const QByteArray& bytes);

    /// The value of key in section; nullopt when either is missing.
    std::optional<QString> Value(const QString& section, const QString& key) const;
    bool HasSection(const QString& section) const;

private:
    struct Section {
        QString name;
        std::vector<std::pair<QString, QString>> entries;
    };
    const Section* FindSection(const QString& name) const;
    std::vector<Section> m_sections;
};
