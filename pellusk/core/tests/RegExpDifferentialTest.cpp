// Random patterns and lines, matched by the engine and by a plain recursive backtracking
// matcher written here over the syntax both share (characters, ".", sets, both kinds of group,
// back-references, "!", "|", the six repetitions, "^" and "$"). The two must agree on whether a
// line matches, where, and on every group.
#include "pellusk/core/regex/RegExp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace pellusk;

namespace {

// The reference's pattern tree. A pattern is a sequence of items; an item is one repeated
// element or several joined by "|".
struct Ref {
    // Group, Negate and Repeat keep their one operand in kids[0]; Seq and Alt use the whole list,
    // and the other kinds leave it empty. A Seq without kids is valid and matches the empty text.
    enum Kind { Char, Any, Set, Group, BackRef, Negate, Seq, Alt, Repeat } kind;
    char16_t c = 0;
    std::u16string setChars;   // Set: its characters (ranges written out)
    bool negated = false;      // Set
    // Counted from 0; it is both the index into the reference's spans and the digit written after
    // the backslash.
    int group = -1;            // Group (-1: no capture), BackRef
    char16_t op = 0;           // Repeat: '*', '+' or '?'
    bool greedy = true;        // Repeat
    std::vector<std::unique_ptr<Ref>> kids;
};

using Groups = std::vector<std::pair<int, int>>;
using Next = std::function<bool(int)>;

// Continuation-passing backtracking: match(node, pos, next) is true when node matches at pos
// and next accepts where it ended; groups are put back whenever a path is abandoned.
class Reference {
public:
    // Each group starts as {-1, -1}, which means it has not taken part in the match.
    Reference(const std::u16string& text, bool fold, int groups) : m_text(text), m_fold(fold), m_groups(std::size_t(groups), {-1, -1}) {}

    Groups& GroupSpans() { return m_groups; }

    // A node may call next several times, once for each end it can reach, until next accepts one.
    // True therefore means that the node and all that follows it matched, and the groups are then
    // left as that path set them.
    bool Match(const Ref& node, int pos, const Next& next)
    {
        switch (node.kind) {
        case Ref::Char:
            // At already lower-cases the text when case is ignored, so the pattern's letter has to
            // be folded here too.
            return pos < Size() && At(pos) == Fold(node.c) && next(pos + 1);
        case Ref::Any:
            return pos < Size() && next(pos + 1);
        case Ref::Set:
            // The comparison with negated flips the answer: for "[^b]" on "a", find fails, and
            // false != true accepts the character. The set's characters are not folded here, so
            // they must come in folded already.
            return pos < Size() && (node.setChars.find(At(pos)) != std::u16string::npos) != node.negated && next(pos + 1);
        case Ref::Group: {
            if (node.group < 0)
                return Match(*node.kids[0], pos, next);
            auto& span = m_groups[std::size_t(node.group)];
            // A copy, not a reference: when a group is repeated and its next round fails, the span
            // of the round before must come back.
            const auto saved = span;
            // An end of -1 marks the group as open, which makes a back-reference from inside its
            // own body fail.
            span = {pos, -1};
            const bool ok = Match(*node.kids[0], pos, [&](int end) {
                auto& inner = m_groups[std::size_t(node.group)];
                const int oldEnd = inner.second;
                // The end is set before next runs because what follows may refer to this group. If
                // next refuses, the old end is put back before the body tries another one.
                inner.second = end;
                if (next(end))
                    return true;
                m_groups[std::size_t(node.group)].second = oldEnd;
                return false;
            });
            if (!ok)
                m_groups[std::size_t(node.group)] = saved;
            return ok;
        }
        case Ref::BackRef: {
            const auto [start, end] = m_groups[std::size_t(node.group)];
            // Refuses a group that is unset, one that is still open, and one longer than the rest
            // of the line. A group that matched nothing, such as {2, 2}, passes and takes no
            // characters.
            if (start < 0 || end < start || end - start > Size() - pos)
                return false;
            for (int k = 0; k < end - start; ++k) {
                // Both sides go through At, so "{a}\0" matches "aA" when case is ignored.
                if (At(start + k) != At(pos + k))
                    return false;
            }
            return next(pos + (end - start));
        }
        case Ref::Negate: {
            const Groups saved = m_groups;
            // The operand is tried with a next that accepts any end, since only whether it can
            // match here counts. Groups set during the trial are dropped either way, and the
            // negation itself takes no characters: it goes on from pos.
            const bool found = Match(*node.kids[0], pos, [](int) { return true; });
            m_groups = saved;
            return !found && next(pos);
        }
        case Ref::Seq:
            return MatchSeq(node, 0, pos, next);
        case Ref::Alt:
            // The first alternative that lets the rest match wins, even if a later one would be
            // longer.
            for (const auto& kid : node.kids) {
                if (Match(*kid, pos, next))
                    return true;
            }
            return false;
        case Ref::Repeat:
            return MatchRepeat(node, pos, next);
        }
        return false;
    }

private:
    int Size() const { return int(m_text.size()); }
    // Folds ASCII only, 'A' (65) to 'a' (97), which covers the letters the test draws.
    char16_t Fold(char16_t c) const { return m_fold && c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }
    char16_t At(int pos) const { return Fold(m_text[std::size_t(pos)]); }

