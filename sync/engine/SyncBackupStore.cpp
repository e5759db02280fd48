#include "sync/engine/SyncBackupStore.h"

#include "Common/files/FileSystem.h"
#include "Common/system/ShellFolders.h"
#include "Common/text/FileTextFormat.h"
#include "Common/text/PrintfFormat.h"
#include "platform/PathEncoding.h"
#include "platform/Registry.h"
#include "sync/engine/SyncScan.h"

#include <algorithm>

namespace {

using plat::RegRoot;
namespace Registry = plat::Registry;

constexpr double kOldAfterDays = 7.0;
constexpr qsizetype kStampLimit = 20;   // key names the list reads are shorter

QString keyOf(const QString& stamp)
{
    return QString::fromUtf16(kSyncBackupsKey) + u'\\' + stamp;
}

// A key name that can name a folder below the base: never a path of its own.
bool isRunName(const QString& stamp)
{
    return !stamp.isEmpty() && stamp != u"." && stamp != u".." && !stamp.contains(u'/');
}

QString readText(const QString& key, const QString& name)
{
    plat::RegValue value;
    return Registry::queryValue(RegRoot::CurrentUser, key, name, value) == plat::RegOk ? value.text : QString();
}

// Makes path and the folders above it that are missing.
int makeFolders(FileSystem& fs, const QString& path)
{
    if (fs.PathType(path) == 0)
        return 0;
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash > 0)
        if (const int err = makeFolders(fs, path.left(slash)))
            return err;
    const int err = fs.MakeFolder(path);
    return err == EEXIST && fs.PathType(path) == 0 ? 0 : err;
}

bool parseStamp(const QString& stamp, QDateTime& when)
{
    if (stamp.size() < 15 || stamp[8] != u'_')
        return false;
    bool ok[6];
    const int year = stamp.mid(0, 4).toInt(&ok[0]), month = stamp.mid(4, 2).toInt(&ok[1]),
              day = stamp.mid(6, 2).toInt(&ok[2]), hour = stamp.mid(9, 2).toInt(&ok[3]),
              minute = stamp.mid(11, 2).toInt(&ok[4]), second = stamp.mid(13, 2).toInt(&ok[5]);
    if (!std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }))
        return false;
    when = QDateTime(QDate(year, month, day), QTime(hour, minute, second));
    return when.isValid();
}

} // namespace

QString SyncDateTimeStamp(const QDateTime& local)
{
    const QDate date = local.date();
    const QTime time = local.time();
    return FormatText("%.4d%.2d%.2d", date.year(), date.month(), date.day()) + u'_'
           + FormatText("%.2d%.2d%.2d", time.hour(), time.minute(), time.second());
}

QString DefaultSyncBackupBase()
{
    return GetLocalAppDataFolder() + QStringLiteral("/Zandrel/SyncMerge");
}

SyncBackupStore::SyncBackupStore(FileSystem& fs, QString base) : m_fs(fs), m_base(std::move(base))
{
    while (m_base.size() > 1 && m_base.endsWith(u'/'))
        m_base.chop(1);
}

QString SyncBackupStore::BeginRun(const QDateTime& now, const QString& folder1, const QString& folder2, int& error)
{
    error = makeFolders(m_fs, m_base);
    if (error)
        return QString();
    // The folder is the reservation: MakeFolder fails on a name another run (of this or
    // another process) holds, and a key left without its folder is never taken over either.
    const QString first = SyncDateTimeStamp(now);
    for (int n = 1; n < 1000; ++n) {
        const QString stamp = n == 1 ? first : first + FormatText("_%d", n);
        if (Registry::keyExists(RegRoot::CurrentUser, keyOf(stamp)))
            continue;
        error = m_fs.MakeFolder(RunFolder(stamp));
        if (error == EEXIST)
            continue;
        if (error)
            return QString();
        const QString key = keyOf(stamp);
        long regError = Registry::createKey(RegRoot::CurrentUser, key);
        if (regError == plat::RegOk)
            regError = Registry::setValue(RegRoot::CurrentUser, key, QStringLiteral("Dir1"), plat::RegValue::fromString(folder1));
        if (regError == plat::RegOk)
            regError = Registry::setValue(RegRoot::CurrentUser, key, QStringLiteral("Dir2"), plat::RegValue::fromString(folder2));
        if (regError != plat::RegOk) {
            // A run nobody could list or restore would keep its backups out of sight.
            Registry::deleteTree(RegRoot::CurrentUser, key);
            m_fs.RemoveTree(RunFolder(stamp));
            error = regError == plat::RegAccessDenied ? EACCES : EIO;
            return QString();
        }
        return stamp;
    }
    error = EEXIST;
    return QString();
}

int SyncBackupStore::BackUp(const QString& stamp, int side, const QString& sourceRoot, const QString& relative)
{
    // The overwrite that follows gives the original's name a new file (a rename), so a second
    // name of the original is as good a backup as a copy, and writes no data.
    return m_fs.KeepFileBelow(sourceRoot, relative, RunFolder(stamp), QStringLiteral("Dir%1/").arg(side) + relative);
}

