/*
 * Enters the programs into the desktop, or takes them out again, with one bRegister flag steering
 * both directions. RegisterShellIntegration is the full run: shell entries first, then file
 * associations, and on removal the forgetting of default settings last. RegisterShellMenus is the
 * short run that only applies the folder switches anew to the file manager. What the two share is
 * the registry, from which ReadSwitch supplies the user's switches. An empty program path stands
 * for a program that is not installed.
 */
#include "zandrel/app/ShellRegistration.h"

#include "Common/registry/RegistryHelpers.h"
#include "Common/system/DesktopIntegration.h"
#include "Common/system/Shortcuts.h"
#include "Common/system/SiblingPrograms.h"

#include "platform/Registry.h"
#include "platform/SpecialFolders.h"

using plat::RegRoot;
using plat::RegValue;
namespace Registry = plat::Registry;
namespace DI = DesktopIntegration;

namespace {

const QString kFolderMenuName = QStringLiteral("varrick-zandrel-folders");
const QString kMosquelLabel = QStringLiteral("Mosquel - Zandrel for FTP");
const QString kSyncLabel = QStringLiteral("Zandrel Synchronize...");
const QString kSearchLabel = QStringLiteral("Zandrel Search...");
const QString kStartMenuGroup = QStringLiteral("Zandrel");

struct Programs {
    QString zandrel;
    QString tabrith;
    QString mosquel;
    QString tolvery;
    QString pellusk;
    QString brisnal;
};

// The values go in by position and all the members are QStrings, so the order here has to match
// the struct; a swap would compile and start the wrong program.
Programs LookUpPrograms()
{
    return Programs{GetZandrelPath(), GetTabrithPath(), GetMosquelPath(),
                    GetTolveryPath(), GetPelluskPath(), GetBrisnalPath()};
}

// The registry's open command of a program: its path in double quotes, a blank, "%1" in
// double quotes. It is only read back as data; nothing runs it through a shell.
QString OpenCommand(const QString& path)
{
    return u'"' + path + QStringLiteral("\" \"%1\"");
}

QString SwitchKey()
{
    return QString::fromUtf16(kShellMenuKey);
}

// A switch of "ShellMenu", on when missing; written back with the value read when registering.
bool ReadSwitch(const QString& name, bool writeBack)
{
    // Starting from 1 makes a missing value, or one that is not a DWord, count as on; writing back
    // then stores a DWord 1. Removal passes writeBack as false, so that it does not create the
    // very values it is about to clear away.
    quint32 value = 1;
    RegValue stored;
    if (Registry::queryValue(RegRoot::CurrentUser, SwitchKey(), name, stored) == plat::RegOk
        && stored.type == plat::RegType::DWord)
        value = static_cast<quint32>(stored.number);
    if (writeBack)
        Registry::setValue(RegRoot::CurrentUser, SwitchKey(), name, RegValue::fromDWord(value));
    return value != 0;
}

// The nine switches RegisterShellEntries reads and may write back. ForgetDefaults walks this list,
// so a switch added there belongs here too, or removal would leave its value behind.
const QStringList kSwitchNames{
    QStringLiteral("ZandrelOnDir"),   QStringLiteral("MosquelOnDir"),  QStringLiteral("SyncOnDir"),
    QStringLiteral("SearchOnDir"),    QStringLiteral("PdfRenditionSendTo"), QStringLiteral("TabrithSendTo"),
    QStringLiteral("TolverySendTo"),  QStringLiteral("PelluskSendTo"), QStringLiteral("BrisnalSendTo"),
};

struct FolderVerbs {
    bool zandrel = true;
    bool mosquel = true;
    bool sync = true;
    bool search = true;
};

// The folder verbs as file-manager actions; a switched-off verb, or one whose program is not
// installed, is taken away.
void ApplyFolderActions(const Programs& programs, const FolderVerbs& verbs)
{
    // The -- ends the options, so by the usual convention a folder name starting with a dash is
    // not taken for one. Synchronize therefore puts -Sync ahead of it: for a folder /data/a the
    // arguments are -Sync -- /data/a.
    const QStringList onFolder{QStringLiteral("--"), QStringLiteral("%f")};
    QList<DI::FileManagerAction> actions{
        {QStringLiteral("zandrel"), QStringLiteral("Zandrel"), programs.zandrel, onFolder, verbs.zandrel},
        {QStringLiteral("mosquel"), kMosquelLabel, programs.mosquel, onFolder, verbs.mosquel},
        {QStringLiteral("sync"), kSyncLabel, programs.zandrel,
         {QStringLiteral("-Sync"), QStringLiteral("--"), QStringLiteral("%f")}, verbs.sync},
        {QStringLiteral("search"), kSearchLabel, programs.pellusk, onFolder, verbs.search},
    };
    DI::ApplyFileManagerActions(kFolderMenuName, {QStringLiteral("inode/directory")}, actions);
}

void WriteVerb(const QString& key, const QString& label, const QString& command, bool create)
{
    RegWriteShellVerb(RegRoot::CurrentUser, key, label, command, create);
    if (!create)
        DI::PruneEmptyKeys(RegRoot::CurrentUser, key);
}

void RemoveEmptyShortcutFolders()
{
    const QString data = plat::specialFolder(plat::SpecialFolder::LocalAppData);
    DI::RemoveEmptyFolders(plat::specialFolder(plat::SpecialFolder::SendTo), data);
    DI::RemoveEmptyFolders(plat::specialFolder(plat::SpecialFolder::Programs) + u'/' + kStartMenuGroup, data);
}

// Removal forgets a stored setting that only holds what a missing one means.
void ForgetDefaults()
{
    plat::RegistryBatch batch;
    // Only a stored 1 goes, as ReadSwitch takes a missing value for 1 anyway. A stored 0 is the
    // user's choice and stays, so a later registration still finds the entry switched off.
    for (const QString& name : kSwitchNames) {
        RegValue stored;
        if (Registry::queryValue(RegRoot::CurrentUser, SwitchKey(), name, stored) == plat::RegOk
            && stored == RegValue::fromDWord(1))
            Registry::deleteValue(RegRoot::CurrentUser, SwitchKey(), name);
    }
    DI::PruneEmptyKeys(RegRoot::CurrentUser, SwitchKey());

    const QString settings = QString::fromUtf16(DI::kTabrithSettingsKey);
    const std::pair<const char16_t*, const char16_t*> lists[] = {
        {DI::kExtsForOpen, DI::kDefaultOpenExtensions}, {DI::kExtsForView, DI::kDefaultViewExtensions}};
    // The same rule for the extension lists, which ListOrDefault fills in when empty. The
    // comparison is on the text, so a list with the same extensions in another order is kept.
    for (const auto& [name, defaults] : lists) {
        const QString stored = DI::ReadExtensionListValue(QString::fromUtf16(name));
        if (stored == QString::fromUtf16(defaults))
            Registry::deleteValue(RegRoot::CurrentUser, settings, QString::fromUtf16(name));
    }
    DI::PruneEmptyKeys(RegRoot::CurrentUser, settings);
}

QStringList ListOrDefault(const QString& stored, const char16_t* defaults)
{
    return DI::ParseExtensionList(stored.isEmpty() ? QString::fromUtf16(defaults) : stored);
}

} // namespace

