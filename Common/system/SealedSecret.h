#pragma once
// Secrets (passwords) kept in the settings only in sealed form: a secret box (XSalsa20 and
// Poly1305, libsodium) under a random key of the user's own. The key lives in the file
// "secret.key" beside the user's hive ($XDG_CONFIG_HOME/Varrick), 32 bytes, mode 0600; it is made on the first seal and used only when it is a regular
// file of this user that no one else may read or write.
//
// A sealed value is the text "sealed1:" followed by the base64 of the nonce and the box. Any
// other stored text (a value written in the clear, by hand or by an older program) is not a
// sealed value: OpenSealedSecret refuses it, so a clear-text store is never taken for a
// password.
#include <QtCore/QString>

#include <optional>

/// The sealed form of secret; empty when it cannot be sealed (no key can be made, no random
/// source). An empty secret seals to an empty text.
QString SealSecret(const QString& secret);

/// The secret of a sealed value. nullopt for a text that is not in the sealed form, for one
/// sealed under another key or altered, and when the key cannot be read. An empty text opens to
/// an empty secret.
std::optional<QString> OpenSealedSecret(const QString& sealed);
/// The same; on nullopt why (when given) says what stood in the way: the key file missing, or
/// open to other users, or the value altered or sealed under another key.
std::optional<QString> OpenSealedSecret(const QString& sealed, QString* why);

/// True when text has the form of a sealed value (whether or not it opens).
bool IsSealedSecret(const QString& text);

/// The key file's path.
QString SecretKeyFile();
