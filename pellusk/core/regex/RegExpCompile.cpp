// RegExpParse: the pattern is read into a small tree first (so that a repetition or an
// alternation can wrap code that is already known), then the tree is laid out as instructions.
#include "pellusk/core/regex/RegExp.h"

#include "pellusk/core/regex/AsciiCase.h"

#include <algorithm>
#include <new>
#include <tuple>

namespace pellusk {

namespace {

enum class NodeKind : std::uint8_t { Empty, Char, Any, Set, NotSet, End, Seq, Alt, Repeat, Group, BackReference, Negate };

// The tree lives in one vector, and a node names its kids by their index there. NewNode may move
// the vector as it grows, so the parser holds indexes across calls and never references.
struct Node {
    NodeKind kind = NodeKind::Empty;
    // Whether the node can match the empty text. It is worked out from the kids while parsing;
    // ParseRepeated refuses endless loops by it, and FirstOf takes it over for repetitions, groups
    // and back-references.
    bool nullable = true;
    // Repeat: the operator ('*', '+' or '?') and whether as many as possible are tried first.
    char16_t repeat = 0;
    bool greedy = true;
    // Char: the character; Set, NotSet: the set; Group: the group or -1; BackReference: the group.
    int value = 0;
    std::vector<int> kids;
};

// The abbreviations and their expansions, each compiled as one alternation.
QStringView Expansion(char16_t letter)
{
    // Only lower-case letters are listed. With case ignored the pattern was folded beforehand, so
    // "\W" arrives here as "\w"; with case kept "\W" finds no expansion and is the letter W. The
    // expansions group with "(" alone, so they never shift the numbers of the pattern's own "{"
    // groups.
    switch (letter) {
    case u'a': return u"([a-zA-Z0-9])";
    case u'b': return u"([ \t])";
    case u'c': return u"([a-zA-Z])";
    case u'd': return u"([0-9])";
    case u'h': return u"([0-9a-fA-F])";
    // The longer line end first, so that a CR LF is taken whole rather than as a lone CR.
    case u'n': return u"(\r?\n)|\r";
    // Both forms accept an empty quotation, but the two quote characters keep the text from being
    // empty, so "\q+" is a legal repetition.
    case u'q': return u"(\"[^\"]*\")|('[^']*')";
    case u'w': return u"([a-zA-Z]+)";
    case u'z': return u"([0-9]+)";
    default: return {};
    }
}

// Recursive descent over the characters, one method for each level of binding: sequence,
// alternation, repetition, element. Every parsing method returns a node index, or -1 once m_error
// is set. Emit may run only after ParsePattern returned 0, because it follows the kids' indexes
// without checking them.
class Compiler {
public:
    explicit Compiler(RegExpProgram& program) : m_program(program) {}

    // Reads the whole pattern (after any "^") as a sequence; a closing character that nothing
    // opened ends it.
    int ParsePattern(QStringView pattern, int& root)
    {
        // The reservation only spares moves of the vector for ordinary patterns; the bound on the
        // number of nodes is kept by NewNode.
        m_nodes.reserve(std::size_t(std::min<qsizetype>(pattern.size(), kRegExpMaxInstructions)) + 64);
        Source top{pattern, 0, false};
        m_source = &top;
        root = ParseSequence(0);
        return m_error;
    }

    int Emit(int root)
    {
        EmitNode(root);
        // The closing Match gives every forward target an instruction to land on: a Split or Jump
        // patched to Here() at the very end of the pattern points to it.
        Add(RegExpOp::Match, 0);
        return m_error;
    }

    const std::vector<Node>& Nodes() const { return m_nodes; }
    int GroupCount() const { return m_groupsOpened; }

private:
    // A text being read and the position in it. ParseEscape puts a second one in front while it
    // reads an abbreviation; the expansion flag keeps "$" an ordinary character there.
    struct Source {
        QStringView text;
        qsizetype at;
        bool expansion;
    };

    bool AtEnd() const { return m_source->at >= m_source->text.size(); }
    char16_t Peek() const { return m_source->text[m_source->at].unicode(); }

    // The first error stays, so the code reported is that of the earliest fault and not of a later
    // consequence. ParseEscape alone overwrites it.
    void Fail(int code)
    {
        if (m_error == kRegExpOk)
            m_error = code;
    }