QString ReadExtsForOpen()
{
    return DI::ReadExtensionListValue(QString::fromUtf16(DI::kExtsForOpen));
}

QString ReadExtsForView()
{
    return DI::ReadExtensionListValue(QString::fromUtf16(DI::kExtsForView));
}

void RegisterShellIntegration(bool bRegister)
{
    RegisterShellEntries(bRegister);
    RegisterFileAssociations(bRegister);
    // Comes last, when nothing in this run reads the switches or the extension lists any more.
    if (!bRegister)
        ForgetDefaults();
}

void RegisterShellEntries(bool bRegister)
{
    // 1. The programs.
    const Programs programs = LookUpPrograms();
    const QString installFolder = GetZandrelInstallPath();
    QString updateProgram;
    // /opt/z and /opt/z/ both give /opt/z/ZandrelUpdate. Without an install folder the path stays
    // empty, which in step 7 keeps the shortcut from being made.
    if (!installFolder.isEmpty())
        updateProgram = (installFolder.endsWith(u'/') ? installFolder : installFolder + u'/') + QStringLiteral("ZandrelUpdate");

    // 2. An old per-application entry.
    Registry::deleteTree(RegRoot::ClassesRoot, QStringLiteral("Applications\\Zandrel.exe"));
    DI::PruneEmptyKeys(RegRoot::ClassesRoot, QStringLiteral("Applications"));

    // 3. Open commands, and each installed program's desktop entry.
    struct Program {
        QString name;
        QString path;
        // False keeps the program out of the registry loop in both directions; its desktop entry
        // is still handled.
        bool openCommand;
    };
    const Program all[] = {
        {QStringLiteral("Zandrel"), programs.zandrel, true},  {QStringLiteral("Tabrith"), programs.tabrith, true},
        {QStringLiteral("Mosquel"), programs.mosquel, true},  {QStringLiteral("Tolvery"), programs.tolvery, true},
        {QStringLiteral("Pellusk"), programs.pellusk, true},  {QStringLiteral("Brisnal"), programs.brisnal, false},
    };
    {
        plat::RegistryBatch batch;
        for (const Program& program : all) {
            if (!program.openCommand)
                continue;
            // For Tabrith the key is Tabrith.exe. Registering sets one value deep below it, while
            // removal deletes the whole tree, including anything else stored there.
            const QString key = program.name + QStringLiteral(".exe");
            if (bRegister)
                Registry::setValue(RegRoot::ClassesRoot, key + QStringLiteral("\\shell\\open\\command"), QString(),
                                   RegValue::fromString(OpenCommand(program.path)));
            else
                Registry::deleteTree(RegRoot::ClassesRoot, key);
        }
    }
    // A program that is no longer installed has an empty path and so loses its desktop entry even
    // while registering.
    for (const Program& program : all) {
        if (bRegister && !program.path.isEmpty()) {
            DI::ProgramEntry entry;
            entry.programName = program.name;
            entry.programPath = program.path;
            entry.arguments = {QStringLiteral("--"), QStringLiteral("%F")};
            DI::ProgramEntry previous;
            if (DI::ReadProgramEntry(program.name, previous))
                entry.mimeTypes = previous.mimeTypes;  // the associations' own, kept
            DI::WriteProgramEntry(entry);
        } else {
            DI::RemoveProgramEntry(program.name);
        }
    }

    // 4. Folder and drive verbs.
    {
        plat::RegistryBatch batch;
        const QString dirShell = QStringLiteral("SOFTWARE\\Classes\\Directory\\shell\\");
        const QString driveShell = QStringLiteral("SOFTWARE\\Classes\\Drive\\shell\\");
        const QString zandrelQuoted = u'"' + programs.zandrel + u'"';
        // Called for the write-back alone: the Zandrel and Mosquel verbs follow bRegister and not
        // their switches, unlike Synchronize and Search below.
        ReadSwitch(QStringLiteral("ZandrelOnDir"), bRegister);
        WriteVerb(dirShell + QStringLiteral("Zandrel"), QString(), zandrelQuoted + QStringLiteral(" \"%1\""), bRegister);
        WriteVerb(driveShell + QStringLiteral("Zandrel"), QString(), zandrelQuoted + QStringLiteral(" %1"), bRegister);
        ReadSwitch(QStringLiteral("MosquelOnDir"), bRegister);
        WriteVerb(dirShell + QStringLiteral("Mosquel"), kMosquelLabel, OpenCommand(programs.mosquel), bRegister);
        // With SyncOnDir at 0, registering passes create as false, so WriteVerb takes away a verb
        // made earlier instead of just not writing one. On removal bRegister is false and the
        // switch has no say.
        const bool sync = ReadSwitch(QStringLiteral("SyncOnDir"), bRegister);
        WriteVerb(dirShell + QStringLiteral("Zandrel Synchronize"), kSyncLabel,
                  zandrelQuoted + QStringLiteral(" \"%1\" /Sync"), bRegister && sync);
        const bool search = ReadSwitch(QStringLiteral("SearchOnDir"), bRegister);
        WriteVerb(dirShell + QStringLiteral("Zandrel Search"), kSearchLabel, OpenCommand(programs.pellusk), bRegister && search);
        WriteVerb(driveShell + QStringLiteral("Zandrel Search"), kSearchLabel, OpenCommand(programs.pellusk), bRegister && search);

        FolderVerbs verbs;
        verbs.zandrel = verbs.mosquel = bRegister;
        verbs.sync = bRegister && sync;
        verbs.search = bRegister && search;
        ApplyFolderActions(programs, verbs);
    }

    // 5. Shortcuts of earlier versions.
    UpdateSendToShortcut(QString(), {}, QString(), QStringLiteral("Zandrel.lnk"), false);
    UpdateSendToShortcut(QString(), {}, QString(), kMosquelLabel + QStringLiteral(".lnk"), false);

    // 6. SendTo shortcuts. One whose program is not installed is not made (it would start this
    // program under another's name).
    struct SendTo {
        const char16_t* switchName;
        QString link;
        QString target;
        QStringList arguments;
        QString description;
        QString icon;
    };
    const SendTo sendTo[] = {
        {u"PdfRenditionSendTo", QStringLiteral("Zandrel PDF Rendition.lnk"), programs.zandrel,
         {QStringLiteral("-PDF")}, QStringLiteral("PDF Rendition..."), programs.zandrel},
        {u"TabrithSendTo", QStringLiteral("Tabrith.lnk"), programs.tabrith, {}, QString(), QString()},
        {u"TolverySendTo", QStringLiteral("Tolvery.lnk"), programs.tolvery, {}, QString(), QString()},
        {u"PelluskSendTo", QStringLiteral("Zandrel Search.lnk"), programs.pellusk, {}, kSearchLabel, QString()},
        {u"BrisnalSendTo", QStringLiteral("Zandrel Brisnal.lnk"), programs.brisnal, {}, QString(), QString()},
    };
    {
        plat::RegistryBatch batch;
        for (const SendTo& shortcut : sendTo) {
            // Read before the target is looked at, so that registering also writes back the switch
            // of a program that is not installed. With TolverySendTo at 1 but no Tolvery path,
            // create is still false.
            const bool on = ReadSwitch(QString::fromUtf16(shortcut.switchName), bRegister);
            const bool create = bRegister && on && !shortcut.target.isEmpty();
            UpdateSendToShortcut(shortcut.target, shortcut.arguments, shortcut.description, shortcut.link, create,
                                 shortcut.icon, shortcut.icon.isEmpty() ? 0 : 18);
        }
    }

    // 7. The update program's settings in the Start menu.
    UpdateStartMenuShortcut(updateProgram, {QStringLiteral("-config")}, QString(),
                            QStringLiteral("Zandrel Updates Configuration.lnk"), kStartMenuGroup,
                            bRegister && !updateProgram.isEmpty());
    // Has to follow steps 5 to 7, since a folder is only empty once its last shortcut is gone. It
    // runs when registering too, where switched-off entries can leave an empty folder.
    RemoveEmptyShortcutFolders();
}

