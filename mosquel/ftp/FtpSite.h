#pragma once
// The stored FTP sites: the record CFtpSite, the file SitesData.bin that holds them and the
// stored form of a password.
//
// SitesData.bin, little-endian throughout: the archive string "StoreObject", then the sites one
// after another to the end of the file (no count, no end marker). A site is its twelve fields
// in table order, strings in the archive string form (FF FE FF, then the length in characters:
// one byte up to 254, FF + 16 bits up to 65533, FF FF FF + 32 bits beyond; then UTF-16LE), the
// numbers as 32-bit integers. A string without the FF FE FF tag is 8-bit text of the ANSI code
// page with a byte length (read only).
//
// A password is stored sealed for this user (Common/system/SealedSecret.h): the tag "sealed1:"
// and the lower-case hex digits of the sealed box. The older form (two decimal digits of
// length, three key bytes and RC4 cipher text in hex) is read, and a file that held one is
// rewritten sealed at once; it is never written.
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

class CFtpSite {
public:
    QString m_strHost;
    qint32 m_nRetries = 1;
    QString m_strLocalFolder;
    QString m_strLogin;
    QString m_strProfileName;
    QString m_strPassword; ///< plain in memory only
    qint32 m_nPort = 21;
    QString m_strInitialPath;
    qint32 m_nRetryDelay = 15;
    qint32 m_nReserved = 0;
    qint32 m_bPassive = 0;
    qint32 m_nCacheLimit = 10240;
    /// The stored (sealed) text of a password that could not be opened when the site was read
    /// (the key file missing, say): written back as it was, so that the password comes back
    /// with its key, until a password is entered for the site. Empty otherwise.
    QString m_strSealedPassword;

    bool operator==(const CFtpSite&) const = default;

    /// Appends the twelve fields to out, the password sealed (without one, a password that could
    /// not be opened as it was stored). False when it cannot be sealed.
    bool Serialize(QByteArray& out) const;
    /// Reads the twelve fields at pos (advanced). False when the data end inside the record;
    /// legacyPassword tells that the password was stored in the older form. A stored password
    /// that does not open leaves the password empty and passwordProblem says why.
    bool Deserialize(const QByteArray& data, qsizetype& pos, bool* legacyPassword = nullptr,
                     QString* passwordProblem = nullptr);
};

/// The archive string form of text (always tagged UTF-16).
void WriteArchiveString(QByteArray& out, const QString& text);
/// Reads one archive string at pos (advanced); false when the data end too early.
bool ReadArchiveString(const QByteArray& data, qsizetype& pos, QString* text);

/// The stored text of a password: "sealed1:" + hex of the sealed box; empty for an empty
/// password, and empty when sealing fails.
QString EncryptSitePassword(const QString& password);
/// The password of a stored text (sealed or older form); empty for anything that does not
/// turn back, and then why says what stood in the way (the key file missing or open to other
/// users, the text altered or damaged). isLegacy tells that the text was of the older form.
QString DecryptSitePassword(const QString& stored, bool* isLegacy = nullptr, QString* why = nullptr);
/// The older stored form of a password (for reading old files in tests only; never stored).
QString EncryptLegacySitePassword(const QString& password, const QByteArray& threeKeyBytes);

/// The list of the site manager, in file order, with its file.
class CSiteList {
public:
    enum class Edit { Done, EmptyName, DuplicateName, NoSelection, SaveFailed };

    /// The path of SitesData.bin (GetProgramDataFolder() + "/SitesData.bin").
    static QString DefaultPath();

    explicit CSiteList(QString path = DefaultPath());

    /// Loads (appending to the list) or rewrites the whole file. Loading a missing file or one
    /// that does not begin with "StoreObject" loads nothing and succeeds; a file that held an
    /// older-form password is rewritten at once. Saving writes a new file atomically, readable
    /// by the user alone. False on a read, write or seal error (errorText() says which); sites
    /// read before a broken record stay in the list.
    bool SerializeSites(bool save);
    QString errorText() const { return m_error; }
    /// After a load: one text per site whose stored password could not be read, naming the
    /// site and why (its password is empty in the list until the user enters it again; until
    /// then every save writes it back as it was stored).
    const QStringList& PasswordProblems() const { return m_passwordProblems; }

    const std::vector<CFtpSite>& sites() const { return m_sites; }
    /// The index of the site of that profile name (case ignored); -1 when none.
    int find(const QString& profileName) const;

    /// Add: an empty or taken profile name (case ignored) is refused; otherwise the site is
    /// appended and the file saved. index gets the new site's index.
    Edit AddSite(const CFtpSite& site, int* index = nullptr);
    /// Save: replaces site index; an empty name, or a name another site has, is refused. Without
    /// a password, a stored one that could not be opened stays as it was stored.
    Edit SaveSite(int index, const CFtpSite& site);
    /// Remove: drops site index and saves.
    Edit RemoveSite(int index);

private:
    QString m_path;
    QString m_error;
    QStringList m_passwordProblems;
    std::vector<CFtpSite> m_sites;
};
