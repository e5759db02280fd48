#include "editlib/regex/CompiledRegex.h"

#include "editlib/regex/EscapeDigits.h"

#include <QtCore/QChar>

#include <algorithm>

namespace {

// The pattern is first read into a small tree, so that an operator can wrap the atom before
// it and an alternation can wait for its right atom; the tree is then laid out as the program.
// Each atom knows how deep it nests and whether it consumes, so that neither needs a walk of
// its subtree, and the parser refuses a tree before it grows deeper than the walks that lay
// it out (and free it) may recurse.
struct Atom {
    enum Type { Single, Group, Loop, Alternation };
    Type type = Single;
    RegexNode node;               // Single
    int group = 0;                // Group: 0 non-capturing, else the number
    char16_t op = 0;              // Loop: the operator character
    std::vector<Atom> children;   // Group: its sequence; Loop: the operand; Alternation: left, right
    int depth = 0;                // groups, loops and alternations nested here, this one included
    bool consumes = false;        // holds a node that consumes a character
};

/// An atom of type around its children, its depth and consuming taken from them.
Atom Wrap(Atom::Type type, std::vector<Atom> children)
{
    Atom atom;
    atom.type = type;
    atom.children = std::move(children);
    for (const Atom& child : atom.children) {
        atom.depth = std::max(atom.depth, child.depth);
        atom.consumes = atom.consumes || child.consumes;
    }
    ++atom.depth;
    return atom;
}

bool IsPostfix(QChar c)
{
    return c == u'*' || c == u'+' || c == u'?' || c == u'@' || c == u'#';
}

bool IsClosing(QChar c) { return c == u')' || c == u'}'; }


// Class escapes over the characters 0 to 255.
bool ClassEscapeHas(char16_t letter, char16_t c)
{
    const QChar q(c);
    switch (letter) {
    case u'd': return q.isDigit();
    case u'D': return !q.isDigit();
    case u'w': return q.isLetter() || q.isDigit();
    case u'W': return !(q.isLetter() || q.isDigit());
    case u'S': return !(c == u'\t' || c == u'\n' || c == u'\r' || c == u' ');
    default: return false;
    }
}

// Gathers the characters of a class: those up to 255 straight into its bitmap, the ones above
// as ranges, sorted and joined at the end.
class ClassBuilder {
public:
    void Add(char16_t from, char16_t to)
    {
        for (unsigned k = from; k <= std::min<unsigned>(to, 255); ++k)
            set.low[k / 64] |= std::uint64_t(1) << (k % 64);
        if (to > 255)
            set.high.emplace_back(std::max<char16_t>(from, 256), to);
    }

    RegexCharClass Finish()
    {
        std::vector<std::pair<char16_t, char16_t>>& ranges = set.high;
        std::sort(ranges.begin(), ranges.end());
        std::size_t kept = 0;
        for (const auto& range : ranges) {
            if (kept > 0 && unsigned(range.first) <= unsigned(ranges[kept - 1].second) + 1)
                ranges[kept - 1].second = std::max(ranges[kept - 1].second, range.second);
            else
                ranges[kept++] = range;
        }
        ranges.resize(kept);
        ranges.shrink_to_fit();
        return std::move(set);
    }

private:
    RegexCharClass set;
};

class Parser {
public:
    Parser(QStringView pattern, CompiledRegex& out) : p(pattern), out(out) {}

    bool Parse(std::vector<Atom>& sequence)
    {
        ParseSequence(0, sequence);
        return ok;
    }

private:
    QStringView p;
    CompiledRegex& out;
    qsizetype i = 0;
    int groups = 0;
    bool ok = true;
    bool stopped = false;   // a closing bracket outside any group ended the pattern

    void Fail() { ok = false; }

    /// atom, with the pattern refused when it nests too deep.
    Atom Checked(Atom atom)
    {
        if (atom.depth > kRegexMaxDepth)
            Fail();
        return atom;
    }

