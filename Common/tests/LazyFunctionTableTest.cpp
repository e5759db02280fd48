/*
 * Tests the lazy binding of functions from shared libraries, with two small test libraries
 * supplied as macros. A table starts with a library name and function names; DllProxy_LoadChecked
 * fills in the pointers or throws, and bindError turns the throw into text that can be compared.
 * Tables built from a text go another way: they ask through a dialog, whose answers the tests
 * queue beforehand. The remaining checks cover version lookup, the library handle and the
 * character converter that sits on such a table.
 */
#include "Common/system/LazyFunctionTable.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/files/CoreFileTools.h"
#include "testsupport/DialogAnswers.h"
#include "testsupport/TempDir.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// The expectations below need this library to export LazyAdd, lack LazyMissing and report version
// 5.82.
const char* const kLibrary = LAZYTEST_LIBRARY;
const char* const kPlainLibrary = LAZYTEST_PLAIN_LIBRARY;

// The text a binding throws, or "" when it did not throw.
QString bindError(LazyFunctionTable& table)
{
    try {
        DllProxy_LoadChecked(table);
    } catch (const DllProxyException& e) {
        // An ASSERT macro would not compile here, since it returns without a value from a function
        // that returns QString.
        EXPECT_EQ(e.code(), 0);
        return e.description();
    }
    return {};
}

// Runs with the current folder set to folder.
class CurrentFolder {
public:
    // The initialiser list runs before the body, so the old folder is recorded before it is
    // changed. The current folder belongs to the whole process, hence the restore in the
    // destructor.
    explicit CurrentFolder(const QString& folder) : m_old(QDir::currentPath()) { QDir::setCurrent(folder); }
    ~CurrentFolder() { QDir::setCurrent(m_old); }

private:
    QString m_old;
};

} // namespace

TEST(LazyFunctionTableTest, BindsOnFirstUseAndCallsThroughTheTable)
{
    LazyFunctionTable table(kLibrary, {"LazyAdd"});
    EXPECT_EQ(table.module, nullptr) << "nothing is loaded before the first use";
    void* module = DllProxy_LoadChecked(table);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(table.libraryName, nullptr) << "a bound table has its library name cleared";
    // Slots follow the order of the names given, so 0 is LazyAdd. The table holds untyped
    // pointers, and the cast must match the function's real signature.
    auto add = reinterpret_cast<int (*)(int, int)>(table.functions.at(0));
    EXPECT_EQ(add(2, 40), 42);
    EXPECT_EQ(DllProxy_LoadChecked(table), module) << "a second call binds nothing again";
}

TEST(LazyFunctionTableTest, FailuresGiveReadableTextsAgainOnEveryCall)
{
    struct Case {
        const char* why;
        const char* library;
        // A vector, not an initializer_list: the list's array would end with the
        // initialisation of the case table, before the loop reads it.
        std::vector<const char*> functions;
        std::uint32_t major, minor;
        QString expected;   // "%1" stands for the library's path
    };
    const QString libraryPath = QString::fromUtf8(kLibrary);
    const QList<Case> cases = {
        {"missing library: its name, then the message of code 126", "/nonexistent/libnothing.so", {"LazyAdd"}, 0, 0,
         "/nonexistent/libnothing.so:\nThe specified module could not be found."},
        {"missing function: its name, '@' and the library's path, then the message of code 127", kLibrary,
         {"LazyAdd", "LazyMissing"}, 0, 0, "LazyMissing@%1:\nThe specified procedure could not be found."},
        {"version below the minimum: the path alone (code 524306 has no message)", kLibrary, {"LazyAdd"}, 6, 0, "%1"},
        {"same major, minor below the minimum", kLibrary, {"LazyAdd"}, 5, 90, "%1"},
        {"a library without DllGetVersion fails any minimum version", kPlainLibrary, {"LazyAdd"}, 1, 0,
         "%1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        LazyFunctionTable table(c.library, c.functions, c.major, c.minor);
        const QString path = QString::fromUtf8(c.library);
        // Works on a copy because the case is const. For the 6.0 minimum, "%1" becomes just the
        // library's path; the missing library's text has no "%1" and stays as it is.
        const QString expected = QString(c.expected).replace(QStringLiteral("%1"), path);
        EXPECT_EQ(bindError(table), expected);
        // Uses the same table again: a failed bind must not leave it looking bound, or this call
        // would return an empty text.
        EXPECT_EQ(bindError(table), expected) << "reported again on the next call";
    }
    // Packed as major * 65536 + minor, 5.82 is 327762. The minimum 5.80 is 327760 and passes,
    // while 5.90 (327770) and 6.0 (393216) above are larger and fail.
    LazyFunctionTable accepted(kLibrary, {"LazyAdd"}, 5, 80);
    EXPECT_EQ(bindError(accepted), QString()) << "5.82 meets a minimum of 5.80";
}

TEST(LazyFunctionTableTest, NamesAreNeverLookedUpInTheCurrentFolder)
{
    testsupport::TempDir planted;
    // A copy of a library that does bind, so a failure below can only come from where the name is
    // looked up.
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(kLibrary), planted.file("planted.so")));
    // Declared after planted and so destroyed first: the process has left the folder before the
    // TempDir object goes.
    CurrentFolder cd(planted.path());

    LazyFunctionTable plantedTable("planted.so", {"LazyAdd"});
    EXPECT_TRUE(bindError(plantedTable).startsWith(QStringLiteral("planted.so:\n")))
        << "a library in the current folder is not found";

    // A relative name is a file of the program's own folder.
    const QString relative = QDir(GetModuleFileFolder()).relativeFilePath(QString::fromUtf8(kLibrary));
    ASSERT_FALSE(relative.startsWith(u'/'));
    // A named variable keeps the bytes alive until the bind below; a temporary would be gone once
    // the table was constructed.
    const QByteArray name = relative.toUtf8();
    LazyFunctionTable ownFolder(name.constData(), {"LazyAdd"});
    EXPECT_EQ(bindError(ownFolder), QString());
    // The planted copy would give 327762 if it were found, so 0 shows that this lookup skips the
    // current folder too.
    EXPECT_EQ(GetDllVersion(QStringLiteral("planted.so")), 0u);
}

