/*
 * Turns a secret into text that can be stored and back again, with libsodium's secretbox under a
 * key kept in a file beside the current user's registry hive. The text is a prefix followed by the
 * base64 of nonce, authentication tag and ciphertext, in that order. Sealing and opening both get
 * the key through loadKey, but only sealing may create it: a fresh key could not open anything
 * sealed earlier. Sealing reports failure as an empty string, opening as nullopt with an optional
 * reason.
 */
#include "Common/system/SealedSecret.h"

#include "platform/FileRead.h"
#include "platform/PathEncoding.h"
#include "platform/RenameNoReplace.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/PartFile.h"

#include <sodium.h>

#include <QtCore/QByteArray>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Part of the stored format: texts sealed under another prefix would no longer be recognised.
const QString kSealedPrefix = QStringLiteral("sealed1:");

/// Wipes the bytes it holds when it goes.
class KeyBytes {
public:
    KeyBytes() { sodium_memzero(m_key, sizeof m_key); }
    ~KeyBytes() { sodium_memzero(m_key, sizeof m_key); }
    KeyBytes(const KeyBytes&) = delete;
    KeyBytes& operator=(const KeyBytes&) = delete;
    unsigned char* data() { return m_key; }
    const unsigned char* data() const { return m_key; }

private:
    unsigned char m_key[crypto_secretbox_KEYBYTES];
};

