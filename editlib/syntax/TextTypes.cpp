/*
 * Finds the row of a fixed type table for a file extension and supplies the wildcard matching this
 * needs. A lookup lowers the extension, then tries the comma-separated pattern list of each row in
 * order; when no row matches, it reads the text values of a key under HKCU, whose names are
 * compared with the row names. A list item is checked for form first and only then given to a
 * matcher that recurses over pattern and name with cached answers. Results point into the constant
 * table, so callers never free them and may compare them by address.
 */
#include "editlib/syntax/TextTypes.h"

#include "editlib/syntax/LineParsers.h"

#include "Common/registry/AppProfile.h"
#include "Common/registry/RegistryHelpers.h"
#include "platform/Registry.h"

#include <QtCore/QStringView>

#include <cwctype>
#include <vector>

namespace {

// The AutoLISP and SIOD block comments: semicolon and vertical bar.
constexpr const char16_t* kLispOpen = u";|";
constexpr const char16_t* kLispClose = u"|;";

// The first field equals the row's index, and row order is also precedence: the search stops at
// the first row whose list matches. The array has a fixed size, so a row left out would still
// compile and leave a zeroed row at the end, with null texts and a null parser. A new row needs
// kTextTypeCount raised as well.
const STextTypeInfo kTextTypes[kTextTypeCount] = {
    {0, u"Plain", u"txt,doc,diz", ParsePlainLine, 0x10, u"", u"", u"", -1},
    {1, u"ASP", u"asp", ParseASPLine, 0x30, u"", u"", u"'", -1},
    {2, u"Basic", u"bas,vb,vbs,frm,dsm,cls,ctl,pag,dsr", ParseBasicLine, 0x10, u"", u"", u"'", -1},
    {3, u"Batch", u"bat,btm,cmd", ParseBatchLine, 0x11, u"", u"", u"rem ", -1},
    {4, u"C", u"c,cc,cpp,cxx,h,hpp,hxx,hm,inl,rh,tlh,tli,xs,idl", ParseCLine, 0x30, u"/*", u"*/", u"//", -1},
    {5, u"C#", u"cs", ParseCSharpLine, 0x30, u"/*", u"*/", u"//", -1},
    {6, u"CSS", u"css", ParseCSSLine, 0x30, u"/*", u"*/", u"", -1},
    {7, u"DCL", u"dcl,dcc", ParseDCLLine, 0x50, u"/*", u"*/", u"//", -1},
    {8, u"Fortran", u"f,f90,f9p,fpp,for,f77", ParseFortranLine, 0x11, u"", u"", u"!", -1},
    {9, u"HTML", u"html,htm,shtml,ihtml,ssi,stm,stml,jsp", ParseHTMLLine, 0x30, u"<!--", u"-->", u"", -1},
    {10, u"INI", u"ini,reg,vbp,ips,ipr,inf,iss,sms,mk,mak,mc,fgl", ParseINILine, 0x150, u"", u"", u";", -1},
    {11, u"InnoSetup", u"isl", ParseInnoSetupLine, 0x30, u"{", u"}", u";", -1},
    {12, u"InstallShield", u"rul", ParseInstallShieldLine, 0x30, u"/*", u"*/", u"//", -1},
    {13, u"Java", u"java,jav,js", ParseJavaLine, 0x30, u"/*", u"*/", u"//", -1},
    {14, u"AutoLISP", u"lsp,dsl", ParseAutoLISPLine, 0x30, kLispOpen, kLispClose, u";", -1},
    {15, u"NSIS", u"nsi,nsh", ParseNSISLine, 0x30, u"/*", u"*/", u";", -1},
    {16, u"Pascal", u"pas", ParsePascalLine, 0x30, u"{", u"}", u"", -1},
    {17, u"Perl", u"rgs,pl,pm,plx", ParsePerlLine, 0x110, u"", u"", u"#", -1},
    {18, u"PHP", u"php,php3,php4,php5,phtml", ParsePHPLine, 0x50, u"/*", u"*/", u"//", -1},
    {19, u"Python", u"py", ParsePythonLine, 0x50, u"/*", u"*/", u"//", -1},
    {20, u"REXX", u"rex,rexx", ParseREXXLine, 0x10, u"/*", u"*/", u"//", -1},
    {21, u"RC", u"rc,dlg,r16,r32,rc2", ParseRCLine, 0x10, u"/*", u"*/", u"//", -1},
    {22, u"Ruby", u"rb,rbw,rake,gemspec", ParseRubyLine, 0x110, u"", u"", u"#", -1},
    {23, u"Sgml", u"sgml", ParseSgmlLine, 0x30, u"<!--", u"-->", u"", -1},
    {24, u"Shell", u"sh,conf", ParseShellLine, 0x111, u"", u"", u"#", -1},
    {25, u"SIOD", u"scm", ParseSIODLine, 0x50, kLispOpen, kLispClose, u";", -1},
    {26, u"SQL", u"sql", ParseSQLLine, 0x10, u"/*", u"*/", u"//", -1},
    {27, u"TCL", u"tcl", ParseTCLLine, 0x150, u"", u"", u"#", -1},
    {28, u"TEX", u"tex,sty,clo,ltx,fd,dtx", ParseTEXLine, 0x10, u"", u"", u"%", -1},
    {29, u"XML",
     u"xml,xsl,dtd,wxs,wsi,wsl,wxi,wxl,vcproj,vcxproj,sln,csproj,vbproj,vdproj,wixproj,manifest,smi,resx,config",
     ParseXMLLine, 0x30, u"<!--", u"-->", u"", -1},
};

char16_t lower(char16_t c)
{
    return char16_t(std::towlower(wint_t(c)));
}

/// Skips one class item character at k (with its escaping "`"); false when the pattern ends.
bool skipClassChar(QStringView pattern, qsizetype& k)
{
    if (k < pattern.size() && pattern[k] == u'`')
        ++k;
    // Also catches a "`" that ends the pattern: the step above has then moved k to the end.
    if (k >= pattern.size())
        return false;
    ++k;
    return true;
}

/// Matches name[ni..] against pattern[pi..]; memo caches the answers (0 unknown, 1 no, 2 yes)
/// so that runs of "*" cost no more than the table's size.
class Matcher {
public:
    // One cell for each pair of positions, both end positions included: pattern "c*" and name
    // "cpp" give 3 * 4 = 12 cells. The views do not own their text, so both strings must outlive
    // the matcher.
    Matcher(QStringView pattern, QStringView name)
        : m_pattern(pattern), m_name(name), m_memo(std::size_t((pattern.size() + 1) * (name.size() + 1)), 0)
    {
    }

