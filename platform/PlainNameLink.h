#pragma once
// PlainNameLink: a file handed to a reader that takes its path as UTF-8 text and loses every byte
// that is not (Ghostscript's arguments drop them, Qt's file classes turn them into U+FFFD): such
// a path would name another file, or none. A path whose bytes are all UTF-8 is handed over as it
// is; any other is reached through a symbolic link of a plain name ("link_<hex digits>" and the
// path's extension) made exclusively in the private temporary folder and removed when this ends.
#include <QtCore/QString>

namespace plat {

class PlainNameLink {
public:
    /// path: the file to hand over (absolute, so that the link leads to it from anywhere).
    explicit PlainNameLink(const QString& path);
    ~PlainNameLink();
    PlainNameLink(const PlainNameLink&) = delete;
    PlainNameLink& operator=(const PlainNameLink&) = delete;

    /// What to hand over: the link when one was needed, else the path itself (also when the
    /// link could not be made: errorText says why).
    QString path() const { return m_link.isEmpty() ? m_path : m_link; }
    /// Whether a link stands in for the path.
    bool linked() const { return !m_link.isEmpty(); }
    /// Why a needed link could not be made; "" when none was needed or it was made.
    QString errorText() const { return m_error; }

private:
    QString m_path;
    QString m_link;
    QString m_error;
};

} // namespace plat