bool sodiumReady()
{
    // sodium_init gives 0 the first time, 1 when already done and -1 on failure; the result is
    // kept for the run, a failure included.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

/// Reads the key when the file is a regular file of this user, closed to everyone else, and of
/// the key's size exactly. why (when given) says what was wrong with it.
bool readKey(const QString& path, KeyBytes& key, QString* why = nullptr)
{
    // O_NOFOLLOW makes the open fail when the key file's name is a symbolic link. The checks below
    // use the open descriptor, so they concern the very file that is read.
    const int fd = ::open(plat::encodePath(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (why)
            *why = errno == ENOENT ? QStringLiteral("the key file \"%1\" is missing").arg(path)
                                   : QStringLiteral("the key file \"%1\" cannot be opened").arg(path);
        return false;
    }
    struct stat st;
    // The mask 077 covers every right of group and others: mode 0600 passes, 0640 leaves 040 and
    // is refused.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0
              && st.st_size == crypto_secretbox_KEYBYTES;
    if (!ok && why) {
        if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
            *why = QStringLiteral("the key file \"%1\" may be read or written by other users, so it is not used").arg(path);
        else
            *why = QStringLiteral("the key file \"%1\" is not a key file of this user alone").arg(path);
    }
    if (ok) {
        size_t got = 0;
        // A read may return fewer bytes than asked for, so it goes on until the key is full, the
        // file ends or an error comes.
        while (got < crypto_secretbox_KEYBYTES) {
            const ssize_t n = ::read(fd, key.data() + got, crypto_secretbox_KEYBYTES - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += size_t(n);
        }
        ok = got == crypto_secretbox_KEYBYTES;
        if (!ok && why)
            *why = QStringLiteral("the key file \"%1\" cannot be read").arg(path);
    }
    ::close(fd);
    return ok;
}

/// A new random key, written to a private file that then takes the key file's name only when
/// that name is still free: two programs making the key at once end up with one key.
bool makeKey(const QString& path, KeyBytes& key)
{
    const QString folder = path.left(path.lastIndexOf(u'/'));
    if (!plat::makeFolderPath(folder))
        return false;
    plat::PartFile temp;
    if (temp.create(folder) != 0)
        return false;
    randombytes_buf(key.data(), crypto_secretbox_KEYBYTES);
    QByteArray bytes(reinterpret_cast<const char*>(key.data()), crypto_secretbox_KEYBYTES);
    // Synced before the rename, so that the key's name is not given to a file whose contents have
    // yet to reach the disk.
    const bool written = temp.write(bytes) == 0 && ::fsync(temp.fd()) == 0;
    sodium_memzero(bytes.data(), size_t(bytes.size()));
    if (!written)
        return false;
    if (plat::renameNoReplace(temp.path(), path) != 0)
        return false;
    // The file now has the key's name, so temp must let go of it.
    temp.release();
    return true;
}

bool loadKey(bool create, KeyBytes& key, QString* why = nullptr)
{
    if (!sodiumReady()) {
        if (why)
            *why = QStringLiteral("the cryptography library could not start");
        return false;
    }
    const QString path = SecretKeyFile();
    if (path.isEmpty()) {
        if (why)
            *why = QStringLiteral("there is no settings folder for the key file");
        return false;
    }
    // When a key may be created, a failure here is not final, so no reason is given. A key file
    // that exists but was refused is not overwritten: makeKey fails on the taken name and the last
    // readKey refuses it again.
    if (readKey(path, key, create ? nullptr : why))
        return true;
    if (!create)
        return false;
    if (makeKey(path, key))
        return true;
    // Another program made it first: its key is the one.
    return readKey(path, key);
}

} // namespace

QString SecretKeyFile()
{
    const QString hive = plat::Registry::hiveFile(plat::RegRoot::CurrentUser);
    return hive.isEmpty() ? QString() : plat::parentPath(hive) + QStringLiteral("/secret.key");
}

bool IsSealedSecret(const QString& text)
{
    return text.startsWith(kSealedPrefix);
}

// An empty secret stays empty without touching the key. For any other secret an empty result means
// that no key could be had, so a caller must check for it before storing.
QString SealSecret(const QString& secret)
{
    if (secret.isEmpty())
        return {};
    KeyBytes key;
    if (!loadKey(true, key))
        return {};
    QByteArray clear = secret.toUtf8();
    // Room for a 24-byte nonce, a 16-byte tag and the text: a 5-byte secret makes 45 bytes, which
    // is 60 base64 characters after the 8 of the prefix.
    QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + clear.size(), Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(box.data());
    // A nonce must not repeat under one key, so each sealing draws a new one; the same secret
    // sealed twice gives different texts.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(clear.constData()),
                          static_cast<unsigned long long>(clear.size()), nonce, key.data());
    sodium_memzero(clear.data(), size_t(clear.size()));
    return kSealedPrefix + QString::fromLatin1(box.toBase64());
}

std::optional<QString> OpenSealedSecret(const QString& sealed)
{
    return OpenSealedSecret(sealed, nullptr);
}

std::optional<QString> OpenSealedSecret(const QString& sealed, QString* why)
{
    if (sealed.isEmpty())
        return QString();
    const auto refuse = [why](const QString& reason) {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    if (!IsSealedSecret(sealed))
        return refuse(QStringLiteral("it is not in the sealed form"));
    const auto decoded = QByteArray::fromBase64Encoding(sealed.mid(kSealedPrefix.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // At least 40 bytes are needed, which keeps the sizes computed below from going negative;
    // exactly 40 would be a sealed empty text.
    if (!decoded || decoded.decoded.size() < qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return refuse(QStringLiteral("its stored form is damaged"));
    KeyBytes key;
    // loadKey has already filled in why, so refuse is not used here.
    if (!loadKey(false, key, why))
        return std::nullopt;
    const QByteArray& box = decoded.decoded;
    const auto* nonce = reinterpret_cast<const unsigned char*>(box.constData());
    const qsizetype cipherSize = box.size() - qsizetype(crypto_secretbox_NONCEBYTES);
    QByteArray clear(cipherSize - qsizetype(crypto_secretbox_MACBYTES), Qt::Uninitialized);
    // The tag is verified before anything is decrypted, so a changed byte or another key ends here
    // and not in a garbled secret. For a 45-byte box cipherSize is 21 and clear holds 5 bytes.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clear.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   static_cast<unsigned long long>(cipherSize), nonce, key.data())
        != 0)
        return refuse(QStringLiteral("it was altered, or sealed under another key than the one in \"%1\"").arg(SecretKeyFile()));
    QString secret = QString::fromUtf8(clear);
    sodium_memzero(clear.data(), size_t(clear.size()));
    return secret;
}
