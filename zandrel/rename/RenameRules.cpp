/*
 * Turns one item's name into a new name or a failure, working on strings alone and without looking
 * at the disk. RenameRuleSet::Apply picks the rule by page; the rule checks its settings, cuts up
 * the name, joins the pieces, and hands the joined name to Finish, which has the last word on
 * whether it is usable. Unusable settings or text that is not found return a failure before Finish
 * is reached. Two items getting the same new name is not noticed here, since a rule sees one item
 * at a time; PlanRun settles that from the results.
 */
#include "zandrel/rename/RenameRules.h"

#include <QtCore/QStringList>

namespace {

/// The common end of every rule: pages 2 to 5 drop leading white space, and a result that
/// cannot name an item in its folder (empty, "." or "..", or holding "/") is a failure, so that
/// no rule ever renames an item onto its folder or into another one.
RuleResult Finish(QString name, bool dropLeadingSpace)
{
    // The spaces go before the tests below, so a name of blanks only becomes empty and fails, and
    // " .." is caught as "..".
    if (dropLeadingSpace) {
        qsizetype i = 0;
        while (i < name.size() && name.at(i).isSpace())
            ++i;
        name.remove(0, i);
    }
    // RuleResult::ok() looks only at whether previewError is empty, so a failure must carry a
    // non-empty preview text.
    if (name.isEmpty())
        return RuleResult::Failure(QStringLiteral("ERROR!!! The new name is empty."),
                                   QStringLiteral(": the new name is empty\n"));
    if (name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
        || name.contains(QChar(0)))
        return RuleResult::Failure(QStringLiteral("ERROR!!! \"%1\" cannot be a file name.").arg(name),
                                   QStringLiteral(": \"%1\" cannot be a file name\n").arg(name));
    return RuleResult::Name(name);
}

/// A file's name split into base and extension; a folder's name is all base.
void SplitItem(const RenameItem& item, QString& base, QString& extension)
{
    if (item.isFile) {
        SplitRenameName(item.name, base, extension);
    } else {
        base = item.name;
        extension.clear();
    }
}

QString DelimiterFailure(const char* lead, int found, int count, QChar d, bool namesDelimiter)
{
    if (!namesDelimiter)
        return QString::fromLatin1(lead) + QStringLiteral("%1 out of %2 delimiter(s) found.").arg(found).arg(count);
    return QString::fromLatin1(lead) + QStringLiteral("%1 out of %2 delimiter(s) '%3' found.").arg(found).arg(count).arg(d);
}

}   // namespace

void SplitRenameName(const QString& name, QString& base, QString& extension)
{
    // "a.tar.gz" gives "a.tar" and ".gz"; ".profile" gives an empty base and ".profile". Joining
    // base and extension gives the name back in each case. The outputs must not be the same string
    // as name, which is still read after base is assigned.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        base = name;
        extension.clear();
    } else {
        base = name.left(dot);
        extension = name.mid(dot);
    }
}

RuleResult ApplyPrefixSuffix(const PrefixSuffixRule& rule, const RenameItem& item)
{
    QString base, extension;
    SplitItem(item, base, extension);
    if (rule.choice == 0)
        return Finish(rule.text + base + extension, false);
    // With the text "_old", "a.txt" becomes "a_old.txt". Leading spaces stay on this page, as
    // Finish is told not to drop them.
    return Finish(base + rule.text + extension, false);
}

long long RenameStartValue(const QString& startText)
{
    long long value = 0;
    // Stopping at 18 digits keeps the value below 10^18, which fits a long long with room for the
    // index added later. "12a" gives 12.
    for (qsizetype i = 0; i < startText.size() && i < 18 && startText.at(i).isDigit(); ++i)
        value = value * 10 + startText.at(i).digitValue();
    return value;
}

bool RenameStartTooLarge(const QString& startText, int itemCount)
{
    const QString start = startText.trimmed();
    if (start.isEmpty())
        return false;
    long long limit = 1;
    // The width is held between 3 and 18, so "5" may run up to 999 and the product cannot
    // overflow. With "998", one item gives 999 and passes; two give 1000 and are refused.
    for (qsizetype i = 0; i < qBound(qsizetype(3), start.size(), qsizetype(18)); ++i)
        limit *= 10;
    return RenameStartValue(start) + itemCount > limit - 1;
}

RuleResult ApplyNewNameExt(const NewNameExtRule& rule, const RenameItem& item, int index)
{
    QString base, extension;
    SplitRenameName(item.name, base, extension);   // this page splits folders' names too
    if (rule.choice == 1) {
        RuleResult result = Finish(base + QLatin1Char('.') + rule.extension, true);
        // The flag is set on a failed result too. HeldLine tests for a failed rule before it reads
        // the flag, so the rule's own text is still reported.
        result.neverReplace = true;
        return result;
    }
    const long long value = RenameStartValue(rule.startText) + index;
    QString number;
    // Start "098" with index 3 gives "101", and "007" with index 5 gives "012"; a number wider
    // than the start text is not cut. With an empty start text the first item gets no number and
    // the next ones get 1, 2 and so on.
    if (!(value == 0 && rule.startText.isEmpty()))
        number = QString::number(value).rightJustified(rule.startText.size(), QLatin1Char('0'));
    return Finish(rule.prefix + number + extension, true);
}

