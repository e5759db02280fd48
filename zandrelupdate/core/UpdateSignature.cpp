/*
 * Checks detached Ed25519 signatures with libsodium and tells whether a folder is closed to other
 * users. The text of the key setting passes through UpdatePublicKeyFromSetting, and the key bytes
 * it gives go to VerifyUpdateSignature with the content and the signature. The folder checks are
 * separate from this and report by text, where an empty one means the folder passed.
 */
#include "zandrelupdate/core/UpdateSignature.h"

#include "platform/PathEncoding.h"

#include <sodium.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

void SetSignatureError(QString* errorText, const QString& text)
{
    if (errorText)
        *errorText = text;
}

// sodium_init gives 0 the first time, 1 when already set up and -1 on failure. The static runs it
// once, so a failure lasts until the program ends.
bool SodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

QString SignatureFileName(const QString& fileName)
{
    return fileName + QStringLiteral(".sig");
}

QByteArray BuiltInUpdatePublicKey()
{
    return QByteArray::fromHex("d8d29122bc1afab4db29993bf1b0fd1793dab96d6c28e83e8bbdabe50d326d6d");
}

std::optional<QByteArray> ParseUpdatePublicKey(const QString& hexText)
{
    const QString text = hexText.trimmed();
    if (text.size() != 2 * crypto_sign_PUBLICKEYBYTES)
        return std::nullopt;
    // QByteArray::fromHex skips characters that are not hex digits instead of failing, so they
    // have to be caught before it.
    for (QChar c : text) {
        if (!c.isDigit() && !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
            return std::nullopt;
    }
    return QByteArray::fromHex(text.toLatin1());
}

// Blanks alone count as no setting. A malformed text gives nullopt and not the built-in key, so a
// mistyped key does not go unnoticed.
std::optional<QByteArray> UpdatePublicKeyFromSetting(const QString& hexText)
{
    if (hexText.trimmed().isEmpty())
        return BuiltInUpdatePublicKey();
    return ParseUpdatePublicKey(hexText);
}

bool VerifyUpdateSignature(const QByteArray& content, const QByteArray& signature, const QByteArray& publicKey,
                           QString* errorText)
{
    if (!SodiumReady()) {
        SetSignatureError(errorText, QStringLiteral("The signature library could not be set up."));
        return false;
    }
    // Both lengths are checked before the call below, because libsodium gets bare pointers and
    // reads 32 key bytes and 64 signature bytes without knowing the real sizes.
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES) {
        SetSignatureError(errorText, QStringLiteral("The publisher's key in the settings is not a valid key."));
        return false;
    }
    if (signature.size() != crypto_sign_BYTES) {
        SetSignatureError(errorText, QStringLiteral("The signature is not a signature (%1 bytes instead of %2).")
                                .arg(signature.size())
                                .arg(crypto_sign_BYTES));
        return false;
    }
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                    reinterpret_cast<const unsigned char*>(content.constData()),
                                    static_cast<unsigned long long>(content.size()),
                                    reinterpret_cast<const unsigned char*>(publicKey.constData()))
        != 0) {
        SetSignatureError(errorText, QStringLiteral("The signature does not match the file: it was altered or not signed by "
                                           "the suite's publisher."));
        return false;
    }
    return true;
}

QString CheckPrivateFolder(const QString& folder)
{
    struct stat st {};
    // lstat looks at a link itself and not at its target, so a link to a folder fails the folder
    // test.
    if (::lstat(plat::encodePath(folder).constData(), &st) != 0)
        return QStringLiteral("%1 is not a folder.").arg(folder);
    return CheckPrivateFolderStatus(folder, st);
}

QString CheckPrivateFolderStatus(const QString& folder, const struct stat& st)
{
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("%1 is not a folder.").arg(folder);
    if (st.st_uid != ::geteuid())
        return QStringLiteral("%1 belongs to another user.").arg(folder);
    // Mode 0755 passes; 0775 fails for the group's write bit and 0757 for that of the others.
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("%1 may be written by other users.").arg(folder);
    return {};
}
