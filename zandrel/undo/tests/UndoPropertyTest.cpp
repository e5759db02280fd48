// The undo engine's operations, undo and redo in random sequences on a failing disk
// (UndoSequence.h says what is drawn and what is checked). The suite runs a few seeds;
// tools/undo-sequences.sh runs thousands.
#include "UndoSequence.h"

#include <gtest/gtest.h>

namespace {

// One sequence in four has the user change the trees between the steps as well.
void runOne(unsigned seed)
{
    UndoSequence(seed, seed % 4 == 3).Run(30);
}

void runOneInMemory(unsigned seed)
{
    UndoSequence(seed, seed % 4 == 3, testsupport::FsKind::Memory).Run(30);
}

TEST(UndoProperty, RandomSequencesNeverLoseAFileAndUndoToTheStart)
{
    RunUndoSequences(25, runOne);
}

TEST(UndoProperty, SeedsThatFoundFaults)
{
    // 6: a folder merged into by a copy came back from the undo with another mode.
    // 817: a backup copy the disk would not remove kept a folder made by a copy from going;
    // 344: such a copy inside a folder deleted since was left when the folder came back.
    RunUndoSeeds({6, 817, 344}, runOne);
}

TEST(UndoProperty, RandomSequencesInMemory)
{
    RunUndoSequences(25, runOneInMemory);
    RunUndoSeeds({6, 817, 344}, runOneInMemory);
}

} // namespace
