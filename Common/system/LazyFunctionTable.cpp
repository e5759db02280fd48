/*
 * Binds functions of shared libraries at run time and reports what could not be bound. A
 * LazyFunctionTable is filled by DllProxy_LoadChecked on first use and throws DllProxyException on
 * failure, while a DllProxyRecord is parsed from a description string by DllProxy_Resolve, which
 * asks the user whether to go on. Both go through loadLibrary and findExport, where a small alias
 * list maps ICONV.DLL to the C library's own iconv. Version queries load a library briefly and ask
 * its DllGetVersion or read its file version. CCharsetConverter sits on top of the iconv table, so
 * its first real call triggers the binding.
 */
#include "Common/system/LazyFunctionTable.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/feedback/Messages.h"
#include "Common/files/CoreFileTools.h"
#include "platform/FileSystem.h"
#include "platform/FileVersion.h"
#include "platform/PathEncoding.h"
#include "platform/Paths.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <mutex>

namespace {

constexpr unsigned long kModuleNotFound = 126;   // ERROR_MOD_NOT_FOUND
constexpr unsigned long kProcNotFound = 127;     // ERROR_PROC_NOT_FOUND
// Has no text in systemMessage, so an error with this code shows just the library's path.
constexpr unsigned long kVersionTooLow = 524306; // 0x80012

// Libraries the system provides under another name and with other function names. They are
// taken from the process (they are always loaded), never searched for.
struct FunctionAlias {
    const char* name;
    const char* symbol;
};
struct SystemLibrary {
    const char* name;
    const char* soname;
    std::vector<FunctionAlias> aliases;
};

const std::vector<SystemLibrary>& systemLibraries()
{
    // Built once and never changed, so the pointers findSystemLibrary hands out stay valid for the
    // rest of the run.
    static const std::vector<SystemLibrary> list = {
        {"ICONV.DLL",
         "libc.so.6",
         {{"libiconv_open", "iconv_open"}, {"libiconv", "iconv"}, {"libiconv_close", "iconv_close"}}},
    };
    return list;
}

// The name is compared without regard to case, so "iconv.dll" matches too. Null means an ordinary
// library that is loaded from a file.
const SystemLibrary* findSystemLibrary(const char* name)
{
    for (const SystemLibrary& lib : systemLibraries())
        if (qstricmp(lib.name, name) == 0)
            return &lib;
    return nullptr;
}

// An absolute path stays; anything else is a file of the program's own folder.
QString libraryPath(const QString& name)
{
    if (QDir::isAbsolutePath(name))
        return name;
    return plat::joinPath(GetModuleFileFolder(), name);
}

void* loadLibrary(const char* name)
{
    // RTLD_NOLOAD yields a handle just when the library is already in the process, and null
    // otherwise; nothing is loaded from disk on this path.
    if (const SystemLibrary* lib = findSystemLibrary(name))
        return ::dlopen(lib->soname, RTLD_NOW | RTLD_NOLOAD);
    const QByteArray path = plat::encodePath(libraryPath(QString::fromUtf8(name)));
    return ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
}

// For a system library the function must be in the alias list: "libiconv_open" is looked up as
// "iconv_open", and a name without an alias gives null even if the library exports it. For other
// libraries, lib is null and the name is used unchanged.
void* findExport(void* module, const SystemLibrary* lib, const char* function)
{
    const char* symbol = function;
    if (lib) {
        symbol = nullptr;
        for (const FunctionAlias& alias : lib->aliases)
            if (std::strcmp(alias.name, function) == 0)
                symbol = alias.symbol;
        if (!symbol)
            return nullptr;
    }
    return ::dlsym(module, symbol);
}

// Asks the dynamic linker where the handle was loaded from. Empty for a null handle, a failed
// query or a module without a recorded name, as the main program has, so callers need a fallback.
QString modulePath(void* module)
{
    link_map* map = nullptr;
    if (!module || ::dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name || !*map->l_name)
        return {};
    return plat::decodePath(QByteArray(map->l_name).left(4095));
}

// The message texts of the error codes the binding reports.
QString systemMessage(unsigned long code)
{
    switch (code) {
    case kModuleNotFound:
        return QStringLiteral("The specified module could not be found.");
    case kProcNotFound:
        return QStringLiteral("The specified procedure could not be found.");
    default:
        return {};
    }
}

using DllGetVersionProc = int (*)(DLLVERSIONINFO*);

// False when the library exports no DllGetVersion or when that returns something other than 0. The
// structure is zeroed and cbSize set before the call, because the callee reads cbSize to learn
// which layout it was given.
bool queryDllVersion(void* module, DLLVERSIONINFO& info)
{
    auto proc = reinterpret_cast<DllGetVersionProc>(::dlsym(module, "DllGetVersion"));
    if (!proc)
        return false;
    info = {};
    info.cbSize = sizeof info;
    return proc(&info) == 0;
}

// Compares major, then minor, then build, and the first part that differs decides. A minimum major
// or minor of 0 is not compared. With a minimum of 4.71, version 4.70 is too low (70 < 71), while
// 5.0 passes at the major number and its minor is not looked at.
bool versionTooLow(const LazyFunctionTable& table, const DLLVERSIONINFO& v)
{
    if (table.minimumMajor != 0 && v.dwMajorVersion != table.minimumMajor)
        return v.dwMajorVersion < table.minimumMajor;
    if (table.minimumMinor != 0 && v.dwMinorVersion != table.minimumMinor)
        return v.dwMinorVersion < table.minimumMinor;
    return v.dwBuildNumber < table.minimumBuild;
}

// One lock for all tables. As a local static it exists on first use, even if a table is bound
// while other statics are still being set up.
std::mutex& bindMutex()
{
    static std::mutex m;
    return m;
}

} // namespace

