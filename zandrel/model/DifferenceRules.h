#pragma once
// What counts as a difference when the folder list jumps between differences and counts them.
#include <vector>

struct struct_TreeItem;

/// A file different on both sides (nStatus 1).
bool IsDifferentFileItem(const struct_TreeItem* item);
/// A file that is not identical (different, on one side only, or not compared yet); with
/// includeFolders also a folder present on one side only.
bool IsAnyDiffItem(const struct_TreeItem* item, bool includeFolders);

/// Counts over the list's rows (null rows are skipped).
int CountDifferentFiles(const std::vector<struct_TreeItem*>& rows);
/// Files with nStatus 0.
int CountSameFiles(const std::vector<struct_TreeItem*>& rows);
int CountAnyDiffItems(const std::vector<struct_TreeItem*>& rows, bool includeFolders);
