/*
 * Checks and converts search input as plain functions that keep no state between calls. A refusal
 * is returned as its message and an empty text means accepted, which lets FindRefusal run the
 * checks in turn and stop at the first message. Flags come first, then the key made with them,
 * then the expression check, which needs both.
 */
#include "pellusk/app/FindRequest.h"

#include "pellusk/core/match/ContentMatch.h"
#include "pellusk/core/regex/AsciiCase.h"
#include "pellusk/core/regex/RegExp.h"

#include "Common/files/FileHelpers.h"

namespace pellusk {

QString NormalizedFolderList(const QString& folderText)
{
    QString list = folderText.trimmed();
    // The size test keeps a lone "/". One character at most is removed, so /src/ becomes /src and
    // /src// becomes /src/.
    if (list.size() > 1 && (list.endsWith(u'/') || list.endsWith(u'|')))
        list.chop(1);
    return list;
}

QString CheckFolderText(const QString& folderText)
{
    const QString list = folderText.trimmed();
    if (list.isEmpty())
        return texts::kEmptyFolderName;
    if (!list.contains(u'|') && !IsDirectory(list))
        return texts::kFolderMissing.arg(list);
    return {};
}

QString CheckFileSpec(const QString& fileSpec)
{
    const QString names = fileSpec.trimmed();
    if (names.isEmpty())
        return texts::kEmptyFileName;
    static const QString refused = QStringLiteral("\\/:\"<>|");
    for (QChar c : names) {
        if (refused.contains(c))
            return texts::kInvalidFileName;
    }
    return {};
}

QStringList SplitFileSpecs(const QString& fileSpec)
{
    const QString names = fileSpec.trimmed();
    // A blank separates names only when a comma or semicolon is present: "my file.txt" is one
    // pattern, but "my file.txt,*.h" gives my, file.txt and *.h.
    if (!names.contains(u',') && !names.contains(u';'))
        return names.isEmpty() ? QStringList() : QStringList{names};
    QStringList patterns;
    QString piece;
    // The added blank closes the last piece, which would otherwise never be appended.
    for (QChar c : names + u' ') {
        if (c == u',' || c == u';' || c == u' ') {
            if (!piece.isEmpty())
                patterns << piece;
            piece.clear();
        } else {
            piece += c;
        }
    }
    return patterns;
}

int SearchFlagsFor(const FindInput& input)
{
    // With binary files included, the three boxes are ignored whatever they hold.
    if (!input.skipBinaryFiles)
        return kSearchMatchCase;
    return (input.matchWholeWords ? kSearchWholeWord : 0) | (input.matchCase ? kSearchMatchCase : 0) |
           (input.regularExpression ? kSearchRegex : 0);
}

QString SearchKeyFor(const QString& searchText, int flags)
{
    return (flags & kSearchMatchCase) ? searchText : LowerAscii(searchText);
}

QString CheckRegularExpression(const QString& key, int flags)
{
    if (!(flags & kSearchRegex) || key.isEmpty())
        return {};
    // Compiled only to learn the error; the program is dropped on return.
    RegExpProgram program;
    const int error = RegExpParse(program, key, true);
    return error == kRegExpOk ? QString() : RegExpErrorMessage(error);
}

QString FindRefusal(const FindInput& input)
{
    QString refusal = CheckFolderText(input.folderText);
    if (refusal.isEmpty())
        refusal = CheckFileSpec(input.fileSpec);
    if (refusal.isEmpty()) {
        const int flags = SearchFlagsFor(input);
        refusal = CheckRegularExpression(SearchKeyFor(input.searchText, flags), flags);
    }
    return refusal;
}

namespace {

// Empty parts are skipped, so doubled or trailing slashes make no difference in the comparison.
QStringList Components(const QString& path)
{
    return path.split(u'/', Qt::SkipEmptyParts);
}

} // namespace

QString GetCommonParentFolder(const QString& folderList)
{
    QStringList folders;
    for (const QString& piece : folderList.split(u'|')) {
        const QString folder = piece.trimmed();
        if (!folder.isEmpty())
            folders << folder;
    }
    if (folders.isEmpty())
        return {};
    QStringList common = Components(folders.front());
    // The common part can only shrink. Whole components are compared, so /srv/app and /srv/apple
    // share /srv and not /srv/app.
    for (qsizetype i = 1; i < folders.size(); ++i) {
        const QStringList parts = Components(folders[i]);
        qsizetype n = 0;
        while (n < common.size() && n < parts.size() && common[n] == parts[n])
            ++n;
        common = common.mid(0, n);
    }
    // With nothing in common the join is empty and the result is "/".
    return u'/' + common.join(u'/');
}

BooleanPrompt BooleanPromptFor(const FindInput& input, const QString& key)
{
    // The search starts at index 1, so "&&a" has no operator while "a&&b" has one.
    if (key.isEmpty() || (input.searchText.indexOf(u"&&", 1) < 0 && input.searchText.indexOf(u"||", 1) < 0))
        return BooleanPrompt::None;
    // The flags are asked rather than the box, because a search that includes binary files ignores
    // the box; such a search still gets Ask.
    if (input.replace || (SearchFlagsFor(input) & kSearchRegex))
        return BooleanPrompt::Inform;
    return BooleanPrompt::Ask;
}

} // namespace pellusk