DllProxyException::DllProxyException(const QString& description)
    : m_description(description), m_utf8(description.toUtf8())
{
}

// Just stores the request; no library is touched until DllProxy_LoadChecked. The names are kept as
// pointers, so the strings must outlive the table, as literals do.
LazyFunctionTable::LazyFunctionTable(const char* library, std::vector<const char*> names, std::uint32_t major,
                                     std::uint32_t minor, std::uint32_t build)
    : minimumMajor(major), minimumMinor(minor), minimumBuild(build), libraryName(library), functionNames(std::move(names))
{
}

// Always throws. The text is "name@path", then ":" and the message on a new line if the code has
// one; without a module the "@path" part is absent, and without a name the path stands alone. A
// module whose path is unknown is shown as its handle in hexadecimal.
void DllProxy_RaiseError(const char* name, void* module, unsigned long code, bool freeLibrary)
{
    QString text = name ? QString::fromUtf8(name) : QString();
    if (module) {
        QString path = modulePath(module);
        if (path.isEmpty())
            path = QString::asprintf("%08lX", static_cast<unsigned long>(reinterpret_cast<quintptr>(module)));
        text += name ? u'@' + path : path;
    }
    const QString message = systemMessage(code);
    if (!message.isEmpty())
        text += QStringLiteral(":\n") + message.left(510);
    // The path is read first: once the library is gone it has none.
    if (freeLibrary && module)
        ::dlclose(module);
    throw DllProxyException(text);
}

