#pragma once
// The five rules of the multiple rename, each a pure function of an item's name, the rule's
// settings and the item's index in the run. The preview and the run call the same functions,
// so what the preview shows is what the run does.
//
// A rule gives a new name, or a failure with two texts: the preview's ("ERROR!!! ...") and
// the run's report line that follows the item's name (": ... not found\n"). An empty new name
// is a failure of every rule.
#include <QtCore/QString>

/// One item to rename: its name (no folder) and whether it is a file; a folder's name has no
/// extension for the rules that keep extensions apart.
struct RenameItem {
    QString name;
    bool isFile = true;
};

struct RuleResult {
    QString newName;        ///< valid when ok
    QString previewError;   ///< "ERROR!!! ..." when not ok
    QString reportText;     ///< the report line after the item's name, when not ok
    /// A target that exists (the item itself included) is never asked about nor replaced: the
    /// run reports "<new path> already exists. Cannot be renamed." and keeps the item.
    bool neverReplace = false;
    bool ok() const { return previewError.isEmpty(); }

    static RuleResult Name(const QString& name) { return {name, {}, {}, false}; }
    static RuleResult Failure(const QString& preview, const QString& report) { return {{}, preview, report, false}; }
};

/// Splits at the last "." into base and extension (the extension keeps its dot); a name
/// without "." is all base.
void SplitRenameName(const QString& name, QString& base, QString& extension);

// ---- Page 1: prefix or suffix -----------------------------------------------------------
struct PrefixSuffixRule {
    int choice = 0;   ///< 0 prefix, 1 suffix
    QString text;     ///< used as given (the sheet trims on apply)
};
/// prefix + base + extension or base + suffix + extension; a folder's name is all base.
RuleResult ApplyPrefixSuffix(const PrefixSuffixRule& rule, const RenameItem& item);

// ---- Page 2: numbered name or new extension ---------------------------------------------
struct NewNameExtRule {
    int choice = 0;      ///< 0 prefix + number, 1 new extension
    QString prefix;
    QString extension;   ///< without its dot
    QString startText = QStringLiteral("001");
};
/// The number's start value: the decimal value of the start text's leading digits (0 when none).
long long RenameStartValue(const QString& startText);
/// The start value and the item count together exceed what the start text's width holds (at
/// least three digits): the largest number allowed is 10^max(3, width) - 1.
bool RenameStartTooLarge(const QString& startText, int itemCount);
/// Variant 0: prefix + (start + index) with at least the start text's width in digits (an
/// empty start text prints the value 0 as nothing) + extension. Variant 1: base + "." +
/// extension, never replacing what exists there. Both split every name, folders included.
RuleResult ApplyNewNameExt(const NewNameExtRule& rule, const RenameItem& item, int index);

// ---- Page 3: change using a delimiter ---------------------------------------------------
struct DelimiterRule {
    int choice = 0;      ///< 0 front part, 1 ending part
    QString delimiter;   ///< its first character is used; empty is an error
    int count = 1;       ///< N
    QString newWord;
    /// The failure texts name the delimiter ("1 out of 2 delimiter(s) '_' found."); the FTP
    /// compare program's pages leave it out ("1 out of 2 delimiter(s) found.").
    bool namesDelimiter = true;
};
/// "st", "nd", "rd" or "th" for the count label.
QString OrdinalEnding(int count);
/// Variant 0: new word + the text behind the N-th delimiter from the end (extension
/// included in the search). Variant 1: the text before the N-th delimiter of the base (a
/// file's extension is not searched) + new word + extension.
RuleResult ApplyDelimiter(const DelimiterRule& rule, const RenameItem& item);

// ---- Page 4: change a specific word -----------------------------------------------------
struct SpecificWordRule {
    int choice = 0;   ///< 0 first occurrence, 1 last occurrence, 2 every occurrence
    QString oldText;  ///< of the current choice
    QString newText;
};
/// Searches the base only; choices 0 and 1 ignore case, choice 2 regards it.
RuleResult ApplySpecificWord(const SpecificWordRule& rule, const RenameItem& item);

// ---- Page 5: change a pattern -----------------------------------------------------------
struct PatternRule {
    int choice = 0;    ///< 0 move to the front, 1 move to the end, 2 replace in place
    QString existing;  ///< at most one "*"
    QString newPattern;
    /// An existing pattern of "*" alone cannot be used (the FTP compare program's page; the
    /// folder compare's takes it as the whole name).
    bool refusesLoneStar = false;
};
/// The preview's single error line when the existing pattern cannot be used (empty, "*" alone
/// where the rule refuses it, or more than one "*"), else empty.
QString PatternPreviewError(const PatternRule& rule);
/// The apply's refusal for the same cases, else empty.
QString PatternApplyRefusal(const PatternRule& rule);
/// The new pattern as typed, cleaned: every "*" when the existing pattern has none (warnStar
/// set), and the characters a file name cannot hold except "*" (warnChars set).
QString CleanNewPattern(const QString& existing, const QString& typed, bool* warnStar, bool* warnChars);
RuleResult ApplyPattern(const PatternRule& rule, const RenameItem& item);

// ---- The rule of one page ---------------------------------------------------------------
/// The settings of all five pages and which page's rule applies (1 to 5).
struct RenameRuleSet {
    int page = 1;
    PrefixSuffixRule prefixSuffix;
    NewNameExtRule newNameExt;
    DelimiterRule delimiter;
    SpecificWordRule specificWord;
    PatternRule pattern;

    /// The rule of the page for the item at index (counted from 0 in the run's order).
    RuleResult Apply(const RenameItem& item, int index) const;
};
