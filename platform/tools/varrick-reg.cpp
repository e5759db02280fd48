// varrick-reg: the suite's registry from the command line, for install scripts and debugging.
// Arguments only; exit code 0 on success, 1 when the registry call fails, 2 on bad usage.
#include "platform/PathEncoding.h"
#include "platform/Registry.h"
#include "platform/RegistryFile.h"

#include <QtCore/QFileInfo>
#include <cstdio>
#include <optional>

using namespace plat;

namespace {

const char kUsage[] =
    "usage:\n"
    "  varrick-reg app-path <Program> <absolute path>\n"
    "  varrick-reg get <root> <key> <name>\n"
    "  varrick-reg set <root> <key> <name> <type> <value>...\n"
    "  varrick-reg delete-value <root> <key> <name>\n"
    "  varrick-reg delete-tree <root> <key>\n"
    "  varrick-reg list <root> [<key>]\n"
    "roots: HKCU, HKLM, HKCR (or HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT)\n"
    "keys use \\ between names; the name \"\" is the key's default value\n"
    "types: sz, expand, dword, qword (decimal or 0x...), hex (01,02,ff), multi (a value per string)\n"
    "get prints the value itself: texts whole (NULs too), numbers in decimal, binary as hex,\n"
    "  a multi-string one string a line; list prints keys and values as the hive file has them\n";

// Returns 2, so main can return the call itself on each bad-usage path.
int usage(const char* why)
{
    std::fprintf(stderr, "varrick-reg: %s\n%s", why, kUsage);
    return 2;
}

// Writes the line whole: a value may hold NULs, which a C string would end at.
void print(const QString& line)
{
    // The byte count comes from the converted text, so bytes after a NUL still reach the output.
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

// Turns a registry result into the exit code: RegOk gives 0, anything else prints the reason and
// the raw number on standard error and gives 1.
int check(long rc, const QString& what)
{
    if (rc == RegOk)
        return 0;
    const char* why = rc == RegNotFound          ? "not found"
                      : rc == RegAccessDenied     ? "access denied"
                      : rc == RegInvalidParameter ? "invalid key name or value"
                      : rc == RegKeyHasChildren   ? "the key has sub-keys"
                                                  : "failed";
    std::fprintf(stderr, "varrick-reg: %s: %s (error %ld)\n", what.toLocal8Bit().constData(), why, rc);
    return 1;
}

// Upper-casing first makes "hkcu" and "HKCU" the same root; any other name gives nullopt, which
// main reports as bad usage.
std::optional<RegRoot> rootOf(const QString& name)
{
    const QString n = name.toUpper();
    if (n == u"HKCU" || n == u"HKEY_CURRENT_USER")
        return RegRoot::CurrentUser;
    if (n == u"HKLM" || n == u"HKEY_LOCAL_MACHINE")
        return RegRoot::LocalMachine;
    if (n == u"HKCR" || n == u"HKEY_CLASSES_ROOT")
        return RegRoot::ClassesRoot;
    return std::nullopt;
}

// Builds the value for "set". An unknown type and a value that does not parse both give nullopt,
// so main has one message for the two.
std::optional<RegValue> valueOf(const QString& type, const QStringList& args)
{
    // Tested before the argument count, because a multi-string takes any number of strings, even
    // none.
    if (type == u"multi")
        return RegValue::fromMultiString(args);
    if (args.size() != 1)
        return std::nullopt;
    // Stays false when no type below matches, which is how an unknown type is refused.
    bool ok = false;
    RegValue v;
    if (type == u"sz" || type == u"expand")
        return RegValue::fromString(args[0], type == u"sz" ? RegType::String : RegType::ExpandString);
    // Base 0 lets the prefix choose: "16" and "0x10" both give 16, while a leading zero means
    // octal, so "010" gives 8. A number over 4294967295 leaves ok false.
    if (type == u"dword")
        v = RegValue::fromDWord(args[0].toUInt(&ok, 0));
    else if (type == u"qword")
        v = RegValue::fromQWord(args[0].toULongLong(&ok, 0));
    else if (type == u"hex")
        ok = reg::parseValue(QStringLiteral("hex:") + args[0], v);
    return ok ? std::optional(v) : std::nullopt;
}

QString plainText(const RegValue& v)
{
    switch (v.type) {
    case RegType::String:
    case RegType::ExpandString:
        return v.text;
    case RegType::DWord:
    case RegType::QWord:
        return QString::number(v.number);
    case RegType::Binary:
        // Bytes 1, 2 and 255 print as "01,02,ff", the form that "set" takes for type hex.
        return QString::fromLatin1(v.bytes.toHex(','));
    case RegType::MultiString:
        return v.strings.join(u'\n');
    case RegType::None:
        break;
    }
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << plat::decodePath(argv[i]);
    if (args.isEmpty())
        return usage("no command");
    const QString command = args.takeFirst();

    // Handled before the root is parsed, since this command takes no root and writes under HKLM.
    if (command == u"app-path") {
        // A backslash separates key names, so one in the program name would create deeper keys.
        if (args.size() != 2 || args[0].isEmpty() || args[0].contains(u'\\'))
            return usage("app-path needs a program name and its path");
        if (!args[1].startsWith(u'/'))
            return usage("the program's path must be absolute");
        const QString key = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\") + args[0] +
                            QStringLiteral(".exe");
        // For "/opt/foo/bin/foo" this is "/opt/foo/bin"; it needs no existing file.
        const QString folder = QFileInfo(args[1]).absolutePath();
        // The second value is written only if the first check gave 0. The || yields 0 or 1, which
        // are the exit codes wanted.
        return check(Registry::setValue(RegRoot::LocalMachine, key, QString(), RegValue::fromString(args[1])), key) ||
               check(Registry::setValue(RegRoot::LocalMachine, key, QStringLiteral("Path"), RegValue::fromString(folder)),
                     key);
    }

    if (args.isEmpty())
        return usage("no root given");
    const std::optional<RegRoot> root = rootOf(args.takeFirst());
    if (!root)
        return usage("unknown root");
    // Empty when no key follows the root, as in "list HKCU"; the other commands require a key
    // through their argument counts.
    const QString key = args.value(0);

    if (command == u"get" && args.size() == 2) {
        RegValue v;
        if (const int rc = check(Registry::queryValue(*root, key, args[1], v), key + u' ' + args[1]))
            return rc;
        print(plainText(v));
        return 0;
    }
    // Three arguments are enough because "multi" may have no strings; for other types valueOf
    // refuses the missing value.
    if (command == u"set" && args.size() >= 3) {
        const std::optional<RegValue> v = valueOf(args[2], args.mid(3));
        if (!v)
            return usage("unknown type or bad value");
        return check(Registry::setValue(*root, key, args[1], *v), key + u' ' + args[1]);
    }
    if (command == u"delete-value" && args.size() == 2)
        return check(Registry::deleteValue(*root, key, args[1]), key + u' ' + args[1]);
    if (command == u"delete-tree" && args.size() == 1)
        return check(Registry::deleteTree(*root, key), key);
    if (command == u"list" && args.size() <= 1) {
        // The enumerations below return plain lists without a result code, so a missing key is
        // reported here instead of printing nothing.
        if (!Registry::keyExists(*root, key))
            return check(RegNotFound, key);
        // The trailing backslash tells sub-keys from the value lines that follow.
        for (const QString& sub : Registry::enumKeys(*root, key))
            print(reg::formatKeyName(sub) + u'\\');
        for (const QString& name : Registry::enumValues(*root, key)) {
            RegValue v;
            Registry::queryValue(*root, key, name, v);
            print(reg::formatValueLine(name, v));
        }
        return 0;
    }
    // Each command tests its argument count along with its name, so a known command with a wrong
    // count ends here too.
    return usage("unknown command or wrong number of arguments");
}
