#pragma once
// The signature of the updates list. "updateslist.ini" comes with a detached Ed25519 signature
// in a file of the same name followed by ".sig" (the 64 signature bytes, nothing else), made
// with the suite publisher's secret key; the list is used only while its signature verifies
// under the public key of the settings (value "PublicKey", 64 hex digits; the built-in key when
// missing). The list names every other file with its size and SHA-256 (UpdateFiles.h), so the
// files it names need no signature of their own.
#include <QtCore/QByteArray>
#include <QtCore/QString>

struct stat;

#include <optional>

/// The name of a file's signature file.
QString SignatureFileName(const QString& fileName);

/// The publisher's public key built into the program (32 bytes).
QByteArray BuiltInUpdatePublicKey();
/// The key the hex text of a setting gives; nullopt unless it is 64 hex digits (blanks around
/// it are ignored).
std::optional<QByteArray> ParseUpdatePublicKey(const QString& hexText);
/// The key of a setting's text: the built-in key for an empty text, nullopt for a bad one.
std::optional<QByteArray> UpdatePublicKeyFromSetting(const QString& hexText);

/// True when signature is publicKey's Ed25519 signature of content; else false with the reason.
bool VerifyUpdateSignature(const QByteArray& content, const QByteArray& signature, const QByteArray& publicKey,
                           QString* errorText);

/// "" when folder is a real folder (not a link) of this user, closed to writes of group and
/// others (so a file checked there cannot be swapped by anyone else before it is used); else
/// the reason.
QString CheckPrivateFolder(const QString& folder);
/// The same for the status of the folder (held open, say).
QString CheckPrivateFolderStatus(const QString& folder, const struct stat& status);