void SyncBackupStore::DiscardEmptyRun(const QString& stamp)
{
    if (!isRunName(stamp))
        return;
    // Only a run without a single file goes: its folders hold nothing to lose.
    if (m_fs.RemoveFolderWithoutFiles(RunFolder(stamp)) == 0)
        Registry::deleteTree(RegRoot::CurrentUser, keyOf(stamp));
}

std::vector<SyncBackupRun> SyncBackupStore::Runs(const QDateTime& now) const
{
    std::vector<SyncBackupRun> runs;
    QStringList names = Registry::enumKeys(RegRoot::CurrentUser, QString::fromUtf16(kSyncBackupsKey));
    std::sort(names.begin(), names.end());
    for (const QString& name : std::as_const(names)) {
        if (name.size() >= kStampLimit || !isRunName(name))
            continue;
        SyncBackupRun run;
        run.stamp = name;
        run.folder = RunFolder(name);
        run.dir1 = readText(keyOf(name), QStringLiteral("Dir1"));
        run.dir2 = readText(keyOf(name), QStringLiteral("Dir2"));
        QDateTime when;
        run.old = parseStamp(name, when) && when.secsTo(now) / 86400.0 > kOldAfterDays;
        qint64 count = 0;
        m_fs.FolderSize(run.folder, count, true, false);
        run.files = count;
        runs.push_back(run);
    }
    return runs;
}

int SyncBackupStore::Restore(const QString& stamp, QStringList& failures)
{
    if (!isRunName(stamp))
        return EINVAL;
    const QString key = keyOf(stamp);
    const QString targets[2] = {readText(key, QStringLiteral("Dir1")), readText(key, QStringLiteral("Dir2"))};
    const HeldRoots roots(m_fs, {RunFolder(stamp), targets[0], targets[1]});
    int first = 0;
    const auto fail = [&](const QString& path, int error) {
        failures.append(plat::displayPath(path) + QStringLiteral(": ") + GetSystemErrorText(error));
        if (!first)
            first = error;
    };
    for (int side = 1; side <= 2; ++side) {
        const QString saved = RunFolder(stamp) + QStringLiteral("/Dir%1").arg(side);
        if (m_fs.PathType(saved) != 0)
            continue;   // nothing was backed up on this side
        const QString& target = targets[side - 1];
        SyncScan scan;
        ScanSyncTree(m_fs, saved, false, scan);
        if (scan.files.isEmpty())
            continue;
        if (target.isEmpty()) {
            fail(saved, ENOENT);
            continue;
        }
        // Merged into the folder file by file: what the run did not touch stays as it is.
        if (const int err = makeFolders(m_fs, target)) {
            fail(target, err);
            continue;
        }
        for (const QString& relative : std::as_const(scan.files))
            if (const int err = m_fs.CopyFileBelow(saved, relative, target, relative))
                fail(target + u'/' + relative, err);
        for (const QString& relative : std::as_const(scan.skipped))
            fail(saved + u'/' + relative, ELOOP);
    }
    if (first)
        return first;
    return Remove(stamp);
}

int SyncBackupStore::Remove(const QString& stamp)
{
    if (!isRunName(stamp))
        return EINVAL;
    if (const int err = m_fs.RemoveTree(RunFolder(stamp)))
        return err;
    // Once the folder is gone, a run stays listed only when its key cannot be deleted either.
    Registry::deleteTree(RegRoot::CurrentUser, keyOf(stamp));
    return 0;
}

QStringList SyncBackupStore::RemoveOldRuns(const QDateTime& now)
{
    // By stamp, never by position in a list: a run that is not old is never touched.
    QStringList kept;
    for (const SyncBackupRun& run : Runs(now))
        if (run.old && Remove(run.stamp) != 0)
            kept.append(run.stamp);
    return kept;
}

QString SyncRestoreDoneText(const QString& dir1, const QString& dir2)
{
    QString folders;
    if (!dir1.isEmpty())
        folders += u'\n' + plat::displayPath(dir1);
    if (!dir2.isEmpty())
        folders += u'\n' + plat::displayPath(dir2);
    return FormatText("Restoring the previous backup to\n%s\n\nwas done.", folders);
}

QString SyncRemoveFailedText(const QString& folder)
{
    return FormatText("An attempt to remove %s folder failed.\n", plat::displayPath(folder))
           + QStringLiteral("A possible reason could be that the folder is open in Windows Explorer.\n\nDue to this "
                            "failure, the backup history still remains,\nand you should try it later after closing "
                            "all Explorer.");
}

QString SyncOldBackupsQuestion(int count)
{
    if (count == 1)
        return QStringLiteral("There is one backup older than a week.\n\nDo you want to remove it?");
    return FormatText("There are %d backups older than a week.\n\nDo you want to remove them?", count);
}
