// Random patterns and lines against QRegularExpression, on the syntax both share. Each random
// pattern is made as a tree and written twice, once in each syntax:
//
//   ours            QRegularExpression     note
//   a b c A B 1 -   the same               literals
//   .               .                      lines hold no line feed
//   [ab] [^a] [a-c] the same               only with case sensitivity (ours compare classes
//                                          exactly, the other folds them)
//   \d \w \s        [0-9] [A-Za-z0-9] [\t\n\r ]   ours: no "_" in \w; lines are ASCII
//   (X)             (X)                    never under a loop: ours keeps a repeated group's
//                                          first pass, the other its last
//   {X}             (?:X)
//   X* X+ X?        the same
//   X@ X#           X*? X+?
//   X|Y             (?:X|Y)                ours joins single atoms; Y is never a loop or a bar
//   ^ $             ^ $                    no line feed, so "$" is the end only
// Word signs and case switches have no counterpart and are left out. Both search from the same
// random start; the first match and every group must agree.
#include "RegexTestUtil.h"
#include "editlib/regex/CompiledRegex.h"
#include "editlib/regex/RegexMatcher.h"

#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

#include <random>

using regextest::Describe;

namespace {

struct Written {
    QString ours;
    QString theirs;
    bool consumes = false;
    bool loopOrBar = false;
};

class PatternMaker {
public:
    PatternMaker(std::mt19937& random, bool caseSensitive) : random(random), caseSensitive(caseSensitive) {}

    Written Sequence(int depth, bool underLoop)
    {
        Written out;
        const int count = Pick(1, 3);
        for (int k = 0; k < count; ++k) {
            const Written piece = Piece(depth, underLoop);
            out.ours += piece.ours;
            out.theirs += piece.theirs;
            out.consumes = out.consumes || piece.consumes;
        }
        return out;
    }

private:
    std::mt19937& random;
    bool caseSensitive;

    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

    // An atom, maybe with an operator, maybe the left side of a bar.
    Written Piece(int depth, bool underLoop)
    {
        Written piece = Atom(depth, underLoop);
        const int roll = Pick(0, 9);
        if (roll < 4) {
            const char16_t ops[] = {u'*', u'+', u'?', u'@', u'#'};
            const char16_t op = ops[Pick(0, 4)];
            if (op != u'?' && !piece.consumes)
                return piece;
            // A group under a loop would be written again below: made again non-capturing.
            if (piece.ours.contains(u'(')) {
                piece = Atom(depth, true);
                if (op != u'?' && !piece.consumes)
                    return piece;
            }
            const QString theirs = op == u'@' ? QStringLiteral("*?") : op == u'#' ? QStringLiteral("+?") : QString(op);
            piece.ours += op;
            piece.theirs = QStringLiteral("(?:") + piece.theirs + u')' + theirs;
            piece.loopOrBar = true;
        } else if (roll < 6) {
            Written right = Atom(depth, underLoop);
            piece.ours += u'|' + right.ours;
            piece.theirs = QStringLiteral("(?:") + piece.theirs + u'|' + right.theirs + u')';
            piece.consumes = piece.consumes && right.consumes;
            piece.loopOrBar = true;
        }
        return piece;
    }