    int NewNode(NodeKind kind, bool nullable, int value = 0)
    {
        // The tree obeys the same bound as the program, so a huge pattern is refused while it is
        // read, before anything is laid out.
        if (m_nodes.size() >= std::size_t(kRegExpMaxInstructions)) {
            Fail(kRegExpOutOfMemory);
            return -1;
        }
        Node node;
        node.kind = kind;
        node.nullable = nullable;
        node.value = value;
        m_nodes.push_back(std::move(node));
        return int(m_nodes.size() - 1);
    }

    // All three closers end a sequence, whichever bracket was opened. The caller then compares: in
    // "(a]" the body ends at "]", which is not ")", and the result is kRegExpParenthesisExpected.
    static bool EndsSequence(char16_t c) { return c == u')' || c == u']' || c == u'}'; }

    int ParseSequence(int depth)
    {
        const int seq = NewNode(NodeKind::Seq, true);
        if (seq < 0)
            return -1;
        while (m_error == kRegExpOk && !AtEnd() && !EndsSequence(Peek())) {
            const int kid = ParseAlternation(depth);
            if (kid < 0)
                break;
            m_nodes[seq].kids.push_back(kid);
            // A sequence can be empty only if all its kids can, so it starts as nullable and the
            // first kid that needs a character settles it.
            m_nodes[seq].nullable = m_nodes[seq].nullable && m_nodes[kid].nullable;
        }
        return m_error == kRegExpOk ? seq : -1;
    }

    // Elements joined by "|" make one node whose kids are tried left to right (a chain a|b|c is
    // the right-nested a|(b|c), which tries them in the same order).
    int ParseAlternation(int depth)
    {
        const int first = ParseRepeated(depth);
        if (first < 0 || AtEnd() || Peek() != u'|')
            return first;
        const int alt = NewNode(NodeKind::Alt, m_nodes[first].nullable);
        if (alt < 0)
            return -1;
        m_nodes[alt].kids.push_back(first);
        while (m_error == kRegExpOk && !AtEnd() && Peek() == u'|') {
            ++m_source->at;
            const int next = ParseRepeated(depth);
            if (next < 0)
                return -1;
            m_nodes[alt].kids.push_back(next);
            // One alternative that can be empty is enough: "(a|b*)+" is refused because b* may
            // match nothing.
            m_nodes[alt].nullable = m_nodes[alt].nullable || m_nodes[next].nullable;
        }
        return m_error == kRegExpOk ? alt : -1;
    }

    int ParseRepeated(int depth)
    {
        // The element is read before any operator is looked for, so an operator in an element's
        // place is taken literally. In "a**" the first star repeats a and the second starts a new
        // element, the character "*".
        const int element = ParseElement(depth);
        if (element < 0 || AtEnd())
            return element;
        const char16_t op = Peek();
        if (op != u'*' && op != u'+' && op != u'?')
            return element;
        ++m_source->at;
        bool greedy = true;
        if (!AtEnd() && Peek() == u'?') {
            greedy = false;
            ++m_source->at;
        }
        // A loop over an element that can match nothing would never have to end.
        if (op != u'?' && m_nodes[element].nullable) {
            Fail(kRegExpPossiblyEmptyRepeat);
            return -1;
        }
        const int repeat = NewNode(NodeKind::Repeat, op != u'+' || m_nodes[element].nullable);
        if (repeat < 0)
            return -1;
        m_nodes[repeat].repeat = op;
        m_nodes[repeat].greedy = greedy;
        m_nodes[repeat].kids.push_back(element);
        return repeat;
    }

    bool Deeper(int depth)
    {
        // The pattern's top level has depth 0, so 500 nested openings pass and the next one fails.
        // This also bounds the recursion of the parser and of the later walks over the tree.
        if (depth + 1 > kRegExpMaxDepth) {
            Fail(kRegExpOutOfMemory);
            return false;
        }
        return true;
    }

