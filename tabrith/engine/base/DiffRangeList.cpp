/*
 * Stores the difference blocks of a compare in one vector and answers questions about them by
 * index or by left-pane line. Blocks are appended first, then their pane lines are filled in
 * through GetAt or SetDiff, and last BuildSignificantChain links those that are not DO_IGNORED.
 * The links and the two significant indexes are positions in the vector, so they describe the list
 * as it was when the chain was built. The line searches depend on the pane lines and on the blocks
 * standing in file order.
 */
#include "tabrith/engine/base/DiffRangeList.h"

#include <stdexcept>

namespace {

/// The eleven fields before the links.
void copyFields(DiffRangeInfo& to, const DiffRangeInfo& from)
{
    // The links stay out because they are positions within one list and mean nothing in a copy.
    // GetDiff therefore leaves the caller's links untouched, while SetDiff and AddDiff reset them.
    to.leftFirst = from.leftFirst;
    to.leftLast = from.leftLast;
    to.rightFirst = from.rightFirst;
    to.rightLast = from.rightLast;
    to.leftPaneFirst = from.leftPaneFirst;
    to.leftPaneLast = from.leftPaneLast;
    to.rightPaneFirst = from.rightPaneFirst;
    to.rightPaneLast = from.rightPaneLast;
    to.leftGhostFirst = from.leftGhostFirst;
    to.rightGhostFirst = from.rightGhostFirst;
    to.op = from.op;
}

} // namespace

bool DiffRangeInfo::sameFields(const DiffRangeInfo& o) const
{
    return leftFirst == o.leftFirst && leftLast == o.leftLast && rightFirst == o.rightFirst
        && rightLast == o.rightLast && leftPaneFirst == o.leftPaneFirst && leftPaneLast == o.leftPaneLast
        && rightPaneFirst == o.rightPaneFirst && rightPaneLast == o.rightPaneLast
        && leftGhostFirst == o.leftGhostFirst && rightGhostFirst == o.rightGhostFirst && op == o.op;
}

// GetSize is 64 at this point, so a block added before the first Reset gets index 64, not 0.
CDiffRangeList::CDiffRangeList()
    : m_blocks(64)
{
}

void CDiffRangeList::Reset()
{
    // Swapping with an empty vector gives the memory back, which clear() would not do. Pointers
    // obtained from GetAt are invalid afterwards.
    std::vector<DiffRangeInfo>().swap(m_blocks);
    firstSignificant = -1;
    lastSignificant = -1;
}

// The pointer lasts until the vector moves or is freed, so do not keep it across AddDiff,
// ReserveMore or Reset.
DiffRangeInfo* CDiffRangeList::GetAt(int index)
{
    return index >= 0 && index < GetSize() ? &m_blocks[size_t(index)] : nullptr;
}

const DiffRangeInfo* CDiffRangeList::GetAt(int index) const
{
    return index >= 0 && index < GetSize() ? &m_blocks[size_t(index)] : nullptr;
}

int CDiffRangeList::GetDiff(int index, DiffRangeInfo& block) const
{
    const DiffRangeInfo* found = GetAt(index);
    if (!found) {
        copyFields(block, DiffRangeInfo());
        return 0;
    }
    copyFields(block, *found);
    return 1;
}

// Leaves the links of the neighbours and the two significant indexes alone; after a change of op
// or a reset of links, the chain needs building again.
int CDiffRangeList::SetDiff(int index, const DiffRangeInfo& block)
{
    if (index < 0)
        throw std::invalid_argument("CDiffRangeList::SetDiff: negative index");
    if (index >= GetSize())
        return 0;
    DiffRangeInfo& target = m_blocks[size_t(index)];
    copyFields(target, block);
    target.nextLink = -1;
    target.prevLink = -1;
    return 1;
}

int CDiffRangeList::AddDiff(const DiffRangeInfo& block)
{
    DiffRangeInfo added;
    copyFields(added, block);
    added.nextLink = -1;
    added.prevLink = -1;
    m_blocks.push_back(added);
    return GetSize() - 1;
}