TEST(LazyFunctionTableTest, DllVersions)
{
    struct Case {
        const char* why;
        QString path;
        std::uint32_t expected;
    };
    const QList<Case> cases = {
        {"DllGetVersion 5.82.3: major << 16 | minor", QString::fromUtf8(kLibrary), 5u * 65536 + 82},
        {"no DllGetVersion and no version resource", QString::fromUtf8(kPlainLibrary), 0},
        {"a missing file", QStringLiteral("/nonexistent/lib.so"), 0},
        {"an empty path", QString(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(GetDllVersion(c.path), c.expected);
        EXPECT_EQ(GetDllVersionCached(c.path), c.expected);
    }
    EXPECT_EQ(GetModuleFileVersion(nullptr), 0u) << "an ELF program has no version resource";

    CLibraryHandle handle;
    EXPECT_FALSE(handle.Free()) << "nothing held";
    EXPECT_TRUE(handle.Load(QString::fromUtf8(kLibrary)));
    EXPECT_TRUE(handle.Load(QString::fromUtf8(kPlainLibrary))) << "loading frees the one held";
    EXPECT_TRUE(handle.Free());
    EXPECT_FALSE(handle.Load(QStringLiteral("/nonexistent/lib.so")));
}

TEST(LazyFunctionTableTest, StringDescribedTableAsksBeforeGoingOnWithoutAFunction)
{
    testsupport::DialogAnswers answers;
    answers.answer(IDYES, {}, QStringLiteral("LazyMissing() unresolved!"));
    answers.answer(IDYES, {}, QStringLiteral("Attempt to call unresolved external!"));
    const QByteArray text = QByteArray("int (*LazyAdd)(int, int);int (*LazyMissing)(int);") + kLibrary;
    DllProxyRecord record(text.constData());

    auto add = DllProxy_Function<int (*)(int, int)>(record, 0);
    EXPECT_EQ(add(1, 2), 3);
    auto missing = DllProxy_Function<int (*)(int)>(record, 1);
    EXPECT_EQ(missing(7), 0) << "the stand-in returns 0 after Yes";
    // ASSERT, because the at() calls below need both entries.
    ASSERT_EQ(answers.seen().size(), 2);
    EXPECT_EQ(answers.seen().at(0).title, QStringLiteral("lazytest.so"));
    EXPECT_TRUE(answers.seen().at(0).text.startsWith(QString::fromUtf8(kLibrary) + QStringLiteral(":\nLazyMissing")));
    EXPECT_EQ(answers.seen().at(1).title, QStringLiteral("DLLPROXY"));
}

TEST(LazyFunctionTableDeathTest, AnswerOtherThanYesEndsTheProcessWithCode3)
{
    // The statement runs in a child process, so its exit does not end the test run. The empty
    // pattern accepts any error output; only the exit code counts.
    EXPECT_EXIT(
        {
            testsupport::DialogAnswers answers;
            answers.always(IDNO);
            DllProxyRecord record("int (*f)(void);/nonexistent/libnothing.so");
            DllProxy_Resolve(record);
        },
        ::testing::ExitedWithCode(3), "");
}

TEST(LazyFunctionTableTest, IconvTableConvertsThroughTheSystemConverter)
{
    CCharsetConverter converter;
    EXPECT_FALSE(converter.Open("utf-8", nullptr)) << "nothing is opened without both names";
    char* none = nullptr;
    std::size_t zero = 0;
    EXPECT_EQ(converter.Convert(&none, &zero, &none, &zero), static_cast<std::size_t>(-1)) << "not open";
    // The target encoding comes first and the source second, as in iconv_open.
    ASSERT_TRUE(converter.Open("utf-8", "ucs-4be"));
    QByteArray out;
    // The length is explicit because the data holds zero bytes. Big-endian 00 00 00 41 is "A" and
    // 00 01 F6 00 is U+1F600, which takes the four bytes F0 9F 98 80 in UTF-8.
    ASSERT_TRUE(converter.ConvertAll(QByteArray("\0\0\0A\0\x01\xF6\0", 8), out));
    EXPECT_EQ(out, QByteArray("A\xF0\x9F\x98\x80"));
    EXPECT_EQ(IconvFunctionTable().libraryName, nullptr);
    EXPECT_NE(IconvFunctionTable().module, nullptr);
}