    int ParseElement(int depth)
    {
        // ParseSequence never calls down at the end or at a closer, so this is reached only after
        // "|" or "!". The closer is left unread for the group that it ends.
        if (AtEnd() || EndsSequence(Peek()))
            return NewNode(NodeKind::Empty, true);
        const qsizetype at = m_source->at;
        const char16_t c = Peek();
        ++m_source->at;
        switch (c) {
        case u'.':
            return NewNode(NodeKind::Any, false);
        case u'[':
            return ParseSet();
        case u'(':
        case u'{': {
            if (!Deeper(depth))
                return -1;
            const bool capture = c == u'{';
            // The number is taken before the body is read, which numbers groups by their opening
            // brace: in "{a{b}}" the outer group is 0 and the inner one 1.
            const int group = capture ? m_groupsOpened++ : -1;
            const int body = ParseSequence(depth + 1);
            if (body < 0)
                return -1;
            if (AtEnd() || Peek() != (capture ? u'}' : u')')) {
                Fail(capture ? kRegExpBraceExpected : kRegExpParenthesisExpected);
                return -1;
            }
            ++m_source->at;
            if (capture) {
                // An inner group closes before its outer one, so the vectors may have to grow past
                // entries of groups still open; those read as not closed until their own turn
                // comes.
                m_groupNullable.resize(std::size_t(m_groupsOpened), false);
                m_groupNullable[std::size_t(group)] = m_nodes[body].nullable;
                m_groupClosed.resize(std::size_t(m_groupsOpened), false);
                m_groupClosed[std::size_t(group)] = true;
            }
            const int node = NewNode(NodeKind::Group, m_nodes[body].nullable, group);
            if (node >= 0)
                m_nodes[node].kids.push_back(body);
            return node;
        }
        case u'!': {
            if (!Deeper(depth))
                return -1;
            // Only a single element is negated, without its repetition: "!a*" reads as (!a)*, and
            // since a negation consumes nothing, that is refused as a possibly empty repeat.
            const int element = ParseElement(depth + 1);
            if (element < 0)
                return -1;
            const int node = NewNode(NodeKind::Negate, true);
            if (node >= 0)
                m_nodes[node].kids.push_back(element);
            return node;
        }
        case u'\\':
            return ParseEscape(depth);
        case u'$':
            // The position is compared with the whole text, not with the group: in "(a$)" the "$"
            // is followed by ")" and is therefore an ordinary character.
            if (!m_source->expansion && at == m_source->text.size() - 1)
                return NewNode(NodeKind::End, true);
            return NewNode(NodeKind::Char, false, c);
        default:
            return NewNode(NodeKind::Char, false, c);
        }
    }

    int ParseEscape(int depth)
    {
        if (AtEnd())
            return NewNode(NodeKind::Char, false, u'\\');
        const char16_t c = Peek();
        if (c >= u'0' && c <= u'9') {
            // The number may be long; past any possible group count its value no longer matters.
            qint64 group = 0;
            // All digits that follow belong to the number, so "\12" is group 12 and never group 1
            // followed by a 2.
            while (!AtEnd() && Peek() >= u'0' && Peek() <= u'9') {
                group = std::min<qint64>(group * 10 + (Peek() - u'0'), qint64(kRegExpMaxInstructions));
                ++m_source->at;
            }
            // A group counts as soon as its brace has opened, so "{a\0}" compiles, while "\0{a}"
            // gives kRegExpBadBackReference.
            if (group >= m_groupsOpened) {
                Fail(kRegExpBadBackReference);
                return -1;
            }
            // The group's own text, while it is still open, is never set: such a reference
            // cannot match at all, so it is not empty either.
            const std::size_t g = std::size_t(group);
            // A reference to a closed group that can be empty may itself be empty: after "{a*}"
            // the pattern "\0+" is refused like any other possibly empty loop.
            const bool nullable = g < m_groupClosed.size() && m_groupClosed[g] && m_groupNullable[g];
            return NewNode(NodeKind::BackReference, nullable, int(group));
        }
        ++m_source->at;
        const QStringView expansion = Expansion(c);
        if (expansion.isEmpty())
            return NewNode(NodeKind::Char, false, c);
        if (!Deeper(depth))
            return -1;
        Source* outer = m_source;
        Source inner{expansion, 0, true};
        m_source = &inner;
        // The expansion becomes a single node, so a repetition after the abbreviation wraps all of
        // it: "\d+" repeats the whole digit set. It is read as one alternation, and anything left
        // over afterwards counts as an error.
        const int node = ParseAlternation(depth + 1);
        const bool whole = AtEnd();
        // The outer text must be current again before any return, since inner ends with this call.
        m_source = outer;
        if (m_error != kRegExpOk || !whole) {
            // Set directly and not through Fail, so that it replaces the inner code. An
            // abbreviation at depth 499 passes Deeper here, the "(" of its expansion does not, and
            // the caller sees kRegExpFatal rather than kRegExpOutOfMemory.
            m_error = kRegExpFatal;
            return -1;
        }
        return node;
    }

