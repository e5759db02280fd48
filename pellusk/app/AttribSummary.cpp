/*
 * Measures the selected rows, words the result for the dialog, and sets or clears read-only.
 * CollectAttributes drives one Walk whose set of counted paths is shared by all rows, so a file
 * selected both directly and through its folder is counted once. Attributes of such a repeat are
 * merged again, which changes nothing because merging the same value twice gives the same state.
 * ApplyReadOnly does its own walk of the disk and does not use the summary.
 */
#include "pellusk/app/AttribSummary.h"

#include "pellusk/app/FindRequest.h"

#include "Common/files/DirEntries.h"
#include "Common/text/FileTextFormat.h"
#include "platform/FileInfo.h"
#include "platform/FileVersion.h"
#include "platform/PathEncoding.h"

namespace pellusk {

namespace {

// The part after the last slash is tested. Without a slash lastIndexOf gives -1, so mid starts at
// 0 and the whole text is the name.
bool IsHiddenName(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1).startsWith(u'.');
}

// Holds references to the summary and the status callback, so it must not outlive the
// CollectAttributes call that owns them. The order of the members matters because it is built by
// aggregate initialization.
struct Walk {
    AttribSummary& summary;
    QSet<QString> counted;
    const AttribStatus& status;

    // A folder's read-only box stands for the files below it: the folder itself adds nothing.
    void Item(const QString& path, const plat::FileStat& st)
    {
        if (!st.isDir)
            summary.readOnly = MergeAttributeState(summary.readOnly, (st.attributes & plat::kAttrReadOnly) != 0);
        summary.hidden = MergeAttributeState(summary.hidden, IsHiddenName(path));
    }

    void File(const QString& path, const plat::FileStat& st)
    {
        if (counted.contains(path))
            return;
        counted.insert(path);
        ++summary.files;
        summary.total += st.size;
    }

    void Folder(const QString& folder)
    {
        for (const DirEntry& entry : ReadDirEntries(plat::encodePath(folder), false)) {
            const QString path = folder + u'/' + plat::decodePath(entry.name);
            // Only folders are dropped for a leading dot. A file such as .profile goes on, is
            // counted, and makes the hidden state set or mixed.
            if (entry.isFolder() && entry.name.startsWith('.'))
                continue;
            plat::FileStat st;
            // An entry that cannot be examined, for example one removed since the listing, adds
            // nothing to counts, size or attributes.
            if (!plat::statPath(path, st, false))
                continue;
            if (entry.isFolder()) {
                if (!counted.contains(path)) {
                    counted.insert(path);
                    ++summary.folders;
                }
                // The walk goes down even into a folder already counted; File then finds the paths
                // below it in the set and skips them.
                Folder(path);
            } else {
                File(path, st);
            }
            if (status)
                status(QStringLiteral("Reading ") + path);
            Item(path, st);
        }
    }
};

// Each 32-bit half carries two 16-bit numbers, high one first: ms 0x000A0002 and ls 0x00010005
// give 10.2.1.5.
QString VersionText(quint32 ms, quint32 ls)
{
    return QString::asprintf("%u.%u.%u.%u", ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF);
}

// Every line begins with its own line break, so SummaryText can append the result straight to the
// file name. A file without version data gives an empty text and leaves the name alone.
QString VersionLines(const QString& path)
{
    plat::FileVersionInfo info;
    if (!plat::readFileVersionInfo(path, info))
        return {};
    static const char* const keys[] = {"FileVersion",     "FileDescription", "ProductName",      "ProductVersion",
                                       "CompanyName",     "LegalCopyright",  "LegalTrademarks",  "OriginalFilename",
                                       "InternalName",    "PrivateBuild",    "SpecialBuild",     "Comments"};
    QString text;
    // With no language blocks there are no strings to look up, so just the two numeric versions
    // are listed.
    if (info.translations.isEmpty()) {
        text += QStringLiteral("\r\n");
        text += QStringLiteral("\r\nFileVersion: ") + VersionText(info.fileVersionMS, info.fileVersionLS);
        text += QStringLiteral("\r\nProductVersion: ") + VersionText(info.productVersionMS, info.productVersionLS);
        return text;
    }
    for (const plat::VersionTranslation& t : info.translations) {
        text += QString::asprintf("\r\n\r\n(Language: %04d, CodePage: %04d)", t.language, t.codePage);
        for (const char* key : keys) {
            QString value;
            const QString name = QLatin1String(key);
            // A string missing from this language block is left out, except for the two versions,
            // which fall back to the numeric values.
            if (info.stringValue(t.language, t.codePage, name, value))
                text += QStringLiteral("\r\n%1: %2").arg(name, value);
            else if (name == u"FileVersion")
                text += QStringLiteral("\r\nFileVersion: ") + VersionText(info.fileVersionMS, info.fileVersionLS);
            else if (name == u"ProductVersion")
                text += QStringLiteral("\r\nProductVersion: ") +
                        VersionText(info.productVersionMS, info.productVersionLS);
        }
    }
    return text;
}

// Returns the failures of the whole subtree, summed through the recursion. Folders are entered but
// do not get the attribute themselves, which matches the summary, where a folder's own attribute
// is not merged.
int ApplyToFolder(const QString& folder, bool readOnly, const AttribStatus& status)
{
    int failures = 0;
    for (const DirEntry& entry : ReadDirEntries(plat::encodePath(folder), false)) {
        if (entry.isFolder() && entry.name.startsWith('.'))
            continue;
        const QString path = folder + u'/' + plat::decodePath(entry.name);
        if (entry.isFolder()) {
            failures += ApplyToFolder(path, readOnly, status);
            continue;
        }
        if (status)
            status(QStringLiteral("Processing ") + path);
        // Entries that are not regular files are passed over and do not count as failures.
        if (S_ISREG(entry.st.st_mode) && !plat::setReadOnly(path, readOnly))
            ++failures;
    }
    return failures;
}

} // namespace