// Returns the module once every function is bound, and throws otherwise. libraryName carries the
// state: set means not bound, null means done, so later calls return at the first test. A library
// that fails to load or is too old leaves the table unchanged, and the next call tries again. A
// missing function is remembered instead, and later calls throw the same error without loading
// anything.
void* DllProxy_LoadChecked(LazyFunctionTable& table)
{
    std::lock_guard lock(bindMutex());
    if (!table.libraryName || table.functionNames.empty())
        return table.module;
    if (!table.missingFunction) {
        const char* library = table.libraryName;
        void* module = loadLibrary(library);
        if (module) {
            if (table.minimumMajor || table.minimumMinor || table.minimumBuild) {
                DLLVERSIONINFO info;
                // The table has not taken the module yet, so the handle is released here (last
                // argument true). A library that cannot tell its version counts as too old.
                if (!queryDllVersion(module, info) || versionTooLow(table, info))
                    DllProxy_RaiseError(nullptr, module, kVersionTooLow, true);
            }
            const SystemLibrary* lib = findSystemLibrary(library);
            table.module = module;
            table.libraryName = nullptr;
            // All slots start as null, so after a missing function the slots from that one on stay
            // null while earlier ones hold addresses.
            table.functions.assign(table.functionNames.size(), nullptr);
            for (size_t i = 0; i < table.functionNames.size(); ++i) {
                void* address = findExport(module, lib, table.functionNames[i]);
                if (!address) {
                    table.missingFunction = table.functionNames[i];
                    // Makes libraryName non-null again, so that this call and later ones get past
                    // the "already bound" test and reach the throw below.
                    table.libraryName = table.missingFunction;
                    break;
                }
                table.functions[i] = address;
            }
        }
    }
    if (table.libraryName) {
        // The module stays loaded here, because the table keeps its handle and the next error text
        // reads the path from it.
        if (table.missingFunction)
            DllProxy_RaiseError(table.missingFunction, table.module, kProcNotFound, false);
        DllProxy_RaiseError(table.libraryName, nullptr, kModuleNotFound, false);
    }
    return table.module;
}

// --- Versions ------------------------------------------------------------------------------

CLibraryHandle::~CLibraryHandle()
{
    Free();
}

// Releases the library held before, even when the new path is empty or fails to load. A relative
// path is taken from the program's folder, and the system library aliases do not apply.
bool CLibraryHandle::Load(const QString& path)
{
    Free();
    if (path.isEmpty())
        return false;
    const QByteArray native = plat::encodePath(libraryPath(path));
    m_module = ::dlopen(native.constData(), RTLD_NOW | RTLD_LOCAL);
    return m_module != nullptr;
}

// The handle is dropped even if dlclose reports an error, so a second call returns false and never
// closes twice.
bool CLibraryHandle::Free()
{
    if (!m_module)
        return false;
    const bool ok = ::dlclose(m_module) == 0;
    m_module = nullptr;
    return ok;
}

// A null module stands for the running program, found through /proc/self/exe. Returns the upper
// half of the file version, or 0 when no path or version can be read.
std::uint32_t GetModuleFileVersion(void* module)
{
    const QString path = module ? modulePath(module) : plat::linkTarget(QStringLiteral("/proc/self/exe"));
    quint32 ms = 0, ls = 0;
    if (path.isEmpty() || !plat::readFileVersion(path, ms, ls))
        return 0;
    return ms;
}

// The major number goes in the upper 16 bits and the minor in the lower: 5.81 gives 0x00050051.
// The library's own answer is preferred, with the file version as fallback; 0 means it could not
// be loaded or has no version. The library is released on return.
std::uint32_t GetDllVersion(const QString& path)
{
    CLibraryHandle library;
    if (!library.Load(path))
        return 0;
    DLLVERSIONINFO info;
    if (queryDllVersion(library.Handle(), info))
        return (info.dwMajorVersion << 16) | (info.dwMinorVersion & 0xFFFF);
    return GetModuleFileVersion(library.Handle());
}

// The lock is not held while the library loads, so a slow load does not block lookups of other
// paths. Two threads may then query the same path at once, and the later insert replaces the
// earlier. A result of 0 is cached as well.
std::uint32_t GetDllVersionCached(const QString& path)
{
    static std::mutex mutex;
    static QHash<QString, std::uint32_t> versions;
    {
        std::lock_guard lock(mutex);
        const auto it = versions.constFind(path);
        if (it != versions.constEnd())
            return *it;
    }
    const std::uint32_t version = GetDllVersion(path);
    std::lock_guard lock(mutex);
    versions.insert(path, version);
    return version;
}

// --- String-described tables ---------------------------------------------------------------

