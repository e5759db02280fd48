/*
 * Keeps the list of FTP sites in one binary file, with the passwords sealed. Saving builds the
 * whole file in memory, a marker and then the records, and writes it only when no password failed
 * to seal. Loading reads records in the same order until the bytes run out; they carry no field
 * tags and no count, so Serialize and Deserialize must change together. A password may also come
 * in an older RC4 form, and a load that meets one saves the list again at once. AddSite, SaveSite
 * and RemoveSite change the list in memory and then save it.
 */
#include "mosquel/ftp/FtpSite.h"

#include "mosquel/ftp/FtpCache.h"

#include "Common/files/FileHelpers.h"
#include "Common/system/SealedSecret.h"
#include "platform/AtomicFile.h"
#include "platform/CodePage.h"
#include "platform/FileRead.h"
#include "platform/PathEncoding.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QtEndian>

#include <sys/stat.h>

namespace {

const QString kMarker = QStringLiteral("StoreObject");
// Must equal the prefix that SealSecret puts before its Base64 text: the code below cuts off this
// many characters and puts the same tag back before opening.
const QString kSealedTag = QStringLiteral("sealed1:");

void writeInt(QByteArray& out, qint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// The remaining size is checked before the read, and pos moves only on success.
bool readInt(const QByteArray& data, qsizetype& pos, qint32* value)
{
    if (data.size() - pos < 4)
        return false;
    *value = qFromLittleEndian<qint32>(data.constData() + pos);
    pos += 4;
    return true;
}

bool readU16(const QByteArray& data, qsizetype& pos, quint16* value)
{
    if (data.size() - pos < 2)
        return false;
    *value = qFromLittleEndian<quint16>(data.constData() + pos);
    pos += 2;
    return true;
}

/// The length that follows a tag (or stands alone): one byte, FF + 16 bits, FF FFFF + 32 bits.
bool readLength(const QByteArray& data, qsizetype& pos, quint32* length)
{
    if (pos >= data.size())
        return false;
    const quint8 first = quint8(data[pos++]);
    if (first < 0xFF) {
        *length = first;
        return true;
    }
    quint16 word = 0;
    if (!readU16(data, pos, &word))
        return false;
    if (word < 0xFFFF) {
        *length = word;
        return true;
    }
    qint32 full = 0;
    if (!readInt(data, pos, &full))
        return false;
    *length = quint32(full);
    return true;
}

/// RC4 of data with key.
QByteArray rc4(const QByteArray& key, const QByteArray& data)
{
    quint8 s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = quint8(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + quint8(key[i % key.size()])) & 0xFF;
        std::swap(s[i], s[j]);
    }
    QByteArray out(data.size(), '\0');
    for (qsizetype n = 0, i = 0, j = 0; n < data.size(); ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        out[n] = char(quint8(data[n]) ^ s[(s[i] + s[j]) & 0xFF]);
    }
    return out;
}

/// The older form's key: a 40-bit RC4 key taken from the SHA-1 of the three key bytes, padded
/// with eleven zero bytes of salt as the old base provider derived it (128 bits in all).
QByteArray legacyKey(const QByteArray& threeBytes)
{
    QByteArray key = QCryptographicHash::hash(threeBytes, QCryptographicHash::Sha1).left(5);
    key.append(QByteArray(11, '\0'));
    return key;
}

// QByteArray::fromHex skips characters that are not hex digits, so damaged text has to be found
// here first. Empty text passes; callers check the length themselves.
bool isHex(const QByteArray& text)
{
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

} // namespace

void WriteArchiveString(QByteArray& out, const QString& text)
{
    // The three bytes mark UTF-16 text. "abc" is written as FF FE FF, 03, then 61 00 62 00 63 00.
    out.append("\xFF\xFE\xFF", 3);
    const quint32 length = quint32(text.size());
    if (length < 0xFF) {
        // Lengths are in UTF-16 units. 254 still fits one byte; 255 already needs the 16-bit form,
        // because FF announces it.
        out.append(char(length));
    } else if (length < 0xFFFE) {
        out.append(char(0xFF));
        char word[2];
        qToLittleEndian(quint16(length), word);
        out.append(word, 2);
    } else {
        // The 32-bit form starts at 0xFFFE, not 0xFFFF: as a 16-bit length 0xFFFE would give the
        // bytes FF FE FF, the same as the tag for wide text.
        out.append("\xFF\xFF\xFF", 3);
        writeInt(out, qint32(length));
    }
    for (QChar c : text) {
        char unit[2];
        qToLittleEndian(c.unicode(), unit);
        out.append(unit, 2);
    }
}

// Takes both the tagged UTF-16 form and untagged text in the system's ANSI code page. On failure
// neither pos nor text is changed.
bool ReadArchiveString(const QByteArray& data, qsizetype& pos, QString* text)
{
    bool wide = false;
    qsizetype p = pos;
    quint32 length = 0;
    if (data.size() - p >= 3 && quint8(data[p]) == 0xFF && quint8(data[p + 1]) == 0xFE && quint8(data[p + 2]) == 0xFF) {
        wide = true;
        p += 3;
    }
    if (!readLength(data, p, &length))
        return false;
    // The size is worked out in 64 bits, so doubling a 32-bit length cannot wrap, and it is held
    // against the remaining bytes before any memory is taken for the text.
    const qint64 bytes = qint64(length) * (wide ? 2 : 1);
    if (data.size() - p < bytes)
        return false;
    if (wide) {
        QString result(qsizetype(length), Qt::Uninitialized);
        for (quint32 i = 0; i < length; ++i)
            result[i] = QChar(qFromLittleEndian<quint16>(data.constData() + p + 2 * i));
        *text = result;
    } else {
        *text = plat::toUtf16(data.mid(p, qsizetype(bytes)), plat::systemAnsiCodePage());
    }
    pos = p + qsizetype(bytes);
    return true;
}

// Changes the sealed text from Base64 to hex digits behind the same tag. An empty result for a
// password that is not empty means that sealing failed; Serialize relies on this.
QString EncryptSitePassword(const QString& password)
{
    if (password.isEmpty())
        return QString();
    const QString sealed = SealSecret(password);
    if (!IsSealedSecret(sealed))
        return QString();
    const QByteArray box = QByteArray::fromBase64(sealed.mid(kSealedTag.size()).toLatin1());
    return kSealedTag + QString::fromLatin1(box.toHex());
}

// Tells the stored forms apart by their beginning: the tag, or two digits with at least eight
// characters in all. Empty text is no password and no problem; anything else is reported as
// damaged through why.
QString DecryptSitePassword(const QString& stored, bool* isLegacy, QString* why)
{
    if (isLegacy)
        *isLegacy = false;
    if (why)
        why->clear();
    const auto damaged = [why] {
        if (why)
            *why = QStringLiteral("its stored form is damaged");
        return QString();
    };
    if (stored.startsWith(kSealedTag)) {
        const QByteArray hex = stored.mid(kSealedTag.size()).toLatin1();
        // An odd number of digits cannot be whole bytes.
        if (!isHex(hex) || hex.size() % 2)
            return damaged();
        const auto opened = OpenSealedSecret(kSealedTag + QString::fromLatin1(QByteArray::fromHex(hex).toBase64()), why);
        return opened ? *opened : QString();
    }
    if (stored.size() >= 8 && stored[0].isDigit() && stored[1].isDigit()) {
        if (isLegacy)
            *isLegacy = true;
        // The older form is two decimal digits for the byte count, six hex digits of key and two
        // hex digits for each cipher byte. A password of 3 bytes takes 2 + 6 + 6 = 14 characters;
        // text beyond that is not decrypted.
        const int count = stored.left(2).toInt();
        const QByteArray rest = stored.mid(2).toLatin1();
        if (!isHex(rest) || rest.size() < 6 + 2 * count)
            return damaged();
        const QByteArray keyBytes = QByteArray::fromHex(rest.left(6));
        const QByteArray cipher = QByteArray::fromHex(rest.mid(6, 2 * count));
        return plat::toUtf16(rc4(legacyKey(keyBytes), cipher), plat::systemAnsiCodePage());
    }
    return stored.isEmpty() ? QString() : damaged();
}

QString EncryptLegacySitePassword(const QString& password, const QByteArray& threeKeyBytes)
{
    const QByteArray plain = plat::fromUtf16(password, plat::systemAnsiCodePage());
    // The count is that of the bytes in the ANSI code page, which can differ from the number of
    // characters.
    return QString::asprintf("%.2d", int(plain.size())) + QString::fromLatin1(threeKeyBytes.toHex())
         + QString::fromLatin1(rc4(legacyKey(threeKeyBytes), plain).toHex());
}

bool CFtpSite::Serialize(QByteArray& out) const
{
    // Sealing comes before the first write, so a failure adds nothing to out.
    QString stored = EncryptSitePassword(m_strPassword);
    if (stored.isEmpty() && !m_strPassword.isEmpty())
        return false;
    // Without a clear password the sealed text kept by Deserialize is written back as it was, so a
    // password that could not be opened survives a save.
    if (m_strPassword.isEmpty())
        stored = m_strSealedPassword;
    WriteArchiveString(out, m_strHost);
    writeInt(out, m_nRetries);
    WriteArchiveString(out, m_strLocalFolder);
    WriteArchiveString(out, m_strLogin);
    WriteArchiveString(out, m_strProfileName);
    WriteArchiveString(out, stored);
    writeInt(out, m_nPort);
    WriteArchiveString(out, m_strInitialPath);
    writeInt(out, m_nRetryDelay);
    writeInt(out, m_nReserved);
    writeInt(out, m_bPassive);
    writeInt(out, m_nCacheLimit);
    return true;
}

bool CFtpSite::Deserialize(const QByteArray& data, qsizetype& pos, bool* legacyPassword, QString* passwordProblem)
{
    CFtpSite site;
    QString stored;
    // Everything is read into local copies, and the && chain stops at the first field that fails,
    // so a cut record changes neither this site nor pos.
    qsizetype p = pos;
    const bool ok = ReadArchiveString(data, p, &site.m_strHost) && readInt(data, p, &site.m_nRetries)
                 && ReadArchiveString(data, p, &site.m_strLocalFolder) && ReadArchiveString(data, p, &site.m_strLogin)
                 && ReadArchiveString(data, p, &site.m_strProfileName) && ReadArchiveString(data, p, &stored)
                 && readInt(data, p, &site.m_nPort) && ReadArchiveString(data, p, &site.m_strInitialPath)
                 && readInt(data, p, &site.m_nRetryDelay) && readInt(data, p, &site.m_nReserved)
                 && readInt(data, p, &site.m_bPassive) && readInt(data, p, &site.m_nCacheLimit);
    if (!ok)
        return false;
    bool legacy = false;
    QString problem;
    // A password that cannot be read does not fail the record: the other fields are taken, and the
    // reason goes to passwordProblem.
    site.m_strPassword = DecryptSitePassword(stored, &legacy, &problem);
    // A sealed password that does not open now may open with its key put back: it is kept.
    if (!problem.isEmpty() && stored.startsWith(kSealedTag))
        site.m_strSealedPassword = stored;
    if (passwordProblem)
        *passwordProblem = problem;
    if (legacyPassword)
        *legacyPassword = legacy;
    *this = site;
    pos = p;
    return true;
}

QString CSiteList::DefaultPath()
{
    return GetProgramDataFolder() + QStringLiteral("/SitesData.bin");
}

CSiteList::CSiteList(QString path)
    : m_path(std::move(path))
{
}

// The case of the name is ignored and the first match wins; -1 means that there is none.
int CSiteList::find(const QString& profileName) const
{
    for (size_t i = 0; i < m_sites.size(); ++i) {
        if (m_sites[i].m_strProfileName.compare(profileName, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

bool CSiteList::SerializeSites(bool save)
{
    m_error.clear();
    // Only a load clears the password problems, so the save that a load may start itself does not
    // lose those just collected.
    if (!save)
        m_passwordProblems.clear();
    if (save) {
        QByteArray bytes;
        WriteArchiveString(bytes, kMarker);
        for (const CFtpSite& site : m_sites) {
            if (!site.Serialize(bytes)) {
                m_error = QStringLiteral("The password of the site \"%1\" could not be sealed; the site list was not saved.")
                              .arg(site.m_strProfileName);
                // Returning here leaves the file on disk as it was, since nothing has been written
                // yet.
                return false;
            }
        }
        QString why;
        if (!plat::writeFileAtomically(m_path, bytes, &why)) {
            m_error = QStringLiteral("The site list could not be saved to \"%1\": %2").arg(m_path, why);
            return false;
        }
        ::chmod(plat::encodePath(m_path).constData(), 0600);
        return true;
    }

    // A list that was never saved is an empty list, not an error.
    if (!PathExists(m_path))
        return true;
    QByteArray data;
    QString why;
    if (!plat::readWholeFile(m_path, data, &why)) {
        m_error = QStringLiteral("The site list \"%1\" could not be read: %2").arg(m_path, why);
        return false;
    }
    qsizetype pos = 0;
    QString marker;
    // A file that does not begin with the marker also loads as an empty list, with no error text.
    if (!ReadArchiveString(data, pos, &marker) || marker != kMarker)
        return true;
    bool anyLegacy = false;
    // There is no record count, so bytes left over after the last whole record are taken for a
    // further one and end in the error below.
    while (pos < data.size()) {
        CFtpSite site;
        bool legacy = false;
        QString problem;
        if (!site.Deserialize(data, pos, &legacy, &problem)) {
            m_error = QStringLiteral("The site list \"%1\" ends inside a site record.").arg(m_path);
            return false;
        }
        if (!problem.isEmpty())
            m_passwordProblems << QStringLiteral("The password of the site \"%1\" could not be read: %2.")
                                      .arg(site.m_strProfileName, problem);
        anyLegacy = anyLegacy || legacy;
        m_sites.push_back(site);
    }
    // A password in the older form is as good as clear text: seal it now, not at some later save.
    if (anyLegacy)
        return SerializeSites(true);
    return true;
}

CSiteList::Edit CSiteList::AddSite(const CFtpSite& site, int* index)
{
    if (site.m_strProfileName.isEmpty())
        return Edit::EmptyName;
    // Names must differ in more than case, since find would return only the first of two such
    // sites.
    if (find(site.m_strProfileName) >= 0)
        return Edit::DuplicateName;
    m_sites.push_back(site);
    if (index)
        *index = int(m_sites.size()) - 1;
    // When the save fails, the site stays in the list in memory and *index stays set; the reason
    // is in m_error.
    return SerializeSites(true) ? Edit::Done : Edit::SaveFailed;
}

CSiteList::Edit CSiteList::SaveSite(int index, const CFtpSite& site)
{
    if (site.m_strProfileName.isEmpty())
        return Edit::EmptyName;
    if (index < 0 || index >= int(m_sites.size()))
        return Edit::NoSelection;
    // Finding the site itself is allowed, so "Home" can be renamed to "HOME".
    const int other = find(site.m_strProfileName);
    if (other >= 0 && other != index)
        return Edit::DuplicateName;
    CFtpSite updated = site;
    if (!updated.m_strPassword.isEmpty())
        updated.m_strSealedPassword.clear(); // a password entered replaces the one kept
    else if (updated.m_strSealedPassword.isEmpty())
        updated.m_strSealedPassword = m_sites[size_t(index)].m_strSealedPassword;
    // With no password entered, the sealed one of the old entry has been carried over above,
    // before the entry is replaced here.
    m_sites[size_t(index)] = updated;
    return SerializeSites(true) ? Edit::Done : Edit::SaveFailed;
}

CSiteList::Edit CSiteList::RemoveSite(int index)
{
    if (index < 0 || index >= int(m_sites.size()))
        return Edit::NoSelection;
    // The sites behind the removed one move down by one, so indexes taken earlier no longer fit
    // them.
    m_sites.erase(m_sites.begin() + index);
    return SerializeSites(true) ? Edit::Done : Edit::SaveFailed;
}