    bool MatchSeq(const Ref& seq, std::size_t k, int pos, const Next& next)
    {
        if (k == seq.kids.size())
            return next(pos);
        // Item k + 1 runs inside the continuation of item k, so a failure further on makes item k
        // look for another end.
        return Match(*seq.kids[k], pos, [&](int end) { return MatchSeq(seq, k + 1, end, next); });
    }

    // Zero or more rounds of the element, most or fewest first.
    bool Star(const Ref& element, bool greedy, int pos, const Next& next)
    {
        // Nothing here stops a round that takes no characters from recurring forever; it relies on
        // the generator giving "*" and "+" only to elements that cannot be empty.
        auto more = [&]() { return Match(element, pos, [&](int end) { return Star(element, greedy, end, next); }); };
        return greedy ? (more() || next(pos)) : (next(pos) || more());
    }

    bool MatchRepeat(const Ref& node, int pos, const Next& next)
    {
        const Ref& element = *node.kids[0];
        switch (node.op) {
        case u'?':
            return node.greedy ? (Match(element, pos, next) || next(pos)) : (next(pos) || Match(element, pos, next));
        case u'+':
            // The first round is required, and greediness only orders the rounds after it.
            return Match(element, pos, [&](int end) { return Star(element, node.greedy, end, next); });
        default:
            return Star(element, node.greedy, pos, next);
        }
    }

    std::u16string m_text;
    bool m_fold;
    Groups m_groups;
};

// Draws a pattern tree and writes it as pattern text at once, so that group numbers follow the
// order of the opening braces as the engine counts them.
class Generator {
public:
    // upper: upper-case letters too; fold: sets hold what the engine compares after lower-casing.
    Generator(std::mt19937& random, bool upper, bool fold) : m_random(random), m_upper(upper), m_fold(fold) {}

    int Groups() const { return m_groups; }

    // Appends its pattern to text and sets nullable when the sequence can match the empty text:
    // that needs every item to be nullable, and holds for a sequence of no items.
    std::unique_ptr<Ref> Sequence(int depth, std::u16string& text, bool& nullable)
    {
        auto seq = std::make_unique<Ref>();
        seq->kind = Ref::Seq;
        nullable = true;
        // Draws 1 to 4 items at the top level, 0 to 3 inside one group and 0 or 1 deeper down, so
        // an empty group can occur but the whole pattern is not empty.
        const int items = Pick(depth > 1 ? 2 : 4) + (depth == 0 ? 1 : 0);
        for (int i = 0; i < items; ++i) {
            bool itemNullable = false;
            seq->kids.push_back(Item(depth, text, itemNullable));
            nullable = nullable && itemNullable;
        }
        return seq;
    }

private:
    // Gives 0 to n - 1, so n must be at least 1.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

    char16_t Letter()
    {
        static const char16_t kLetters[] = {u'a', u'b', u'c', u'A', u'B'};
        return kLetters[Pick(m_upper ? 5 : 3)];
    }

    std::unique_ptr<Ref> Item(int depth, std::u16string& text, bool& nullable)
    {
        auto first = Repeated(depth, text, nullable);
        // One item in five becomes an alternation of two or three branches. It is nullable as soon
        // as one branch is.
        if (Pick(5) != 0)
            return first;
        auto alt = std::make_unique<Ref>();
        alt->kind = Ref::Alt;
        alt->kids.push_back(std::move(first));
        const int more = 1 + Pick(2);
        for (int i = 0; i < more; ++i) {
            text += u'|';
            bool kidNullable = false;
            alt->kids.push_back(Repeated(depth, text, kidNullable));
            nullable = nullable || kidNullable;
        }
        return alt;
    }

