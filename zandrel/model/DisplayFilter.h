#pragma once
// The display filter's rules: which files a load reads (extension rule), which files the status
// pass drops (difference rule) and when a load reads every folder at once. The live state is
// the application's; the dialog that changes it lives with the views.
#include <QtCore/QString>

struct struct_TreeItem;

/// The filter's flag word.
enum FilterFlags : quint32 {
    FILTER_ALL_EXTENSIONS = 0x1,       ///< every extension
    FILTER_INCLUDE_EXTENSIONS = 0x2,   ///< only files whose extension is in the list
    FILTER_EXCLUDE_EXTENSIONS = 0x4,   ///< only files whose extension is not in the list
    FILTER_BOTH_DIFFERENT = 0x100,     ///< only files different on both sides remain
    FILTER_ANY_DIFFERENT = 0x200,      ///< every file that is not identical remains
    FILTER_ON_MASK = 0xF00,            ///< the filter is on when any of these is set
};

/// The live display filter (the application object holds it).
struct DisplayFilter {
    bool m_bFilterOn = false;
    quint32 m_nFilterFlags = 0;
    QString m_strFilterExt;   ///< normalised list: ";cpp;h;"
    bool m_bExpandAll = false;
};

/// True when a flag word has the filter on.
bool IsFilterOnFlags(quint32 flags);

/// The extension list as the filter keeps it: lower case, blanks removed, "," made ";", one
/// ";" in front and one at the end. An empty text stays empty.
QString NormalizeFilterExtensions(const QString& text);

/// The extension the filter tests: the text after the last "." in lower case; empty when the
/// name has no "." (such a name is never filtered).
QString FilterExtensionOf(const QString& fileName);

/// The extension rule for a file read from disk: true when the file is read. Folders always
/// pass; so does every file while the filter is off or flag 0x1 is set, and a name without ".".
bool PassesExtensionFilter(const DisplayFilter& filter, const QString& fileName);

/// The difference rule of the status pass: true when the record stays. Only files are ever
/// dropped, and only while the filter is on.
bool PassesStatusFilter(const DisplayFilter& filter, const struct_TreeItem* item);

/// True when a load reads every sub-folder at once: the filter is on, expand-all is set and
/// both roots are set.
bool ShouldReadWholeTree(const DisplayFilter& filter, bool bothRootsSet);