    Written Atom(int depth, bool underLoop)
    {
        const int roll = Pick(0, depth > 2 ? 7 : 10);
        Written atom;
        atom.consumes = true;
        switch (roll) {
        case 0: case 1: case 2: case 3: {
            const char16_t letters[] = {u'a', u'b', u'c', u'A', u'B', u'1', u'-'};
            const char16_t c = letters[Pick(0, 6)];
            atom.ours = c == u'-' ? QStringLiteral("-") : QString(c);
            atom.theirs = c == u'-' ? QStringLiteral("\\-") : QString(c);
            return atom;
        }
        case 4: atom.ours = atom.theirs = QStringLiteral("."); return atom;
        case 5: {
            if (caseSensitive) {
                const char* classes[] = {"[ab]", "[^a]", "[a-c]", "[A1]", "[^-b]"};
                atom.ours = atom.theirs = QString::fromLatin1(classes[Pick(0, 4)]);
            } else {
                atom.ours = atom.theirs = QStringLiteral("b");
            }
            return atom;
        }
        case 6: {
            const int which = Pick(0, 2);
            atom.ours = which == 0 ? QStringLiteral("\\d") : which == 1 ? QStringLiteral("\\w") : QStringLiteral("\\s");
            atom.theirs = which == 0 ? QStringLiteral("[0-9]")
                        : which == 1 ? QStringLiteral("[A-Za-z0-9]") : QStringLiteral("[\\t\\n\\r ]");
            return atom;
        }
        case 7: {
            atom.consumes = false;
            atom.ours = atom.theirs = Pick(0, 1) ? QStringLiteral("^") : QStringLiteral("$");
            return atom;
        }
        default: {
            const bool capturing = !underLoop && Pick(0, 1);
            const Written inner = Sequence(depth + 1, underLoop);
            atom.ours = QChar(capturing ? u'(' : u'{') + inner.ours + QChar(capturing ? u')' : u'}');
            atom.theirs = (capturing ? QStringLiteral("(") : QStringLiteral("(?:")) + inner.theirs + u')';
            atom.consumes = inner.consumes;
            return atom;
        }
        }
    }
};

QString RandomLine(std::mt19937& random)
{
    const char16_t letters[] = {u'a', u'b', u'c', u'A', u'B', u'1', u'-', u' ', u'\t'};
    const int length = std::uniform_int_distribution<int>(0, 10)(random);
    QString line;
    for (int k = 0; k < length; ++k)
        line += letters[std::uniform_int_distribution<int>(0, 8)(random)];
    return line;
}

std::string TheirMatch(const QRegularExpressionMatch& m, int groups)
{
    if (!m.hasMatch())
        return "none";
    auto span = [&m](int k) {
        if (m.capturedStart(k) < 0)
            return std::string("-");
        return std::to_string(m.capturedStart(k)) + "-" + std::to_string(m.capturedEnd(k));
    };
    std::string text = span(0);
    for (int k = 1; k <= groups; ++k)
        text += "|" + span(k);
    return text;
}

void RunDifferential(bool caseSensitive, unsigned seed)
{
    std::mt19937 random(seed);
    PatternMaker maker(random, caseSensitive);
    int matched = 0;
    for (int round = 0; round < 3000; ++round) {
        const Written pattern = maker.Sequence(0, false);
        const auto ours = CompileRegex(pattern.ours);
        ASSERT_TRUE(ours) << pattern.ours.toStdString();
        QRegularExpression theirs(pattern.theirs, caseSensitive ? QRegularExpression::NoPatternOption
                                                                : QRegularExpression::CaseInsensitiveOption);
        ASSERT_TRUE(theirs.isValid()) << pattern.theirs.toStdString();
        ASSERT_EQ(theirs.captureCount(), ours->groupCount) << pattern.ours.toStdString();
        for (int k = 0; k < 4; ++k) {
            const QString line = RandomLine(random);
            const int start = std::uniform_int_distribution<int>(0, int(line.size()))(random);
            RegexMatch match;
            const RegexOutcome outcome = MatchRegex(*ours, line, start, match, caseSensitive ? 1 : 0);
            ASSERT_NE(outcome, RegexOutcome::BudgetExhausted);
            const std::string got = Describe(outcome == RegexOutcome::Match, match, ours->groupCount);
            const std::string want = TheirMatch(theirs.match(line, start), ours->groupCount);
            ASSERT_EQ(got, want) << "ours " << pattern.ours.toStdString() << "  theirs "
                                 << pattern.theirs.toStdString() << "  line \"" << line.toStdString()
                                 << "\" from " << start;
            matched += outcome == RegexOutcome::Match;
        }
    }
    // The generator must give both outcomes plenty of times to mean anything.
    EXPECT_GT(matched, 1000);
    EXPECT_LT(matched, 11000);
}

TEST(RegexDifferential, CaseSensitiveAgreesWithQRegularExpression) { RunDifferential(true, 20261214); }

TEST(RegexDifferential, CaseInsensitiveAgreesWithQRegularExpression) { RunDifferential(false, 7); }

} // namespace