    // One character of a set, "\t" and "\x" included; -1 (with the error) at the end.
    int SetCharacter()
    {
        if (AtEnd()) {
            Fail(kRegExpBracketExpected);
            return -1;
        }
        char16_t c = Peek();
        ++m_source->at;
        if (c != u'\\')
            return c;
        if (AtEnd()) {
            Fail(kRegExpBracketExpected);
            return -1;
        }
        c = Peek();
        ++m_source->at;
        // Abbreviations do not work inside a set: "[\d]" holds just the letter d, and "[\]]" holds
        // the closing bracket.
        return c == u't' ? u'\t' : c;
    }

    int ParseSet()
    {
        bool negated = false;
        if (!AtEnd() && Peek() == u'^') {
            negated = true;
            ++m_source->at;
        }
        if (AtEnd()) {
            Fail(kRegExpBracketExpected);
            return -1;
        }
        // Checked only before the first character; a "]" met later closes the set.
        if (Peek() == u']') {
            Fail(kRegExpEmptyRange);
            return -1;
        }
        RegExpSet set;
        for (;;) {
            if (AtEnd()) {
                Fail(kRegExpBracketExpected);
                return -1;
            }
            if (Peek() == u']') {
                ++m_source->at;
                break;
            }
            const int low = SetCharacter();
            if (low < 0)
                return -1;
            int high = low;
            // A "-" makes a range only after a lower bound. "[-a]" holds "-" and a, "[a-z-9]"
            // holds a to z, "-" and 9, and "[a-]" is refused for want of an upper bound.
            if (!AtEnd() && Peek() == u'-') {
                ++m_source->at;
                if (AtEnd() || Peek() == u']') {
                    Fail(kRegExpBracketExpected);
                    return -1;
                }
                high = SetCharacter();
                if (high < 0)
                    return -1;
                if (high < low) {
                    Fail(kRegExpInvalidRange);
                    return -1;
                }
            }
            // Both forms must be filled: Has asks only the bitmap below 256 and only the ranges
            // above. The letter a, 97, is bit 33 of word 1.
            set.ranges.emplace_back(char16_t(low), char16_t(high));
            for (int ch = low; ch <= std::min(high, 255); ++ch)
                set.low[std::size_t(ch / 64)] |= std::uint64_t(1) << (ch % 64);
        }
        m_program.sets.push_back(std::move(set));
        // The stored set holds the characters as listed, also for "[^...]"; the negation lies in
        // the node kind alone. Either way a set consumes one character and is never nullable.
        return NewNode(negated ? NodeKind::NotSet : NodeKind::Set, false, int(m_program.sets.size() - 1));
    }

    // Returns the index of the new instruction, so that a Split or Jump whose target is not known
    // yet can be patched later, or -1 when the program is full; Patch ignores a -1.
    int Add(RegExpOp op, int operand)
    {
        if (m_program.code.size() >= std::size_t(kRegExpMaxInstructions)) {
            Fail(kRegExpOutOfMemory);
            return -1;
        }
        m_program.code.push_back({op, operand});
        return int(m_program.code.size() - 1);
    }

    int Here() const { return int(m_program.code.size()); }

    void Patch(int at, int target)
    {
        if (at >= 0)
            m_program.code[std::size_t(at)].operand = target;
    }

    // Lays out one node; the layout of each kind fixes the backtracking order: a Split goes on
    // with the next instruction and comes back to its operand when what follows fails.
    void EmitNode(int index)
    {
        if (m_error != kRegExpOk)
            return;
        const Node& node = m_nodes[std::size_t(index)];
        switch (node.kind) {
        case NodeKind::Empty:
            break;
        case NodeKind::Char:
            Add(RegExpOp::Symbol, node.value);
            break;
        case NodeKind::Any:
            Add(RegExpOp::Any, 0);
            break;
        case NodeKind::Set:
            Add(RegExpOp::Set, node.value);
            break;
        case NodeKind::NotSet:
            Add(RegExpOp::NotSet, node.value);
            break;
        case NodeKind::End:
            Add(RegExpOp::End, 0);
            break;
        case NodeKind::Seq:
            for (const int kid : node.kids)
                EmitNode(kid);
            break;
        case NodeKind::Alt: {
            std::vector<int> jumps;
            // Each alternative but the last gets a Split before it and a Jump behind it. "a|b|c"
            // becomes 0 Split 3, 1 a, 2 Jump 7, 3 Split 6, 4 b, 5 Jump 7, 6 c, and the pattern
            // goes on at 7.
            for (std::size_t k = 0; k + 1 < node.kids.size() && m_error == kRegExpOk; ++k) {
                const int split = Add(RegExpOp::Split, 0);
                EmitNode(node.kids[k]);
                jumps.push_back(Add(RegExpOp::Jump, 0));
                Patch(split, Here());
            }
            EmitNode(node.kids.back());
            for (const int jump : jumps)
                Patch(jump, Here());
            break;
        }
        case NodeKind::Repeat:
            EmitRepeat(node);
            break;
        case NodeKind::Group:
            // A "(" group has the value -1 and leaves no instruction of its own; it only held the
            // tree together.
            if (node.value >= 0)
                Add(RegExpOp::GroupStart, node.value);
            EmitNode(node.kids.front());
            if (node.value >= 0)
                Add(RegExpOp::GroupEnd, node.value);
            break;
        case NodeKind::BackReference:
            Add(RegExpOp::BackReference, node.value);
            break;
        case NodeKind::Negate: {
            const int begin = Add(RegExpOp::NegateBegin, 0);
            EmitNode(node.kids.front());
            // Reached only when the element matched. For "!a" the code is 0 NegateBegin 3, 1 a, 2
            // NegateFound, and 3 is where matching goes on when a is not there.
            Add(RegExpOp::NegateFound, 0);
            Patch(begin, Here());
            break;
        }
        }
    }