void DllProxyConfirm(const QString& text, const QString& title)
{
    if (AppMessageBox(text, MB_YESNO | MB_ICONERROR | MB_TASKMODAL | MB_TOPMOST, 0, title) != IDYES)
        std::exit(3);
}

// The description lists declarations separated by ";" with the library name last. "int
// (*foo)(int);bar.dll" gives library "bar.dll" and name "foo", the text between "*" and the next
// ")". Without a semicolon the whole text is the library name and there are no functions.
void DllProxy_Resolve(DllProxyRecord& record)
{
    if (record.resolved)
        return;
    // Set before the work starts, so a failed attempt is not repeated and the user is not asked
    // again on the next call.
    record.resolved = true;
    const QByteArray text(record.description ? record.description : "");
    const qsizetype lastSemicolon = text.lastIndexOf(';');
    const QByteArray library = text.mid(lastSemicolon + 1).trimmed();
    QList<QByteArray> names;
    if (lastSemicolon > 0) {
        for (const QByteArray& entry : text.left(lastSemicolon).split(';')) {
            const qsizetype star = entry.indexOf('*');
            const qsizetype close = star < 0 ? -1 : entry.indexOf(')', star + 1);
            // An entry without a readable name still takes a slot, so that the index of a function
            // matches its position in the description.
            names << (close < 0 ? QByteArray() : entry.mid(star + 1, close - star - 1).trimmed());
        }
    }
    // If the user continues after a failure, the unresolved slots stay null.
    record.functions.assign(names.size(), nullptr);
    record.module = loadLibrary(library.constData());
    if (!record.module) {
        DllProxyConfirm(QStringLiteral("Failed to load library!\nContinue anyway?"), QString::fromUtf8(library));
        return;
    }
    const SystemLibrary* lib = findSystemLibrary(library.constData());
    const QString path = modulePath(record.module);
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (!names[i].isEmpty())
            record.functions[i] = findExport(record.module, lib, names[i].constData());
        if (!record.functions[i])
            DllProxyConfirm(QString::asprintf("%s:\n%s%s", qUtf8Printable(path), names[i].constData(),
                                              "() unresolved!\nContinue anyway?"),
                            QFileInfo(path).fileName());
    }
}

// --- The character-set converter -----------------------------------------------------------

LazyFunctionTable& IconvFunctionTable()
{
    // The order of the names fixes the indexes 0, 1 and 2 that the wrappers below pass to
    // iconvFunction; change both together.
    static LazyFunctionTable table("ICONV.DLL", {"libiconv_open", "libiconv", "libiconv_close"});
    return table;
}

namespace {
using IconvOpen = void* (*)(const char*, const char*);
using Iconv = std::size_t (*)(void*, char**, std::size_t*, char**, std::size_t*);
using IconvClose = int (*)(void*);

// Goes through DllProxy_LoadChecked on each call, which is a locked test once the table is bound.
// Throws DllProxyException if the binding fails, so the wrappers below can throw too.
void* iconvFunction(std::size_t index)
{
    LazyFunctionTable& table = IconvFunctionTable();
    DllProxy_LoadChecked(table);
    return table.functions[index];
}

constexpr std::size_t kFailed = static_cast<std::size_t>(-1);
} // namespace

void* libiconv_open(const char* toCode, const char* fromCode)
{
    return reinterpret_cast<IconvOpen>(iconvFunction(0))(toCode, fromCode);
}

std::size_t libiconv(void* cd, char** in, std::size_t* inLeft, char** out, std::size_t* outLeft)
{
    return reinterpret_cast<Iconv>(iconvFunction(1))(cd, in, inLeft, out, outLeft);
}

int libiconv_close(void* cd)
{
    return reinterpret_cast<IconvClose>(iconvFunction(2))(cd);
}

// An earlier conversion is closed first, even if the new one fails. iconv_open signals failure
// with -1 rather than null; that value is not stored, so a non-null m_cd is a usable descriptor.
bool CCharsetConverter::Open(const char* toCode, const char* fromCode)
{
    Close();
    if (!toCode || !*toCode || !fromCode || !*fromCode)
        return false;
    void* cd = libiconv_open(toCode, fromCode);
    if (cd == reinterpret_cast<void*>(-1))
        return false;
    m_cd = cd;
    return true;
}

