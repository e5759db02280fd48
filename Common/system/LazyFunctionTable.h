#pragma once
// Optional libraries bound at the moment of first use. A program must start without them;
// only the feature that needs one fails, with an exception whose text says what is missing.
//
// Libraries are never searched for in the current folder or along LD_LIBRARY_PATH: a name is
// an absolute path, one of a fixed list of libraries the system already provides (the
// character-set converter is the C library's iconv), or a file in the program's own folder.
//
// Also here: the library version queries, the older string-described tables that ask the
// user before going on without a library, and the character-set converter bound this way.
#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <type_traits>
#include <vector>

/// What binding an optional library throws: code 0 and a readable description.
class DllProxyException : public std::exception {
public:
    explicit DllProxyException(const QString& description);
    const char* what() const noexcept override { return m_utf8.constData(); }
    const QString& description() const { return m_description; }
    int code() const { return 0; }

private:
    QString m_description;
    QByteArray m_utf8;
};

/// One optional library and the functions taken from it, bound by DllProxy_LoadChecked.
/// Static tables are bound by their first caller, without a lock.
struct LazyFunctionTable {
    LazyFunctionTable(const char* library, std::vector<const char*> functions, std::uint32_t major = 0,
                      std::uint32_t minor = 0, std::uint32_t build = 0);

    /// Lowest version accepted; all three 0: no version check.
    std::uint32_t minimumMajor, minimumMinor, minimumBuild;
    /// Set while the library is not bound; cleared once it is. After a function was found
    /// missing it holds that function's name (the table stays unusable).
    const char* libraryName;
    std::vector<const char*> functionNames;
    /// The addresses, in the order of the names, once bound.
    std::vector<void*> functions;
    /// The library's handle once it was loaded.
    void* module = nullptr;
    /// The first name the library did not export; null while none was missing.
    const char* missingFunction = nullptr;
};

/// Binds the table unless it is bound and returns the library's handle. Throws
/// DllProxyException (codes 126: library missing, 127: function missing, 524306: version
/// too low). A library that could not be loaded is tried again on the next call; a missing
/// function is reported again on every call.
void* DllProxy_LoadChecked(LazyFunctionTable& table);

/// What "DllGetVersion" fills in (20 bytes, cbSize set by the caller); it returns 0 on success.
struct DLLVERSIONINFO {
    std::uint32_t cbSize;
    std::uint32_t dwMajorVersion;
    std::uint32_t dwMinorVersion;
    std::uint32_t dwBuildNumber;
    std::uint32_t dwPlatformID;
};
static_assert(sizeof(DLLVERSIONINFO) == 20);

/// Throws the text "name", "name@path" or "@path" (the library's path, or its handle as
/// "%08lX" when the path cannot be had), followed by ":\n" and the system's message for code
/// when there is one. With freeLibrary the library is unloaded before the throw.
[[noreturn]] void DllProxy_RaiseError(const char* name, void* module, unsigned long code, bool freeLibrary);

/// The version a library reports through "DllGetVersion" (major << 16 | minor), else the file
/// version of its version resource; 0 when it cannot be loaded or has neither. A relative path
/// is taken from the program's folder.
std::uint32_t GetDllVersion(const QString& path);
/// GetDllVersion, remembered per path for the rest of the run.
std::uint32_t GetDllVersionCached(const QString& path);
/// The file version (major << 16 | minor) of a loaded library's version resource (null: the
/// program itself); 0 when it has none, as every ELF file here.
std::uint32_t GetModuleFileVersion(void* module);

/// Owns one loaded library.
class CLibraryHandle {
public:
    CLibraryHandle() = default;
    ~CLibraryHandle();
    CLibraryHandle(const CLibraryHandle&) = delete;
    CLibraryHandle& operator=(const CLibraryHandle&) = delete;