    void EmitRepeat(const Node& node)
    {
        const int element = node.kids.front();
        if (node.repeat == u'+') {
            // element, then (greedy) another round first or (non-greedy) the way out first.
            const int body = Here();
            EmitNode(element);
            // Greedy "a+" is 0 a, 1 Split 3, 2 Jump 0: the next instruction starts another round
            // and backtracking leaves at 3. For "a+?" a single Split 0 after a leaves first and
            // comes back for another round.
            if (node.greedy) {
                const int split = Add(RegExpOp::Split, 0);
                Add(RegExpOp::Jump, body);
                Patch(split, Here());
            } else {
                Add(RegExpOp::Split, body);
            }
            return;
        }
        const bool loop = node.repeat == u'*';
        const int top = Here();
        // Greedy "a*" is 0 Split 3, 1 a, 2 Jump 0, with the way out at 3; "a?" lacks the Jump
        // back.
        if (node.greedy) {
            const int split = Add(RegExpOp::Split, 0);
            EmitNode(element);
            if (loop)
                Add(RegExpOp::Jump, top);
            Patch(split, Here());
        } else {
            // The Split can only prefer the instruction after it, so the way out is put there as a
            // Jump. "a*?" is 0 Split 2, 1 Jump 4, 2 a, 3 Jump 0, and goes on at 4.
            const int split = Add(RegExpOp::Split, 0);
            const int out = Add(RegExpOp::Jump, 0);
            Patch(split, Here());
            EmitNode(element);
            if (loop)
                Add(RegExpOp::Jump, top);
            Patch(out, Here());
        }
    }

    RegExpProgram& m_program;
    std::vector<Node> m_nodes;
    Source* m_source = nullptr;
    int m_groupsOpened = 0;
    std::vector<bool> m_groupNullable;
    std::vector<bool> m_groupClosed;
    int m_error = kRegExpOk;
};

// What a match of the node can begin with: the characters below 256 as a bitmap, whether one
// above may, whether anything may (then nothing is known), and whether it can be empty.
struct First {
    std::array<std::uint64_t, 4> low{};
    bool high = false;
    bool any = false;
    bool nullable = true;