void CCharsetConverter::Close()
{
    if (m_cd) {
        libiconv_close(m_cd);
        m_cd = nullptr;
    }
}

std::size_t CCharsetConverter::Convert(char** in, std::size_t* inLeft, char** out, std::size_t* outLeft)
{
    if (!m_cd)
        return kFailed;
    return libiconv(m_cd, in, inLeft, out, outLeft);
}

// Measures the output by converting into a scratch buffer that is overwritten on every round.
// Returns the byte count including the closing shift sequence, or -1 for input that cannot be
// converted. 0 also comes back when nothing is open or the reset fails, so callers must test for
// that themselves.
qint64 CCharsetConverter::CountOutput(const char* data, std::size_t size)
{
    // A call with all null arguments puts the descriptor back in its initial shift state, so
    // leftovers of an earlier conversion do not affect the count.
    if (!m_cd || Convert(nullptr, nullptr, nullptr, nullptr) == kFailed)
        return 0;
    char scratch[1024];
    qint64 total = 0;
    std::size_t pos = 0;
    std::size_t chunk = 100;
    while (pos < size) {
        const std::size_t take = std::min(chunk, size - pos);
        char* in = const_cast<char*>(data + pos);
        std::size_t inLeft = take;
        char* out = scratch;
        std::size_t outLeft = sizeof scratch;
        const std::size_t rc = Convert(&in, &inLeft, &out, &outLeft);
        // iconv advances past what it converted even when it fails, so the bytes used and written
        // are counted before the error is looked at.
        const std::size_t used = take - inLeft;
        total += qint64(sizeof scratch - outLeft);
        pos += used;
        chunk = 100;
        if (rc != kFailed)
            continue;
        // A full scratch buffer is no error as long as the round moved forward; without progress
        // the loop would repeat forever.
        if (errno == E2BIG && (used > 0 || outLeft < sizeof scratch))
            continue;
        // A character cut by the chunk's end: take a longer chunk.
        if (errno == EINVAL && pos + inLeft < size) {
            chunk = take + 100;
            continue;
        }
        return -1;
    }
    // Stateful encodings may need closing bytes to return to the initial state; a null input makes
    // iconv write them, and they belong to the count.
    char* out = scratch;
    std::size_t outLeft = sizeof scratch;
    if (Convert(nullptr, nullptr, &out, &outLeft) == kFailed)
        return -1;
    return total + qint64(sizeof scratch - outLeft);
}

// Converts in two passes: CountOutput gives the exact size, then the whole input is converted into
// a buffer of that size. On failure output is left empty; empty input succeeds if a converter is
// open.
bool CCharsetConverter::ConvertAll(const QByteArray& input, QByteArray& output)
{
    output.clear();
    const qint64 count = CountOutput(input.constData(), std::size_t(input.size()));
    // CountOutput returns 0 rather than -1 when no converter is open, hence the separate test of
    // m_cd.
    if (count < 0 || !m_cd)
        return false;
    output.resize(count);
    // The counting pass used the same descriptor, so its state is reset before the real pass.
    if (Convert(nullptr, nullptr, nullptr, nullptr) == kFailed)
        return false;
    char* in = const_cast<char*>(input.constData());
    std::size_t inLeft = std::size_t(input.size());
    char* out = output.data();
    std::size_t outLeft = std::size_t(count);
    // The second call writes the closing shift sequence. Both passes must agree exactly: input
    // left over or unused room in the buffer counts as failure, since resize left those bytes
    // uninitialised.
    if (Convert(&in, &inLeft, &out, &outLeft) == kFailed || Convert(nullptr, nullptr, &out, &outLeft) == kFailed
        || inLeft != 0 || outLeft != 0) {
        output.clear();
        return false;
    }
    return true;
}