    std::unique_ptr<Ref> Repeated(int depth, std::u16string& text, bool& nullable)
    {
        auto element = Element(depth, text, nullable);
        // Three draws in eight add a repetition; for a nullable element all three become "?".
        const int choice = Pick(8);
        if (choice >= 3)
            return element;
        // "*" and "+" only on elements that cannot be empty (the engine refuses the others).
        const char16_t op = nullable ? u'?' : (choice == 0 ? u'*' : choice == 1 ? u'+' : u'?');
        auto repeat = std::make_unique<Ref>();
        repeat->kind = Ref::Repeat;
        repeat->op = op;
        repeat->greedy = Pick(3) != 0;
        text += op;
        if (!repeat->greedy)
            text += u'?';
        repeat->kids.push_back(std::move(element));
        // "a*" and "a?" can be empty. "a+" cannot, as "+" is only put on an element that takes at
        // least one character.
        nullable = nullable || op != u'+';
        return repeat;
    }

    std::unique_ptr<Ref> Element(int depth, std::u16string& text, bool& nullable)
    {
        auto node = std::make_unique<Ref>();
        nullable = false;
        // From depth 3 on only letters and "." are drawn, which ends the nesting.
        const int choice = depth >= 3 ? Pick(3) : Pick(9);
        switch (choice) {
        case 0:
        case 1:
            node->kind = Ref::Char;
            node->c = Letter();
            text += node->c;
            break;
        case 2:
            node->kind = Ref::Any;
            text += u'.';
            break;
        case 3: {
            node->kind = Ref::Set;
            node->negated = Pick(3) == 0;
            text += u'[';
            if (node->negated)
                text += u'^';
            const int parts = 1 + Pick(2);
            for (int i = 0; i < parts; ++i) {
                if (Pick(3) == 0) {
                    text += u"a-b";
                    // The range is spelled out for the reference, while the engine has to read
                    // "a-b" itself.
                    node->setChars += u"ab";
                } else {
                    const char16_t c = m_upper ? Letter() : char16_t(u'a' + Pick(3));
                    text += c;
                    node->setChars += m_fold && c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
                }
            }
            text += u']';
            break;
        }
        case 4:
        case 5:
        case 6: {
            node->kind = Ref::Group;
            const bool capture = choice != 6;
            // The number is taken before the body is drawn, so in "{a{b}}" the outer group is 0
            // and the inner one 1.
            node->group = capture ? m_groups++ : -1;
            text += capture ? u'{' : u'(';
            bool bodyNullable = true;
            node->kids.push_back(Sequence(depth + 1, text, bodyNullable));
            text += capture ? u'}' : u')';
            nullable = bodyNullable;
            // Recorded only once the body is complete; a reference drawn inside the body thus
            // finds no entry and counts as not nullable.
            if (capture)
                m_closedNullable.push_back({node->group, bodyNullable});
            break;
        }
        case 7: {
            // There is no group to refer to yet, so a letter is drawn instead.
            if (m_groups == 0) {
                node->kind = Ref::Char;
                node->c = Letter();
                text += node->c;
                break;
            }
            node->kind = Ref::BackRef;
            // The reference is written as one digit, hence groups 0 to 9 only. m_groups also
            // counts groups still open, so those can be chosen as well.
            node->group = Pick(std::min(m_groups, 10));
            text += u'\\';
            text += char16_t(u'0' + node->group);
            // Empty only when it refers to a closed group that can be empty; a reference to a
            // group still open never matches.
            nullable = false;
            for (const auto& [group, empty] : m_closedNullable) {
                if (group == node->group)
                    nullable = empty;
            }
            break;
        }
        default: {
            node->kind = Ref::Negate;
            text += u'!';
            bool inner = false;
            // Only an element is negated, and a repetition drawn afterwards wraps the negation:
            // "!a?" is a Repeat around the Negate. Whether the operand can be empty does not
            // matter, since the negation takes no characters in any case.
            node->kids.push_back(Element(depth + 1, text, inner));
            nullable = true;
            break;
        }
        }
        return node;
    }