    void Add(char16_t c)
    {
        if (c < 256)
            low[c / 64] |= std::uint64_t(1) << (c % 64);
        else
            high = true;
    }
    void Merge(const First& other)
    {
        for (std::size_t w = 0; w < low.size(); ++w)
            low[w] |= other.low[w];
        high = high || other.high;
        any = any || other.any;
    }
};

// The result may name too many characters but must never miss one, since start positions are
// skipped by it. It reads the sets out of program, so it needs the program the nodes were compiled
// into.
First FirstOf(const std::vector<Node>& nodes, const RegExpProgram& program, int index)
{
    const Node& node = nodes[std::size_t(index)];
    First first;
    switch (node.kind) {
    case NodeKind::Empty:
    case NodeKind::End:
    case NodeKind::Negate:
        // These consume nothing, so they add no character and stay nullable; an enclosing sequence
        // then looks on to its next kid.
        break;
    case NodeKind::Char:
        first.Add(char16_t(node.value));
        first.nullable = false;
        break;
    case NodeKind::Set:
        for (const auto& [low, high] : program.sets[std::size_t(node.value)].ranges) {
            for (int c = low; c <= std::min<int>(high, 255); ++c)
                first.Add(char16_t(c));
            if (high > 255)
                first.high = true;
        }
        first.nullable = false;
        break;
    case NodeKind::Any:
    case NodeKind::NotSet:
    case NodeKind::BackReference:
        // A negated set is not worked out but treated as unknown, like the two others, which gives
        // up the skipping for such a start.
        first.any = true;
        first.nullable = node.nullable;
        break;
    case NodeKind::Seq:
        for (const int kid : node.kids) {
            const First part = FirstOf(nodes, program, kid);
            first.Merge(part);
            // Kids are merged up to the first one that must consume something: "a*bc" can begin
            // with a or b, and c is never looked at.
            if (!part.nullable || first.any) {
                first.nullable = part.nullable;
                break;
            }
        }
        break;
    case NodeKind::Alt:
        first.nullable = false;
        for (const int kid : node.kids) {
            const First part = FirstOf(nodes, program, kid);
            first.Merge(part);
            first.nullable = first.nullable || part.nullable;
        }
        break;
    case NodeKind::Repeat:
    case NodeKind::Group:
        first = FirstOf(nodes, program, node.kids.front());
        first.nullable = node.nullable;
        break;
    }
    return first;
}

// The runs of plain characters at the pattern's top level, which every match holds in this
// order: the first when the pattern starts with it (else nothing) and the longest.
std::pair<QString, QString> LiteralRuns(const std::vector<Node>& nodes, int root)
{
    QString prefix;
    QString longest;
    QString run;
    bool atStart = true;
    // Only direct kids of the root count. "ab[cd]efg" gives the prefix "ab" and the longest run
    // "efg"; in "ab*c" the b belongs to a repetition, so the prefix is "a".
    for (const int kid : nodes[std::size_t(root)].kids) {
        const Node& node = nodes[std::size_t(kid)];
        if (node.kind == NodeKind::Char) {
            run.append(QChar(char16_t(node.value)));
            continue;
        }
        if (atStart)
            prefix = run;
        atStart = false;
        // The strict comparison keeps the earlier of two runs of equal length.
        if (run.size() > longest.size())
            longest = run;
        run.clear();
    }
    if (atStart)
        prefix = run;
    if (run.size() > longest.size())
        longest = run;
    return {prefix, longest};
}

} // namespace

int RegExpParse(RegExpProgram& program, QStringView pattern, bool caseSensitive)
{
    // Whatever program held before is dropped first, and its lastError is not kRegExpOk again
    // until the last step below, so IsCompiled is false in between.
    program = RegExpProgram{};
    program.caseSensitive = caseSensitive;
    // A null pattern is an error, but an empty one goes on and yields a program of the single
    // instruction Match.
    if (pattern.isNull())
        return program.lastError = kRegExpInvalidInput;

    try {
        QString text = pattern.toString();
        if (!caseSensitive)
            LowerAsciiInPlace(text);
        // body is a view into text, which therefore has to live until parsing is over. Only one
        // leading "^" is taken off; a second one is an ordinary character.
        QStringView body(text);
        if (body.startsWith(u'^')) {
            program.anchored = true;
            body = body.mid(1);
        }
        Compiler compiler(program);
        int root = -1;
        int error = compiler.ParsePattern(body, root);
        if (error == kRegExpOk)
            error = compiler.Emit(root);
        if (error != kRegExpOk) {
            // The failed compile may have left sets and instructions behind, so the program is
            // made anew and keeps only the case mode and the error.
            program = RegExpProgram{};
            program.caseSensitive = caseSensitive;
            return program.lastError = error;
        }
        const First first = FirstOf(compiler.Nodes(), program, root);
        // A pattern that can match the empty text may succeed at any position, whatever character
        // stands there, so no start may be skipped for it.
        if (!first.nullable && !first.any) {
            program.firstKnown = true;
            program.firstLow = first.low;
            program.firstHigh = first.high;
        }
        std::tie(program.prefix, program.required) = LiteralRuns(compiler.Nodes(), root);
        program.groupCount = compiler.GroupCount();
        program.memoizable = std::none_of(compiler.Nodes().begin(), compiler.Nodes().end(), [](const Node& node) {
            return node.kind == NodeKind::BackReference || node.kind == NodeKind::Negate;
        });
        program.lastError = kRegExpOk;
        return kRegExpOk;
    } catch (const std::bad_alloc&) {
        program = RegExpProgram{};
        program.caseSensitive = caseSensitive;
        return program.lastError = kRegExpOutOfMemory;
    }
}

} // namespace pellusk