    // open: the groups open around the sequence.
    void ParseSequence(int open, std::vector<Atom>& sequence)
    {
        while (ok && !stopped && i < p.size()) {
            const QChar c = p[i];
            if (IsClosing(c)) {
                if (open == 0)
                    stopped = true;
                else
                    ++i;
                return;
            }
            if (IsPostfix(c)) {
                ++i;
                if (sequence.empty() || (c != u'?' && !sequence.back().consumes))
                    return Fail();
                std::vector<Atom> operand;
                operand.push_back(std::move(sequence.back()));
                Atom loop = Wrap(Atom::Loop, std::move(operand));
                loop.op = c.unicode();
                sequence.back() = Checked(std::move(loop));
                continue;
            }
            if (c == u'|') {
                ++i;
                if (sequence.empty())
                    return Fail();
                std::vector<Atom> branches;
                branches.push_back(std::move(sequence.back()));
                // The right branch is an empty group when the pattern or group ends here.
                Atom right = Wrap(Atom::Group, {});
                if (i < p.size() && !IsClosing(p[i])) {
                    if (IsPostfix(p[i]) || p[i] == u'|')
                        return Fail();
                    right = ParseAtom(open);
                }
                branches.push_back(std::move(right));
                sequence.back() = Checked(Wrap(Atom::Alternation, std::move(branches)));
                continue;
            }
            sequence.push_back(ParseAtom(open));
        }
    }

    static Atom Single(std::uint16_t kind, std::uint16_t value = 0)
    {
        Atom atom;
        atom.node.kind = kind;
        atom.node.value = value;
        atom.consumes = IsConsumingRegexNode(kind);
        return atom;
    }

    Atom ParseAtom(int open)
    {
        const char16_t c = p[i++].unicode();
        switch (c) {
        case u'(':
        case u'{': {
            int number = 0;
            if (c == u'(') {
                number = ++groups;
                if (groups > kRegexMaxGroups)
                    Fail();
            }
            // The sequence is read by recursion, one level per open group.
            if (open >= kRegexMaxDepth) {
                Fail();
                return {};
            }
            std::vector<Atom> children;
            ParseSequence(open + 1, children);
            Atom group = Wrap(Atom::Group, std::move(children));
            group.group = number;
            return Checked(std::move(group));
        }
        case u'[': return ParseClass();
        case u'\\': return ParseEscape();
        case u'^': return Single(RegexTextStart);
        case u'$': return Single(RegexTextEnd);
        case u'<': return Single(RegexWordStart);
        case u'>': return Single(RegexWordEnd);
        case u'.': return Single(RegexAny);
        default: return Single(RegexLiteral, c);
        }
    }

    // A control or numeric escape letter at p[i - 1]: its character, or -1 when the letter is
    // none of them, -2 when its digits are wrong (the pattern is invalid).
    int EscapedChar(char16_t letter)
    {
        switch (letter) {
        case u'a': return 7;
        case u'b': return 8;
        case u'e': return 27;
        case u'f': return 12;
        case u'n': return 10;
        case u'r': return 13;
        case u't': return 9;
        case u'v': return 11;
        case u'N':
        case u'o':
        case u'x': {
            const int count = letter == u'x' ? 2 : 3;
            const int base = letter == u'N' ? 10 : letter == u'o' ? 8 : 16;
            const int value = EscapeDigits(p, i, count, base);
            if (value < 0)
                return -2;
            i += count;
            return value;
        }
        default: return -1;
        }
    }

    Atom ParseEscape()
    {
        if (i >= p.size()) {
            Fail();
            return {};
        }
        const char16_t letter = p[i++].unicode();
        switch (letter) {
        case u'C': return Single(RegexCaseOn);
        case u'c': return Single(RegexCaseOff);
        case u'd': return Single(RegexDigit);
        case u'D': return Single(RegexNotDigit);
        case u'w': return Single(RegexAlnum);
        case u'W': return Single(RegexNotAlnum);
        case u's': return Single(RegexSpace);
        case u'S': return Single(RegexNotSpace);
        case u'U': return Single(RegexUpper);
        case u'L': return Single(RegexLower);
        default: break;
        }
        const int value = EscapedChar(letter);
        if (value == -2) {
            Fail();
            return {};
        }
        return Single(RegexLiteral, value >= 0 ? std::uint16_t(value) : letter);
    }

    // One element of a class at p[i]: a single character (returned) or a set added to the
    // class (-1 returned); -2 on an error.
    int ClassElement(ClassBuilder& set)
    {
        const char16_t c = p[i++].unicode();
        if (c != u'\\')
            return c;
        if (i >= p.size())
            return -2;
        const char16_t letter = p[i++].unicode();
        switch (letter) {
        case u'd':
        case u'D':
        case u'w':
        case u'W':
        case u'S':
            for (char16_t k = 0; k < 256; ++k) {
                if (ClassEscapeHas(letter, k))
                    set.Add(k, k);
            }
            return -1;
        case u's':
            for (char16_t k : {u'\t', u'\n', u'\r', u' '})
                set.Add(k, k);
            return -1;
        case u'U': set.Add(u'A', u'Z'); return -1;
        case u'L': set.Add(u'a', u'z'); return -1;
        default: break;
        }
        const int value = EscapedChar(letter);
        if (value == -2)
            return -2;
        return value >= 0 ? value : letter;
    }