void RegisterFileAssociations(bool bRegister)
{
    // 1. The text compare program.
    const QString tabrith = GetTabrithPath();
    const QString command = OpenCommand(tabrith);

    // Both lists are read before anything changes: removal needs them.
    const QStringList open = ListOrDefault(ReadExtsForOpen(), DI::kDefaultOpenExtensions);
    const QStringList view = ListOrDefault(ReadExtsForView(), DI::kDefaultViewExtensions);

    if (!bRegister) {
        // On removal the extensions go in as the third argument and the first two are empty;
        // registering does the opposite. The return skips the storing below, so removal does not
        // write the lists back.
        DI::ApplyOpenAssociations({}, {}, open, tabrith);
        DI::ApplyViewAssociations({}, {}, view, command, tabrith);
        return;
    }
    // Without the text compare program the extensions keep their file types; only the
    // lists are stored.
    if (!tabrith.isEmpty()) {
        DI::ApplyOpenAssociations(open, open, {}, tabrith);
        DI::ApplyViewAssociations(view, view, {}, command, tabrith);
    }
    // Stores even a list that came from the defaults, in the form JoinExtensionList gives it;
    // ForgetDefaults drops it again on removal if it then equals the default text.
    DI::StoreExtensionListValue(QString::fromUtf16(DI::kExtsForOpen), DI::JoinExtensionList(open));
    DI::StoreExtensionListValue(QString::fromUtf16(DI::kExtsForView), DI::JoinExtensionList(view));
}

void RegisterShellMenus()
{
    // Passing false to ReadSwitch leaves the stored switches unchanged. All four count here,
    // Zandrel and Mosquel included: with MosquelOnDir at 0 its action is switched off, whereas
    // RegisterShellEntries would set it from bRegister.
    FolderVerbs verbs;
    verbs.zandrel = ReadSwitch(QStringLiteral("ZandrelOnDir"), false);
    verbs.mosquel = ReadSwitch(QStringLiteral("MosquelOnDir"), false);
    verbs.sync = ReadSwitch(QStringLiteral("SyncOnDir"), false);
    verbs.search = ReadSwitch(QStringLiteral("SearchOnDir"), false);
    ApplyFolderActions(LookUpPrograms(), verbs);
}