QString OrdinalEnding(int count)
{
    switch (count) {
    case 1: return QStringLiteral("st");
    case 2: return QStringLiteral("nd");
    case 3: return QStringLiteral("rd");
    default: return QStringLiteral("th");
    }
}

RuleResult ApplyDelimiter(const DelimiterRule& rule, const RenameItem& item)
{
    // An empty delimiter is an error in the preview and the run alike; no blank stands in.
    if (rule.delimiter.isEmpty())
        return RuleResult::Failure(QStringLiteral("ERROR!!! No delimiter."), QStringLiteral(": No delimiter.\n"));
    const QChar d = rule.delimiter.at(0);
    const auto fail = [&](int found) {
        return RuleResult::Failure(DelimiterFailure("ERROR!!! ", found, rule.count, d, rule.namesDelimiter),
                                   DelimiterFailure(": Can't rename since ", found, rule.count, d, rule.namesDelimiter)
                                       + QLatin1Char('\n'));
    };
    // With a count of 0 neither loop below would run and at would stay -1, so the new word would
    // be added to the whole name instead of failing.
    if (rule.count < 1)
        return fail(0);
    const QString& name = item.name;
    if (rule.choice == 0) {
        qsizetype end = name.size();   // the part not yet consumed is name.left(end)
        qsizetype at = -1;
        for (int found = 0; found < rule.count; ++found) {
            // The test of end matters because lastIndexOf takes a start of -1 as the last
            // character: after a delimiter at position 0 the search would begin again from the
            // end. For "a_b_c.txt" and the second "_", at goes 3, then 1, leaving "b_c.txt".
            at = end > 0 ? name.lastIndexOf(d, end - 1) : -1;
            if (at < 0)
                return fail(found);
            end = at;
        }
        return Finish(rule.newWord + name.mid(at + 1), true);
    }
    // The ending part: only the base is searched, and the extension's own dot, so that the
    // extension is never cut into and then added again.
    QString base, extension;
    SplitItem(item, base, extension);
    // For "a.b.txt" and "." the text searched is "a.b.": the first hit cuts at 1, the second at 3,
    // and a third fails with 2 found.
    const QString searched = extension.isEmpty() ? base : name.left(base.size() + 1);
    qsizetype at = -1;
    for (int found = 0; found < rule.count; ++found) {
        at = searched.indexOf(d, at + 1);
        if (at < 0)
            return fail(found);
    }
    return Finish(name.left(at) + rule.newWord + extension, true);
}

RuleResult ApplySpecificWord(const SpecificWordRule& rule, const RenameItem& item)
{
    // An empty string is found at position 0, so without this test the new text would be inserted
    // where nothing was replaced.
    if (rule.oldText.isEmpty())
        return RuleResult::Failure(QStringLiteral("ERROR!!! \"String to be replaced\" is empty."),
                                   QStringLiteral(": \"String to be replaced\" is empty\n"));
    QString base, extension;
    SplitItem(item, base, extension);
    // Finding nothing is no failure here: the name comes back unchanged apart from leading spaces,
    // and PlanRun holds an unchanged name as OwnPlace.
    if (rule.choice == 2)
        return Finish(QString(base).replace(rule.oldText, rule.newText, Qt::CaseSensitive) + extension, true);
    const qsizetype at = rule.choice == 0 ? base.indexOf(rule.oldText, 0, Qt::CaseInsensitive)
                                          : base.lastIndexOf(rule.oldText, -1, Qt::CaseInsensitive);
    if (at < 0)
        return RuleResult::Failure(QStringLiteral("ERROR!!! %1 not found").arg(rule.oldText),
                                   QStringLiteral(": %1 not found\n").arg(rule.oldText));
    return Finish(base.left(at) + rule.newText + base.mid(at + rule.oldText.size()) + extension, true);
}

QString PatternPreviewError(const PatternRule& rule)
{
    if (rule.existing.isEmpty())
        return QStringLiteral("ERROR!!! \"Existing pattern\" empty.");
    if (rule.refusesLoneStar && rule.existing == QLatin1String("*"))
        return QStringLiteral("ERROR!!! \"Existing pattern\" must include other char(s).");
    if (rule.existing.count(QLatin1Char('*')) > 1)
        return QStringLiteral("ERROR!!! \"Existing pattern\" cannot include more than 1 '*'.");
    return {};
}

