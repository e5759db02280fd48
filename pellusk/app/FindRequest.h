#pragma once
// What the Find command of the search dialog checks and works out before a search starts, with
// no widget: the refusals with their texts, the folder list as searched, the search root of a
// folder list, the name patterns, the search flags and the search key. The dialog asks the user
// its questions and clears its lists between these steps; everything it decides on comes from
// here.
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace pellusk {

/// Message texts of the Find command and of the result lists.
namespace texts {
inline const QString kEmptyFolderName = QStringLiteral("Empty Folder name.");                      // 1209
inline const QString kFolderMissing = QStringLiteral("Folder [%1] doesn't exist.");                // 1210
inline const QString kEmptyFileName = QStringLiteral("Empty File name.");                          // 1211
inline const QString kInvalidFileName = QStringLiteral("Invalid character in File name.");         // 1212
inline const QString kEmptyReplacement =
    QStringLiteral("Warning:\nThe value of \"Replace with:\" is empty.\nThat means any occurrence of %1 will be "
                   "removed.\n\nDo you want to continue?");
inline const QString kBooleanIntro = QStringLiteral(
    "The search string includes either \"&&\" (AND operator) and/or \"||\" (OR operator).\n");
inline const QString kBooleanNotUsable =
    QStringLiteral("However, those boolean operators can't be used with string replacement operation or regular "
                   "expression.\nTherefore they will be considered as normal characters to be searched.");
inline const QString kBooleanAsk = QStringLiteral(
    "Do you want to treat them as operators?\n\nIf you choose \"No\", they will be considered as normal characters "
    "to be searched.");
} // namespace texts

/// The controls' values at Find.
struct FindInput {
    QString folderText;
    QString fileSpec;
    QString searchText;
    QString replaceText;
    bool replace = false;
    bool skipBinaryFiles = true;
    bool matchWholeWords = false;
    bool matchCase = false;
    bool regularExpression = false;
};

/// Folder list as Find uses it: trimmed, one trailing separator or "|" removed ("/" stays "/").
QString NormalizedFolderList(const QString& folderText);

/// The refusal of the folder text ("" when it is accepted): empty, or a single folder that does
/// not exist as a folder. A list ("|") is not checked here: its missing folders are reported by
/// the search.
QString CheckFolderText(const QString& folderText);
/// The refusal of the file name text ("" when accepted): empty, or holding a character that no
/// pattern can hold ("\", "/", ":", "\"", "<", ">", "|"). "*" and "?" are wildcards.
QString CheckFileSpec(const QString& fileSpec);
/// The name patterns: the whole trimmed text when it holds neither "," nor ";", else the
/// non-empty pieces between any of ",", ";" and blank.
QStringList SplitFileSpecs(const QString& fileSpec);
/// nSearchFlags: with skipBinaryFiles 2 for whole words, +1 match case, +4 regular expression;
/// without it exactly 1 (a search of binary files is case-sensitive and plain).
int SearchFlagsFor(const FindInput& input);
/// strSearchKey: the search text, lower-cased (A..Z) unless flags has match case.
QString SearchKeyFor(const QString& searchText, int flags);
/// The message of a regular expression that does not compile; "" when it compiles (or when
/// flags has no regular-expression bit or the key is empty).
QString CheckRegularExpression(const QString& key, int flags);

/// The first refusal of the Find command for input, in the command's order (folder, file name,
/// regular expression); "" when the search may start. Questions are not refusals.
QString FindRefusal(const FindInput& input);

/// The common parent of a folder list separated by "|": the longest path of whole components
/// that holds every listed folder (compared as the file system does, with case); "/" when they
/// share nothing else. A single folder is its own parent.
QString GetCommonParentFolder(const QString& folderList);

/// What Find asks about "&&" and "||" in the search text.
enum class BooleanPrompt {
    None,      ///< no operator after the first character, or no key: nothing is asked
    Inform,    ///< replace mode or a regular expression: told they are plain characters
    Ask,       ///< asked whether they are operators
};
BooleanPrompt BooleanPromptFor(const FindInput& input, const QString& key);

} // namespace pellusk
