#pragma once
// The files an update downloads, as the signed updates list names them. Section "Files" of the
// list holds one line per file the server offers,
//     <name>=<version>;<size>;<sha256>
// (for example "tolvery.zip=6.2.1;48213;9f86d081...": the version the file brings, its size in
// bytes, its SHA-256 as 64 hex digits). The list's signature covers these lines, so a file of
// that size and SHA-256 is the publisher's file of that version: a download is used only when
// its line is there, names the version the list offers for it, and the bytes that came are
// exactly those (checked while they stream in, and again right before the file is used). A list
// without the section (as older updaters read it, which pass it by) offers nothing that can be
// downloaded.
#include "zandrelupdate/core/UpdatesList.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>

/// The section of the list that names the files.
inline const QString kUpdateFilesSection = QStringLiteral("Files");

/// One line of section "Files".
struct UpdateFile {
    QString name;
    QString version;     ///< at most kVersionTextLength characters, as every version of the list
    qint64 size = -1;    ///< 1 to net::kHttpsMaxDownloadBytes
    QByteArray sha256;   ///< 32 bytes
};

/// A file in the download folder that an installation is to use: where it is and what it must be.
struct UpdateArchive {
    QString path;
    qint64 size = -1;
    QByteArray sha256;
};

/// Reads the value of name's line ("version;size;sha256"); nullopt with the reason when it is
/// not three such fields.
std::optional<UpdateFile> ParseUpdateFileLine(const QString& name, const QString& value, QString* problem);

/// The line of name in the list's section "Files" (the name's case ignored, as in every lookup
/// of the list); nullopt with the reason when it is missing or not a valid line.
std::optional<UpdateFile> FindUpdateFile(const UpdatesList& list, const QString& name, QString* problem);

/// Whether name can be a file of the download folder: not empty, no "/", not "." or "..".
bool IsPlainFileName(const QString& name);

/// The SHA-256 of the regular file at path (a symbolic link is refused), read a piece at a time.
/// False with the reason when it cannot be read.
bool FileSha256(const QString& path, QByteArray& sha256, QString* errorText);

/// "" when the file at path may be used as archive: its folder is a private folder of this user
/// (CheckPrivateFolder), it is a regular file of archive.size bytes and its SHA-256 is
/// archive.sha256. Else the reason.
QString CheckDownloadedFile(const UpdateArchive& archive);