    /// Frees a held library and loads path (see GetDllVersion). True when loaded.
    bool Load(const QString& path);
    /// Frees the library; false when none is held or the system refused.
    bool Free();
    void* Handle() const { return m_module; }

private:
    void* m_module = nullptr;
};

// --- String-described tables ---------------------------------------------------------------

/// A library described by text: "ret (*Name1)(args);ret (*Name2)(args);LIBRARY". Each function
/// name stands between a "*" and the next ")", the library file name after the last ";".
struct DllProxyRecord {
    explicit DllProxyRecord(const char* text) : description(text) {}
    const char* description;
    void* module = nullptr;
    bool resolved = false;
    /// One address per described function, null for one the library lacks.
    std::vector<void*> functions;
};

/// Resolves the record on first use. A library that does not load, and each function it
/// lacks, is shown in a box that asks whether to continue; any answer but Yes ends the process
/// with exit code 3.
void DllProxy_Resolve(DllProxyRecord& record);
/// Shows text in a Yes/No error box (task-modal, topmost); ends the process with exit code 3
/// unless the answer is Yes.
void DllProxyConfirm(const QString& text, const QString& title);

namespace dllproxy_detail {
template <typename R, typename... A>
R Unresolved(A...)
{
    DllProxyConfirm(QStringLiteral("Attempt to call unresolved external!\nIt may be unsafe to continue!\nContinue anyway?"),
                    QStringLiteral("DLLPROXY"));
    if constexpr (!std::is_void_v<R>)
        return R{};
}
template <typename F>
struct Stub;
template <typename R, typename... A>
struct Stub<R (*)(A...)> {
    static constexpr R (*value)(A...) = &Unresolved<R, A...>;
};
} // namespace dllproxy_detail

/// Function number index of the record (resolving it first) as a pointer of type F. A function
/// the library lacks is a stand-in that asks before going on and then returns 0.
template <typename F>
F DllProxy_Function(DllProxyRecord& record, std::size_t index)
{
    DllProxy_Resolve(record);
    if (index < record.functions.size() && record.functions[index])
        return reinterpret_cast<F>(record.functions[index]);
    return dllproxy_detail::Stub<F>::value;
}

// --- The character-set converter -----------------------------------------------------------

/// The converter's table: "ICONV.DLL" with "libiconv_open", "libiconv" and "libiconv_close"
/// (the C library's iconv).
LazyFunctionTable& IconvFunctionTable();
/// Wrappers that bind the table first (and so may throw DllProxyException).
void* libiconv_open(const char* toCode, const char* fromCode);
std::size_t libiconv(void* cd, char** in, std::size_t* inLeft, char** out, std::size_t* outLeft);
int libiconv_close(void* cd);

/// One conversion between two character sets, through the lazily bound converter.
class CCharsetConverter {
public:
    CCharsetConverter() = default;
    ~CCharsetConverter() { Close(); }
    CCharsetConverter(const CCharsetConverter&) = delete;
    CCharsetConverter& operator=(const CCharsetConverter&) = delete;

    /// Opens a conversion from one character set to another; nothing is loaded unless both
    /// names are given. False when the names are missing or unknown. May throw
    /// DllProxyException when the converter library cannot be bound.
    bool Open(const char* toCode, const char* fromCode);
    bool IsOpen() const { return m_cd != nullptr; }
    /// One step of the conversion as iconv does it (null input resets the state);
    /// (size_t)-1 while not open or on a conversion error.
    std::size_t Convert(char** in, std::size_t* inLeft, char** out, std::size_t* outLeft);
    /// The length of the converted text, converting in chunks of 100 input bytes after a reset
    /// of the state; 0 when the reset fails, -1 on a conversion error.
    qint64 CountOutput(const char* data, std::size_t size);
    /// The whole text converted (a count pass, then the conversion into a buffer of that
    /// length); false on a conversion error.
    bool ConvertAll(const QByteArray& input, QByteArray& output);
    void Close();

private:
    void* m_cd = nullptr;
};
