#pragma once
// The result of a compare: difference blocks in file order. The compare driver appends them
// with their real line numbers and operation; the compare document then fills in where each
// block lies in the two panes (ghost lines counted) and chains the blocks that count as
// differences; panes, the location pane and the navigation commands read the list.
#include <cstdint>
#include <vector>

/// Operation of a block.
enum DiffOpCode : std::uint8_t {
    DO_NONE = 0,      ///< only in a default block
    DO_REMOVED = 1,   ///< lines only in the left file
    DO_CHANGED = 2,   ///< lines on both sides differ
    DO_ADDED = 3,     ///< lines only in the right file
    DO_IGNORED = 4,   ///< a change that the compare options make ignorable
};

/// One difference block. Lines are 0-based; a side without lines has last = first - 1.
struct DiffRangeInfo {
    std::int32_t leftFirst = 0;
    std::int32_t leftLast = 0;
    std::int32_t rightFirst = 0;
    std::int32_t rightLast = 0;
    std::int32_t leftPaneFirst = 0;     ///< first line of the block in the left pane, ghost lines counted
    std::int32_t leftPaneLast = 0;
    std::int32_t rightPaneFirst = 0;
    std::int32_t rightPaneLast = 0;
    std::int32_t leftGhostFirst = 0;    ///< first ghost line inserted into the left pane, -1 for none
    std::int32_t rightGhostFirst = 0;
    DiffOpCode op = DO_NONE;
    std::int32_t nextLink = -1;         ///< next block that is not DO_IGNORED, -1 for none
    std::int32_t prevLink = -1;         ///< previous block that is not DO_IGNORED, -1 for none

    /// The eleven fields before the links (the links are not compared).
    bool sameFields(const DiffRangeInfo& other) const;
};

class CDiffRangeList {
public:
    /// Holds 64 default blocks until the first Reset.
    CDiffRangeList();

    /// Size 0, storage freed, no significant block.
    void Reset();
    int GetSize() const { return int(m_blocks.size()); }
    /// The block at an index; nullptr outside the list.
    DiffRangeInfo* GetAt(int index);
    const DiffRangeInfo* GetAt(int index) const;
    /// Copies the eleven fields before the links into block; 0 (and those fields cleared) for
    /// an index outside the list, else 1.
    int GetDiff(int index, DiffRangeInfo& block) const;
    /// Stores the eleven fields and sets both links to -1; 0 and nothing changed at or beyond
    /// the end. A negative index throws std::invalid_argument.
    int SetDiff(int index, const DiffRangeInfo& block);
    /// Appends a block with both links -1 and returns its index.
    int AddDiff(const DiffRangeInfo& block);
    /// Makes room for count more blocks, so that appending them moves nothing (when the memory
    /// is there; without it nothing changes).
    void ReserveMore(int count);

    int CountSignificant() const;
    /// Whether the block at an index inside the list is not DO_IGNORED.
    bool IsSignificant(int index) const;
    bool HasSignificant() const { return firstSignificant != -1; }
    int GetFirstSignificant() const { return firstSignificant; }
    int GetLastSignificant() const { return lastSignificant; }
    DiffRangeInfo* FirstSignificantBlock();
    DiffRangeInfo* LastSignificantBlock();
    /// The links of a block; an index outside the list throws std::invalid_argument.
    int GetNextLink(int index) const;
    int GetPrevLink(int index) const;

    /// Links the significant blocks in order; call after the pane lines are stored.
    void BuildSignificantChain();

    /// Index of the block whose left-pane lines contain the line, else -1.
    int FindBlockAtLine(int line) const;
    /// 1 and the block's index when a block contains the line; otherwise 0 and the index of
    /// the first block starting at or after it (-1 when none).
    int FindBlockAtOrAfterLine(int line, int& index) const;
    /// First significant block whose leftPaneFirst is at or after the line, else -1.
    int NextSignificantBlock(int line) const;
    /// Last significant block whose leftPaneLast is at or before the line, else -1.
    int PrevSignificantBlock(int line) const;

    int firstSignificant = -1;
    int lastSignificant = -1;

private:
    const DiffRangeInfo& checkedAt(int index) const;

    std::vector<DiffRangeInfo> m_blocks;
};