    Atom ParseClass()
    {
        ClassBuilder set;
        bool negated = false;
        if (i < p.size() && p[i] == u'^') {
            negated = true;
            ++i;
        }
        bool closed = false;
        if (i < p.size() && p[i] == u']') {
            closed = true;   // "[]": the empty class
            ++i;
        }
        while (!closed) {
            if (i >= p.size()) {
                Fail();
                return {};
            }
            if (p[i] == u']') {
                closed = true;
                ++i;
                break;
            }
            const int first = ClassElement(set);
            if (first == -2) {
                Fail();
                return {};
            }
            if (first < 0)
                continue;
            int last = first;
            if (i < p.size() && p[i] == u'-') {
                ++i;
                if (i >= p.size() || p[i] == u']') {
                    Fail();
                    return {};
                }
                last = ClassElement(set);
                if (last < first) {   // also a set or an error as the range's end
                    Fail();
                    return {};
                }
            }
            set.Add(char16_t(first), char16_t(last));
        }
        // A class is a node of its own: more of them than nodes are allowed cannot be indexed.
        if (out.classes.size() + 1 >= std::size_t(kRegexMaxNodes)) {
            Fail();
            return {};
        }
        out.classes.push_back(set.Finish());
        return Single(negated ? RegexNotClass : RegexClass, std::uint16_t(out.classes.size() - 1));
    }
};

int Append(std::vector<RegexNode>& nodes, std::uint16_t kind, std::uint16_t value = 0, int target = -1)
{
    nodes.push_back(RegexNode{kind, value, target});
    return int(nodes.size()) - 1;
}

void Emit(const Atom& atom, std::vector<RegexNode>& nodes)
{
    switch (atom.type) {
    case Atom::Single:
        nodes.push_back(atom.node);
        return;
    case Atom::Group: {
        const bool capturing = atom.group > 0;
        const std::uint16_t kind = RegexGroupFlag | (capturing ? RegexCapturing | atom.group : 0);
        const bool empty = !capturing && atom.children.empty();
        if (!empty)
            Append(nodes, kind | RegexGroupOpen);
        for (const Atom& child : atom.children)
            Emit(child, nodes);
        if (!empty)
            Append(nodes, kind | RegexGroupClose);
        return;
    }
    case Atom::Loop: {
        const bool lazy = atom.op == u'@' || atom.op == u'#';
        const std::uint16_t kind = RegexLoopFlag | atom.op | (lazy ? 0 : RegexGreedy);
        const Atom& operand = atom.children[0];
        if (atom.op == u'?') {
            const int loop = Append(nodes, kind);
            Emit(operand, nodes);
            nodes[std::size_t(loop)].target = Append(nodes, RegexNop);
            return;
        }
        int entry = -1;
        if (atom.op == u'+' || atom.op == u'#')
            entry = Append(nodes, RegexJump);   // the operand runs once before the loop
        const int loop = Append(nodes, kind);
        if (entry >= 0)
            nodes[std::size_t(entry)].target = loop + 1;
        Emit(operand, nodes);
        Append(nodes, RegexJump, 0, loop);
        nodes[std::size_t(loop)].target = Append(nodes, RegexNop);
        return;
    }
    case Atom::Alternation: {
        const int loop = Append(nodes, RegexLoopFlag | RegexGreedy | u'|');
        Emit(atom.children[0], nodes);
        const int branchEnd = Append(nodes, RegexBranchEnd);
        nodes[std::size_t(loop)].target = Append(nodes, RegexNop);
        Emit(atom.children[1], nodes);
        nodes[std::size_t(branchEnd)].target = int(nodes.size());
        return;
    }
    }
}

} // namespace

std::unique_ptr<CompiledRegex> CompileRegex(QStringView pattern)
{
    if (pattern.isEmpty())
        return nullptr;
    auto compiled = std::make_unique<CompiledRegex>();
    std::vector<Atom> sequence;
    Parser parser(pattern, *compiled);
    if (!parser.Parse(sequence))
        return nullptr;
    for (const Atom& atom : sequence)
        Emit(atom, compiled->nodes);
    Append(compiled->nodes, RegexEnd);
    if (compiled->nodes.size() > std::size_t(kRegexMaxNodes))
        return nullptr;
    int groups = 0;
    for (const RegexNode& node : compiled->nodes) {
        if ((node.kind & (RegexGroupFlag | RegexCapturing)) == (RegexGroupFlag | RegexCapturing))
            groups = std::max(groups, node.kind & 0xFF);
    }
    compiled->groupCount = groups;
    return compiled;
}