// Start with -1 and feed one item at a time: set, set, clear goes -1, 1, 1, 2. Once mixed, the
// state stays 2 whatever follows.
int MergeAttributeState(int state, bool set)
{
    switch (state) {
    case -1: return set ? 1 : 0;
    case 0: return set ? 2 : 0;
    case 1: return set ? 1 : 2;
    default: return 2;
    }
}

AttribSummary CollectAttributes(const QStringList& paths, const AttribStatus& status)
{
    AttribSummary summary;
    Walk walk{summary, {}, status};
    QStringList folders;
    for (const QString& path : paths) {
        // Each row gives its parent, joined with "|" below: /srv/a/x.txt and /srv/b/y.txt become
        // /srv/a|/srv/b, whose common parent is /srv.
        folders << path.left(path.lastIndexOf(u'/'));
        plat::FileStat st;
        const bool known = plat::statPath(path, st, true);
        // A row that cannot be examined is walked like a folder, but it is neither counted itself
        // nor merged into the attributes.
        if (!known || st.isDir) {
            summary.anyFolderRow = true;
            walk.Folder(path);
            if (known && !walk.counted.contains(path)) {
                walk.counted.insert(path);
                ++summary.folders;
            }
        } else {
            walk.File(path, st);
        }
        if (known)
            walk.Item(path, st);
    }
    summary.location = GetCommonParentFolder(folders.join(u'|'));
    // A folder row counts itself as one folder, so a selected folder holding one file is still
    // described by counts and not by that file's name.
    if (summary.files == 1 && summary.folders == 0 && paths.size() == 1)
        summary.singleFile = paths.front();
    return summary;
}

QString SizeSummaryText(qint64 total)
{
    struct Unit {
        qint64 size;
        const char* name;
    };
    // Ordered from largest to smallest because the loop takes the first unit the total exceeds.
    // The test is strict: 1024 stays "1024 bytes", while 2048 becomes "2 KB".
    static const Unit units[] = {{qint64(1) << 40, "TB"}, {qint64(1) << 30, "GB"}, {qint64(1) << 20, "MB"}, {1024, "KB"}};
    double number = double(total);
    QString unit = QStringLiteral("bytes");
    for (const Unit& u : units) {
        if (total > u.size) {
            number = double(total) / double(u.size);
            unit = QLatin1String(u.name);
            break;
        }
    }
    QString numberText;
    // Whole numbers get no decimals. Otherwise two are printed and at most one zero is dropped:
    // 1536 bytes give 1.50 and then 1.5 KB, 1025 bytes give 1.00 and then 1.0 KB.
    if (number != double(qint64(number))) {
        numberText = QString::asprintf("%.2f", number);
        if (numberText.endsWith(u'0'))
            numberText.chop(1);
    } else {
        numberText = QString::asprintf("%.0f", number);
    }
    return QStringLiteral("%1 %2 (%3 bytes)").arg(numberText, unit, InsertThousandsSeparators(QString::number(total)));
}

QString SummaryText(const AttribSummary& summary)
{
    if (!summary.singleFile.isEmpty()) {
        const QString name = summary.singleFile.mid(summary.singleFile.lastIndexOf(u'/') + 1);
        const QString extension = name.mid(name.lastIndexOf(u'.') + 1).toLower();
        // The test for a dot is needed because without one the extension is the whole name, and a
        // file called just "dll" would be read for version data.
        if (name.contains(u'.') && (extension == u"exe" || extension == u"dll" || extension == u"ocx"))
            return name + VersionLines(summary.singleFile);
        return name;
    }
    QString text = QStringLiteral("%1 Files, %2 Folders").arg(summary.files).arg(summary.folders);
    if (summary.anyFolderRow)
        text += QStringLiteral("\r\n\r\nThis list includes the files in the selected sub-folder(s).");
    return text;
}

int ApplyReadOnly(const QStringList& paths, int readOnlyState, const AttribStatus& status)
{
    // The mixed state is no instruction, so it returns before any row is touched.
    if (readOnlyState != 0 && readOnlyState != 1)
        return 0;
    int failures = 0;
    for (const QString& path : paths) {
        plat::FileStat st;
        // A row that no longer exists is skipped without counting as a failure.
        if (!plat::statPath(path, st, false))
            continue;
        if (st.isDir) {
            failures += ApplyToFolder(path, readOnlyState == 1, status);
            continue;
        }
        if (status)
            status(QStringLiteral("Processing ") + path);
        // A row that is a symbolic link is left alone and is not a failure either.
        if (!st.isSymlink && !plat::setReadOnly(path, readOnlyState == 1))
            ++failures;
    }
    return failures;
}

} // namespace pellusk