void CDiffRangeList::ReserveMore(int count)
{
    if (count <= 0)
        return;
    try {
        // When reserve throws, the vector is unchanged, so the handler has nothing to restore.
        m_blocks.reserve(m_blocks.size() + size_t(count));
    } catch (const std::exception&) {
        // Only a hint: the blocks are still appended one by one.
    }
}

int CDiffRangeList::CountSignificant() const
{
    int count = 0;
    for (const DiffRangeInfo& b : m_blocks) {
        if (b.op != DO_IGNORED)
            ++count;
    }
    return count;
}

const DiffRangeInfo& CDiffRangeList::checkedAt(int index) const
{
    const DiffRangeInfo* found = GetAt(index);
    if (!found)
        throw std::invalid_argument("CDiffRangeList: index outside the list");
    return *found;
}

bool CDiffRangeList::IsSignificant(int index) const
{
    return checkedAt(index).op != DO_IGNORED;
}

DiffRangeInfo* CDiffRangeList::FirstSignificantBlock()
{
    return firstSignificant == -1 ? nullptr : GetAt(firstSignificant);
}

DiffRangeInfo* CDiffRangeList::LastSignificantBlock()
{
    return lastSignificant == -1 ? nullptr : GetAt(lastSignificant);
}

int CDiffRangeList::GetNextLink(int index) const
{
    return checkedAt(index).nextLink;
}

int CDiffRangeList::GetPrevLink(int index) const
{
    return checkedAt(index).prevLink;
}

// One pass in file order. For the operations changed, ignored, added, the indexes become first 0
// and last 2, block 0 links forward to 2, block 2 links back to 0, and block 1 has no links.
void CDiffRangeList::BuildSignificantChain()
{
    firstSignificant = -1;
    lastSignificant = -1;
    int previous = -1;
    for (int i = 0; i < GetSize(); ++i) {
        DiffRangeInfo& block = m_blocks[size_t(i)];
        if (block.op == DO_IGNORED) {
            block.nextLink = -1;
            block.prevLink = -1;
            continue;
        }
        block.prevLink = previous;
        // A block's successor is known only once it has been found, so the forward link is written
        // from there.
        if (previous != -1)
            m_blocks[size_t(previous)].nextLink = i;
        if (firstSignificant == -1)
            firstSignificant = i;
        lastSignificant = i;
        previous = i;
    }
}

int CDiffRangeList::FindBlockAtLine(int line) const
{
    // Unsigned, so that a negative line lies after every block.
    const auto u = [](int v) { return std::uint32_t(v); };
    if (m_blocks.empty() || u(line) < u(m_blocks.front().leftPaneFirst) || u(line) > u(m_blocks.back().leftPaneLast))
        return -1;
    int low = 0;
    int high = GetSize() - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const DiffRangeInfo& b = m_blocks[size_t(middle)];
        if (u(line) < u(b.leftPaneFirst))
            high = middle - 1;
        else if (u(line) > u(b.leftPaneLast))
            low = middle + 1;
        else
            return middle;
    }
    return -1;
}

// Unlike the search above, the fallback compares signed values, so a negative line finds the first
// block. Ignored blocks count here too.
int CDiffRangeList::FindBlockAtOrAfterLine(int line, int& index) const
{
    index = FindBlockAtLine(line);
    if (index != -1)
        return 1;
    for (int i = 0; i < GetSize(); ++i) {
        if (m_blocks[size_t(i)].leftPaneFirst >= line) {
            index = i;
            break;
        }
    }
    return 0;
}

int CDiffRangeList::NextSignificantBlock(int line) const
{
    for (int i = 0; i < GetSize(); ++i) {
        const DiffRangeInfo& b = m_blocks[size_t(i)];
        if (b.op != DO_IGNORED && b.leftPaneFirst >= line)
            return i;
    }
    return -1;
}

int CDiffRangeList::PrevSignificantBlock(int line) const
{
    // Walks backwards, so the first hit is the nearest. A block that contains the line but ends
    // after it does not qualify.
    for (int i = GetSize() - 1; i >= 0; --i) {
        const DiffRangeInfo& b = m_blocks[size_t(i)];
        if (b.op != DO_IGNORED && b.leftPaneLast <= line)
            return i;
    }
    return -1;
}