    bool match(qsizetype pi, qsizetype ni)
    {
        // The reference survives the recursion because m_memo is never resized after construction.
        // Every recursive call has a larger pi, so a cell is never asked for while it is still
        // being computed.
        char& memo = m_memo[std::size_t(pi * (m_name.size() + 1) + ni)];
        if (memo == 0)
            memo = compute(pi, ni) ? 2 : 1;
        return memo == 2;
    }

private:
    bool compute(qsizetype pi, qsizetype ni)
    {
        if (pi >= m_pattern.size())
            return ni >= m_name.size();
        const char16_t p = m_pattern[pi].unicode();
        const bool atEnd = ni >= m_name.size();
        switch (p) {
        case u'?':
            return !atEnd && match(pi + 1, ni + 1);
        case u'*':
            // Tries the longest run first, down to the empty one at end == ni. With "*p" and "cpp"
            // the run "cpp" fails, then "cp" leaves "p" and matches.
            for (qsizetype end = m_name.size(); end >= ni; --end) {
                if (match(pi + 1, end))
                    return true;
            }
            return false;
        case 0x1A: {
            qsizetype longest = ni;
            while (longest < m_name.size() && m_name[longest] != u'.')
                ++longest;
            for (qsizetype end = longest; end >= ni; --end) {
                if (match(pi + 1, end))
                    return true;
            }
            return false;
        }
        case u'[':
            return !atEnd && matchClass(pi, ni);
        case u'!':
            // Negates the whole rest of the pattern against the whole rest of the name: "!txt"
            // matches "cpp" and fails on "txt". A final "!" never matches.
            return pi + 1 < m_pattern.size() && !match(pi + 1, ni);
        case u'`':
            if (pi + 1 >= m_pattern.size() || atEnd)
                return false;
            return lower(m_pattern[pi + 1].unicode()) == lower(m_name[ni].unicode()) && match(pi + 2, ni + 1);
        default:
            return !atEnd && lower(p) == lower(m_name[ni].unicode()) && match(pi + 1, ni + 1);
        }
    }

    // Consumes one character of the name; compute has checked that there is one. The scan goes on
    // to "]" even after a hit, because the rest of the pattern starts behind that bracket. An
    // empty class "[]" matches nothing, and "[!]" any one character.
    bool matchClass(qsizetype pi, qsizetype ni)
    {
        const char16_t c = lower(m_name[ni].unicode());
        qsizetype k = pi + 1;
        const bool negated = k < m_pattern.size() && m_pattern[k] == u'!';
        if (negated)
            ++k;
        bool inClass = false;
        while (k < m_pattern.size() && m_pattern[k] != u']') {
            if (m_pattern[k] == u'`')
                ++k;
            if (k >= m_pattern.size())
                return false;
            const char16_t first = lower(m_pattern[k].unicode());
            ++k;
            char16_t last = first;
            // A "-" makes a range only when something other than "]" follows it, so "[a-]" holds
            // the two characters "a" and "-".
            if (k + 1 < m_pattern.size() && m_pattern[k] == u'-' && m_pattern[k + 1] != u']') {
                ++k;
                if (m_pattern[k] == u'`')
                    ++k;
                if (k >= m_pattern.size())
                    return false;
                last = lower(m_pattern[k].unicode());
                ++k;
            }
            if (c >= first && c <= last)
                inClass = true;
        }
        if (k >= m_pattern.size())
            return false;  // not closed
        // With "[!a-c]" and "b" both flags are true and the match fails; with "x" only negated is
        // true and matching goes on.
        return inClass != negated && match(k + 1, ni + 1);
    }