QString PatternApplyRefusal(const PatternRule& rule)
{
    // These tests repeat those of PatternPreviewError in the same order; change both together, or
    // the preview and the apply will disagree about a pattern.
    if (rule.existing.isEmpty())
        return QStringLiteral("\"Existing pattern\" is empty.\nCan't be performed.");
    if (rule.refusesLoneStar && rule.existing == QLatin1String("*"))
        return QStringLiteral("\"Existing pattern\" must include other char(s).\nCan't be performed.");
    if (rule.existing.count(QLatin1Char('*')) > 1)
        return QStringLiteral("\"Existing pattern\" cannot include more than 1 '*'.\nCan't be performed.");
    return {};
}

QString CleanNewPattern(const QString& existing, const QString& typed, bool* warnStar, bool* warnChars)
{
    QString text = typed;
    const bool star = !existing.contains(QLatin1Char('*')) && text.contains(QLatin1Char('*'));
    if (star)
        text.remove(QLatin1Char('*'));
    // Measured after the stars are gone, so removing them does not set warnChars. Both warning
    // pointers may be null.
    const qsizetype before = text.size();
    static const QString forbidden = QStringLiteral("\\/:?\"<>|");
    text.removeIf([](QChar c) { return forbidden.contains(c); });
    if (warnStar)
        *warnStar = star;
    if (warnChars)
        *warnChars = text.size() != before;
    return text;
}

RuleResult ApplyPattern(const PatternRule& rule, const RenameItem& item)
{
    // The code below relies on this: the pattern is not empty and has at most one star, so without
    // a star tailLiteral is the whole pattern.
    const QString setup = PatternPreviewError(rule);
    if (!setup.isEmpty())
        return RuleResult::Failure(setup, QLatin1Char(' ') + setup + QLatin1Char('\n'));
    QString base, extension;
    SplitItem(item, base, extension);

    const qsizetype starAt = rule.existing.indexOf(QLatin1Char('*'));
    const bool hasStar = starAt >= 0;
    const QString headLiteral = hasStar ? rule.existing.left(starAt) : QString();
    const QString tailLiteral = hasStar ? rule.existing.mid(starAt + 1) : rule.existing;
    // Only the first star of the new pattern stands for the matched text; a later one stays in
    // newBack as a plain character.
    const qsizetype newStar = rule.newPattern.indexOf(QLatin1Char('*'));
    const QString newFront = newStar < 0 ? rule.newPattern : rule.newPattern.left(newStar);
    const QString newBack = newStar < 0 ? QString() : rule.newPattern.mid(newStar + 1);

    const qsizetype h = headLiteral.isEmpty() ? -1 : base.indexOf(headLiteral, 0, Qt::CaseInsensitive);
    // The tail is searched behind the head literal, so that the star never spans backwards.
    const qsizetype tailFrom = h < 0 ? 0 : h + headLiteral.size();
    const qsizetype t = tailLiteral.isEmpty() ? -1 : base.indexOf(tailLiteral, tailFrom, Qt::CaseInsensitive);
    // A -1 in h or t means either an empty literal or one not found. Past this test it can only
    // mean an empty literal, which the lines below count on.
    if ((!headLiteral.isEmpty() && h < 0) || (!tailLiteral.isEmpty() && t < 0))
        return RuleResult::Failure(QStringLiteral("ERROR!!! No matching \"Existing pattern\" with \"%1\".").arg(rule.existing),
                                   QStringLiteral(" (pattern with \"%1\" not found)\n").arg(rule.existing));

    const QString head = hasStar ? (h < 0 ? QString() : base.left(h)) : base.left(t);
    const QString tail = tailLiteral.isEmpty() ? QString() : base.mid(t + tailLiteral.size());
    QString star;
    // Without a star in the new pattern the matched text is dropped: "a*c" to "Z" in place turns
    // "xabcd" into "xZd".
    if (hasStar && newStar >= 0) {
        if (tailLiteral.isEmpty())
            star = h < 0 ? base : base.mid(h + headLiteral.size());
        else if (headLiteral.isEmpty())
            star = base.left(t);
        else
            star = base.mid(h + headLiteral.size(), t - h - headLiteral.size());
    }
    // Existing "a*c" and new "N*" on "xabcd" give head "x", star "b" and tail "d": choice 0 makes
    // "Nbxd", choice 1 "xdNb", choice 2 "xNbd".
    switch (rule.choice) {
    case 0: return Finish(newFront + star + newBack + head + tail + extension, true);
    case 1: return Finish(head + tail + newFront + star + newBack + extension, true);
    default: return Finish(head + newFront + star + newBack + tail + extension, true);
    }
}

RuleResult RenameRuleSet::Apply(const RenameItem& item, int index) const
{
    // Only page 2 uses the index. A page outside 1 to 4 falls to the pattern rule.
    switch (page) {
    case 1: return ApplyPrefixSuffix(prefixSuffix, item);
    case 2: return ApplyNewNameExt(newNameExt, item, index);
    case 3: return ApplyDelimiter(delimiter, item);
    case 4: return ApplySpecificWord(specificWord, item);
    default: return ApplyPattern(pattern, item);
    }
}