    // Shared with the test, which draws its lines from the same sequence, so an added or removed
    // draw changes all later patterns and lines.
    std::mt19937& m_random;
    bool m_upper;
    bool m_fold;
    int m_groups = 0;
    std::vector<std::pair<int, bool>> m_closedNullable;
};

std::string Show(const std::u16string& s)
{
    return QString::fromStdU16String(s).toStdString();
}

TEST(RegExpDifferentialTest, EngineAgreesWithAPlainBacktrackingMatcher)
{
    // The fixed seed repeats the same cases on each run with the same standard library.
    std::mt19937 random(4207);
    int matched = 0;
    int checked = 0;
    for (int round = 0; round < 6000; ++round) {
        // Every third round ignores case and then always draws upper-case letters too; of the
        // case-sensitive rounds only the even ones do.
        const bool caseSensitive = round % 3 != 0;
        Generator generator(random, !caseSensitive || round % 2 == 0, !caseSensitive);
        const bool anchorStart = round % 7 == 0;
        const bool anchorEnd = round % 5 == 0;
        std::u16string pattern;
        bool nullable = false;
        const auto tree = generator.Sequence(0, pattern, nullable);
        // The anchors exist only in the text given to the engine. The tree does not hold them, so
        // the loop over the starts below applies them by hand.
        const std::u16string source = (anchorStart ? u"^" : u"") + pattern + (anchorEnd ? u"$" : u"");

        RegExpProgram program;
        ASSERT_EQ(RegExpParse(program, QStringView(source), caseSensitive), kRegExpOk) << Show(source);
        // If the group numbers drifted apart, the comparison of groups further down would mean
        // nothing.
        ASSERT_EQ(program.groupCount, generator.Groups()) << Show(source);

        for (int line = 0; line < 6; ++line) {
            std::u16string text;
            const int length = std::uniform_int_distribution<int>(0, 9)(random);
            for (int i = 0; i < length; ++i)
                text += u"abcAB"[std::uniform_int_distribution<int>(0, 4)(random)];
            const int from = std::uniform_int_distribution<int>(0, length)(random);

            // The reference's run: the starts the engine tries, in its order.
            Reference reference(text, !caseSensitive, generator.Groups());
            int matchStart = -1;
            int matchEnd = -1;
            Groups groups;
            const int size = int(text.size());
            // On "abc" a search from 3 tries no start, while an empty line is tried once at 0.
            // With "^" a search from any place but 0 finds nothing.
            const bool noStart = (from == size && size > 0) || (anchorStart && from != 0);
            // One Reference serves all starts: a failed Match puts every group back, so the next
            // start finds them unset again.
            for (int start = from; !noStart && (start < size || (size == 0 && start == 0)); ++start) {
                const bool found = reference.Match(*tree, start, [&](int end) {
                    // Refusing an end short of the line's end sends the matcher back for another
                    // one, as "$" requires; a check after the match would miss those.
                    if (anchorEnd && end != size)
                        return false;
                    matchEnd = end;
                    return true;
                });
                if (found) {
                    matchStart = start;
                    groups = reference.GroupSpans();
                    break;
                }
                if (anchorStart)
                    break;
            }

            RegExpContext context;
            const bool engineFound = RegExpMatch(program, QStringView(text), context, from);
            SCOPED_TRACE(Show(source) + " on \"" + Show(text) + "\" from " + std::to_string(from)
                         + (caseSensitive ? "" : " ignoring case"));
            // Running out of steps would look like a line that does not match, so it must be ruled
            // out before the results are compared.
            ASSERT_FALSE(context.exhausted);
            ASSERT_EQ(engineFound, matchStart >= 0);
            ++checked;
            if (!engineFound)
                continue;
            ++matched;
            EXPECT_EQ(context.match.start, matchStart);
            EXPECT_EQ(context.match.end, matchEnd);
            for (std::size_t g = 0; g < groups.size(); ++g) {
                // A group counts as set only when it was closed: {-1, -1} is unset, while {3, 3}
                // is set and empty.
                const bool set = groups[g].first >= 0 && groups[g].second >= groups[g].first;
                EXPECT_EQ(context.groups[g].IsSet(), set) << "group " << g;
                if (set && context.groups[g].IsSet()) {
                    EXPECT_EQ(context.groups[g].start, groups[g].first) << "group " << g;
                    EXPECT_EQ(context.groups[g].end, groups[g].second) << "group " << g;
                }
            }
        }
    }
    // The draw must exercise both outcomes, or the comparison says little.
    EXPECT_GT(matched, checked / 10);
    EXPECT_LT(matched, checked * 9 / 10);
}

} // namespace
