/*
 * Holds the wording of the compare document's messages and difference counter as inline constants,
 * which several sources can include without clashing definitions. CTabrithDoc converts the texts
 * it shows with fromLatin1, so they must stay within Latin-1. It fills %1 and %2 at run time,
 * paths by replace and counts by arg, so a reworded text must keep its placeholders.
 */
#pragma once
// Texts of the compare document's messages.

inline constexpr const char* kReadOnlyTargetText =
    "The read-only attribute which is currently set to this file\nwill be removed to continue \"Save\" opearion.";
inline constexpr const char* kCannotOpenFile = "Cannot open file\n%1\n\n%2";              // 17221
// Shown when a read fails without giving an error text; with one, kCannotOpenFile is used.
inline constexpr const char* kFileNotFound = "File not found: %1";                       // 17216
inline constexpr const char* kNotARegularFile = "Cannot open file\n%1\n\nIt is not a regular file.";
// Names one path even when both files changed: the left one.
inline constexpr const char* kFileChangedSinceScan =
    "Another application has updated file\n%1\nsince Tabrith scanned it last time.\n\nIf you want to refresh "
    "files close current file compare and load files again.";                           // 17243
inline constexpr const char* kCompareError = "An error occurred while comparing the files.";   // 18003
// Stands for result 3 of CompareSides: the pair could not be created, or a copy not written whole.
inline constexpr const char* kTempFilesError =
    "Temporary files could not be created. Check your temporary path settings.";         // 18005
inline constexpr const char* kBinaryFiles = "Binary files cannot be visually compared."; // 18004
inline constexpr const char* kNotInSync =
    "Cannot view differences when documents are not in synch.\n\nRefresh documents before continuing."; // 17300
inline constexpr const char* kFileChangedSinceLoad =
    "Another application has updated file\n%1\nsince Tabrith loaded it.\n\nOverwrite changed file?"; // 17241
inline constexpr const char* kBackupFailed = "Unable to backup original file:\n%1\n\nContinue anyway?";
inline constexpr const char* kReadOnlyHint = "\tPlease ensure it is not read-only.\n";    // 2110
inline constexpr const char* kSaveFailed =
    "Saving file failed.\n\t%1\n\tREASON: %2\nDo you want to:\n\t- use a different filename (Press Ok)\n\t- abort "
    "the current operation (Press Cancel)?";                                             // 2111
inline constexpr const char* kSaveLeftAs = "Save Left File As";                          // 17244
inline constexpr const char* kSaveRightAs = "Save Right File As";                        // 17245
inline constexpr const char* kFileSaveTitle = "File Save";                               // 2114
inline constexpr const char* kFilesModified = "File(s) modified:\n%1\nDo you want to save?"; // 2113
inline constexpr const char* kDocTitle = "File Comparison";                              // 16801
// %1 counts significant blocks only: with blocks significant, ignored, significant and index 2
// current, it reads "Difference 2 of 2".
inline constexpr const char* kDiffOf = "Difference %1 of %2";                            // 16836
inline constexpr const char* kOneDiff = "1 Difference Found";                            // 16838
inline constexpr const char* kDiffsFound = "%1 Differences Found";                       // 16837
// Also shown when the list holds blocks but none is significant.
inline constexpr const char* kIdentical = "Identical";                                   // 17733
