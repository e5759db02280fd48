#pragma once
// The one crossing between a path as text (QString) and the file system's bytes: every call
// that hands a path to the system, and every name the system gives back, goes through these
// functions, so that the mapping is decided here alone.
//
// The mapping is lossless, so that every name the system lists can be named again:
//  - bytes that form valid UTF-8 decode as usual (strictly: overlong forms, encoded surrogates,
//    code points above U+10FFFF and cut-off sequences are not valid UTF-8);
//  - every other byte (0x80..0xFF) decodes on its own to the lone surrogate U+DC80 + (byte -
//    0x80), and encodes back to that byte.
// So decodePath never loses a byte, and encodePath(decodePath(b)) == b for every byte string.
// Two names that differ only in such bytes stay two texts.
//
// A text holding any other lone surrogate (a high one, or a low one outside U+DC80..U+DCFF)
// never comes from decodePath: it can only have been typed or pasted. No byte string stands
// for it without also standing for another name, so such a path names no file: encodePath
// gives an empty byte string, which every system call refuses (ENOENT).
//
// Qt's file classes (QFile, QFileInfo, QDir, QSaveFile, ...) re-encode names lossily and are
// not used on paths that can come from the user's trees.
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

namespace plat {

/// The bytes to give the file system for path; empty for a path that names no file (see above).
QByteArray encodePath(const QString& path);
/// The text of a path or name as the file system gives it.
QString decodePath(const QByteArray& bytes);
/// The path of a local file URL ("file:///d/q%FE" is the path whose last byte is 0xFE), decoded
/// as decodePath does; "" for a URL that names no local file. QUrl::toLocalFile would turn
/// such a byte into U+FFFD, the name of another file.
QString localFileOfUrl(const QUrl& url);
/// The program's arguments after the program name, each decoded as decodePath does (Qt's own
/// list of arguments decodes them lossily).
QStringList decodeArguments(int argc, const char* const* argv);
/// The text to show for a path or name: each byte that is not valid UTF-8 (the lone surrogates
/// U+DC80..U+DCFF) appears as "\xHH" with two upper-case hex digits, so that it is seen and
/// never taken for another character; any other lone surrogate appears as U+FFFD.
QString displayPath(const QString& path);

} // namespace plat
