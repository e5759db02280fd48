#pragma once
// The engine entries of the resource compare: the compare with its report, the merge and
// extract writers, and the processed files of the side-by-side display. Every output is
// appended to the output file (a report or merged file the dialog made in the private
// temporary folder); the input files are never written.
#include "rondavy/core/RcsLink.h"
#include "rondavy/core/RcsReaders.h"

#include <QtCore/QString>

/// Compares Rcs #1 (path1, the target) with Rcs #2 (path2, the reference), or writes the two
/// processed files for the side-by-side display. Results: 11 path1 empty, 21 path2 empty, 10
/// output path empty or a file cannot be read, -1 Rcs #1 missing or the user refused a line,
/// -2 Rcs #2 missing; compare: 1 a difference was reported, 0 none; display: the readers'
/// result (1 or 99).
int CompareResourceFiles(QString path1, QString path2, QString comment, QString delimiter, QString sign1,
                         QString sign2, QString outputPath, std::uint32_t options);
/// Walks the two sorted lists and appends the report: 1 when an entry was written, 0 when
/// none, -1 for a merge option, 10 when the report cannot be written.
int compareRcsLink(const RcsList& list1, const RcsList& list2, const QString& path1, const QString& path2,
                   const QString& outputPath, const QString& specifiers, std::uint32_t options, bool isResourceScript);

QString ExtractPrintfSpecifiers(const QString& text, QChar sign);
QString ExtractPairedSpecifiers(const QString& text, QChar open, QChar close);
QString CompareFormatSpecifiers(const QString& specifiers, const QString& value1, const QString& value2);
QString CompareQuoteCounts(const QString& value1, const QString& value2, bool evenCountsAllowed);

/// Merge or extract (options) of the reference (Rcs #2) with the target (Rcs #1). Results: 1
/// written, 99 written after a line was taken as a comment, 0 nothing to write, 10 a path is
/// empty, an input is missing or unreadable or the output cannot be written, -1 refused.
int MergeResourceFiles(QString referencePath, QString targetPath, QString comment, QString delimiter,
                       QString outputPath, std::uint32_t options);

int MergeRcStringTables(const RcsList& target, const RcsList& reference, const QString& targetPath,
                        const QString& referencePath, const QString& outputPath, std::uint32_t options);
int ExtractRcItems(const RcsList& target, const RcsList& reference, const QString& targetPath,
                   const QString& referencePath, const QString& outputPath, std::uint32_t options);
/// A string line: four blanks, the id padded to column 30, the text.
QString FormatStringLine(const QString& id, const QString& text);
QString FormatMenuItem(const QString& keyword, const QString& text, const QString& id, const QString& popupPath,
                       const QString& section, const QString& prefix);

/// The writers of the other formats. targetItems: the target as the driver already read it
/// (null: the writer reads targetPath itself), so that no question is asked twice.
int MergeMcFiles(const QString& referencePath, const QString& targetPath, std::uint32_t options,
                 const QString& outputPath, RcsList& reference, const RcsList* targetItems = nullptr);
int MergeMtxFiles(const QString& referencePath, const QString& targetPath, std::uint32_t options,
                  const QString& outputPath, RcsList& reference, const RcsList* targetItems = nullptr);
int MergeKeyValueFiles(const QString& referencePath, const QString& targetPath, const QString& comment,
                       const QString& delimiter, std::uint32_t options, const QString& outputPath, RcsList& reference,
                       const RcsList* targetItems = nullptr);
int MergeResxFiles(RcsList& target, RcsList& reference, const QString& referenceHeader,
                   const QString& referenceTrailer, const QString& targetPath, const QString& referencePath,
                   const QString& outputPath, std::uint32_t options);

/// Appends one list to a processed file as the format shows it. False when the file could not
/// be written (a link or a folder in its place, no room...).
bool DumpResourceItems(const RcsList& list, const QString& path, const QString& formatName);
/// An entry template with its name and value placeholders filled.
QString FillTemplate(const QString& tmpl, const QString& name, const QString& value);

/// The run's format from a path's extension: "RC", "MC", "MTX", "RESX", or the key-value
/// format named by the extension in capitals.
QString ResourceFormatName(const QString& path);
/// The "_utf8" copy of a RESX input: written beside it unless a different file of that name
/// is there and the user does not agree to replace it. 1 written (or already there as it would
/// be), 0 the user kept the other file, -1 it could not be written (a link or anything but a
/// regular file stands at its name, or the write failed).
int WriteResxUtf8Copy(const QString& inputPath, const ResxText& text, const RcsList& list);
/// The sorted text of a RESX input (ResxSortedText) written to a processed file (UTF-8,
/// written anew). False when it could not be written.
bool WriteResxProcessedFile(const QString& path, const ResxText& text, const RcsList& list);
