/*
 * Finds the differing middle of two lines with two index pairs, one walking forward from the
 * starts and one backward from the ends. When the mode ignores white space, the outer white space
 * is trimmed first. The backward scan runs only if the forward one stopped before using up a line,
 * and it gives up once an index falls below the forward stop. Positions count UTF-16 units.
 */
#include "tabrith/engine/LineDiff.h"

#include "Common/text/CharClasses.h"

namespace stringdiffs {

void FindDiffBounds(QStringView left, QStringView right, bool caseSensitive, int whitespaceMode,
                    int& leftBegin, int& rightBegin, int& leftEnd, int& rightEnd)
{
    const int m = int(left.size());
    const int n = int(right.size());
    leftBegin = rightBegin = leftEnd = rightEnd = 0;

    // With one side empty, the whole other line is the difference: "" against "abc" gives 0..-1
    // and 0..2.
    if (m == 0 || n == 0) {
        if (m == 0 && n == 0)
            leftBegin = rightBegin = -1;
        leftEnd = m - 1;
        rightEnd = n - 1;
        return;
    }

    const QChar* L = left.data();
    const QChar* R = right.data();
    const bool skipSpace = whitespaceMode == 1 || whitespaceMode == 2;
    const bool amountOnly = whitespaceMode == 1;
    auto same = [caseSensitive](QChar a, QChar b) {
        return a == b || (!caseSensitive && a.toUpper() == b.toUpper());
    };

    int pl = 0, pr = 0;
    int ql = m - 1, qr = n - 1;
    if (skipSpace) {
        // Trimming leaves at least one character, so an all-blank line keeps its last blank.
        while (pl < ql && IsSpaceChar(L[pl]))
            ++pl;
        while (pr < qr && IsSpaceChar(R[pr]))
            ++pr;
        while (ql > pl && IsSpaceChar(L[ql]))
            --ql;
        while (qr > pr && IsSpaceChar(R[qr]))
            --qr;
    }

    // Forward scan. The first step has no previous one to compare with.
    bool usedUp = false;
    int lastPl = -1, lastPr = -1;
    for (;;) {
        // A round that moved neither index ends the scan. Without this, "a" against a single blank
        // would loop forever in mode 2, because the skip on the right stops at qr.
        if (pl == lastPl && pr == lastPr)
            break;
        lastPl = pl;
        lastPr = pr;
        if (pl > ql) {
            if (pr > qr)
                leftBegin = rightBegin = leftEnd = rightEnd = -1;
            usedUp = true;
            break;
        }
        if (pr > qr) {
            usedUp = true;
            break;
        }
        if (skipSpace && IsSpaceChar(L[pl])) {
            // Mode 1 needs white space on both sides but not equal amounts: for "a  b" and "a b"
            // the indexes go from 1 to 3 and from 1 to 2.
            if (amountOnly && !IsSpaceChar(R[pr]))
                break;
            // Over the whole run on both sides, but never past the end of a line.
            while (pl < m && IsSpaceChar(L[pl]))
                ++pl;
            while (pr < n && IsSpaceChar(R[pr]))
                ++pr;
            continue;
        }
        if (skipSpace && IsSpaceChar(R[pr])) {
            if (amountOnly)
                break;
            while (pr < qr && IsSpaceChar(R[pr]))
                ++pr;
            continue;
        }
        if (!same(L[pl], R[pr]))
            break;
        ++pl;
        ++pr;
    }

    leftBegin = pl > ql ? -1 : pl;
    rightBegin = pr > qr ? -1 : pr;
    if (usedUp) {
        leftEnd = ql;
        rightEnd = qr;
        return;
    }

    // Backward scan after a mismatch.
    int lastQl = -2, lastQr = -2;
    // For "abXcd" and "abYYcd" the forward scan stopped at 2 and 2; this one peels "cd" and leaves
    // 2..2 and 2..3.
    for (;;) {
        if (ql == lastQl && qr == lastQr)
            break;
        lastQl = ql;
        lastQr = qr;
        // One side is used up, as with "abc" and "abbc": the ends become 1 and 2, so the left part
        // is empty at 2.
        if (ql < pl) {
            if (qr < pr)
                leftBegin = rightBegin = leftEnd = rightEnd = -1;
            break;
        }
        if (qr < pr)
            break;
        if (skipSpace && IsSpaceChar(L[ql])) {
            if (amountOnly && !IsSpaceChar(R[qr]))
                break;
            while (ql > pl && IsSpaceChar(L[ql]))
                --ql;
            while (qr > pr && IsSpaceChar(R[qr]))
                --qr;
            continue;
        }
        if (skipSpace && IsSpaceChar(R[qr])) {
            if (amountOnly)
                break;
            while (qr > pr && IsSpaceChar(R[qr]))
                --qr;
            continue;
        }
        if (!same(L[ql], R[qr]))
            break;
        --ql;
        --qr;
    }

    // The left line was peeled down to its start: "bc" against "abc" gives the left a begin of -1,
    // while its end keeps the initial 0.
    if (ql < 0)
        leftBegin = -1;
    else
        leftEnd = ql;
    if (qr < 0)
        rightBegin = -1;
    else
        rightEnd = qr;
}

} // namespace stringdiffs