    QStringView m_pattern;
    QStringView m_name;
    std::vector<char> m_memo;
};

bool isListSeparator(QChar c)
{
    return c == u':' || c == u';' || c == u',' || c == u' ' || c == u'.';
}

} // namespace

const STextTypeInfo* TextTypeTable()
{
    return kTextTypes;
}

QString UserExtensionsKeyPath()
{
    return ProfileSectionPath(QStringLiteral("Extensions"));
}

bool IsValidWildcardPattern(const QString& pattern)
{
    const QStringView p(pattern);
    qsizetype k = 0;
    while (k < p.size()) {
        const char16_t c = p[k].unicode();
        if (c == u'!' || c == u'`') {
            if (k + 1 >= p.size())
                return false;
            k += 2;
        } else if (c == u'[') {
            ++k;
            if (k < p.size() && p[k] == u'!')
                ++k;
            while (k < p.size() && p[k] != u']') {
                if (!skipClassChar(p, k))
                    return false;
                // The same range rule as in matchClass; a change to one needs the same change in
                // the other.
                if (k + 1 < p.size() && p[k] == u'-' && p[k + 1] != u']') {
                    ++k;
                    if (!skipClassChar(p, k))
                        return false;
                }
            }
            if (k >= p.size())
                return false;
            ++k;
        } else {
            ++k;
        }
    }
    return true;
}

bool WildcardMatch(const QString& pattern, const QString& name)
{
    // Tests for null, not for empty: an empty but non-null name is matched and fits "*", for
    // example.
    if (pattern.isNull() || name.isNull())
        return false;
    return Matcher(pattern, name).match(0, 0);
}

bool MatchesExtensionList(const QString& list, const QString& extension)
{
    // The split comes before any pattern parsing, so a comma always separates items, even inside a
    // class or after "`".
    for (const QStringView item : QStringView(list).split(u',')) {
        if (item.isEmpty())
            continue;
        const QString pattern = item.toString();
        if (IsValidWildcardPattern(pattern) && WildcardMatch(pattern, extension))
            return true;
    }
    return false;
}

const STextTypeInfo* FindTextTypeByExtension(const QString& extension)
{
    if (extension.isEmpty())
        return nullptr;
    const QString ext = extension.toLower();
    // A built-in list wins over the user's lists, so a registry value cannot move "cpp", which row
    // 4 holds, to another type.
    for (const STextTypeInfo& row : kTextTypes) {
        if (MatchesExtensionList(QString::fromUtf16(row.extensions), ext))
            return &row;
    }

    using plat::RegRoot;
    const QString key = UserExtensionsKeyPath();
    if (!plat::Registry::keyExists(RegRoot::CurrentUser, key))
        return nullptr;
    // An overlong value name is skipped, while overlong data is cut: only its first 512 units are
    // searched.
    constexpr qsizetype kMaxName = 1024;
    constexpr qsizetype kMaxDataChars = 1024 / 2;  // 1024 bytes of UTF-16 text
    for (const QString& valueName : plat::Registry::enumValues(RegRoot::CurrentUser, key)) {
        if (valueName.size() > kMaxName)
            continue;
        plat::RegValue value;
        if (plat::Registry::queryValue(RegRoot::CurrentUser, key, valueName, value) != plat::RegOk)
            continue;
        // Only text values hold lists; a value of another type is skipped.
        if (value.type != plat::RegType::String && value.type != plat::RegType::ExpandString)
            continue;
        const QString data = value.text.left(kMaxDataChars).toLower();
        if (data.isEmpty())
            continue;
        // The extension against each token in turn; separators are any of ":;, ." and runs of
        // them make no empty token.
        qsizetype k = 0;
        bool found = false;
        while (k < data.size() && !found) {
            while (k < data.size() && isListSeparator(data[k]))
                ++k;
            const qsizetype tokenStart = k;
            while (k < data.size() && !isListSeparator(data[k]))
                ++k;
            // User tokens are compared as plain text, not as patterns: ".foo;c*" gives the tokens
            // "foo" and "c*", and the second fits only an extension spelt "c*". After trailing
            // separators k equals tokenStart, and the length test keeps found false.
            found = k > tokenStart && QStringView(data).mid(tokenStart, k - tokenStart) == ext;
        }
        if (!found)
            continue;
        // A value that holds the extension but is named after no row does not end the search; the
        // next value is tried.
        const QString typeName = valueName.toLower();
        for (const STextTypeInfo& row : kTextTypes) {
            if (QString::fromUtf16(row.name).toLower() == typeName)
                return &row;
        }
    }
    return nullptr;
}
