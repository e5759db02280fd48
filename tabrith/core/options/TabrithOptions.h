#pragma once
// The options of the text compare program and its one store. RegisterTabrithOptions runs once at
// start-up, before the document exists; from then on the program reads theOptions from memory.
#include "tabrith/core/options/RegOptions.h"

namespace OPT {
inline const QString IGNORE_SPACE = QStringLiteral("Settings/IgnoreSpace");
inline const QString IGNORE_BLANKLINES = QStringLiteral("Settings/IgnoreBlankLines");
inline const QString IGNORE_CASE = QStringLiteral("Settings/IgnoreCase");
inline const QString AUTOSAVE_WHEN_EXIT = QStringLiteral("Settings/AutoSaveWhenExit");
inline const QString CREATE_BACKUP = QStringLiteral("Settings/CreateBackupWhenSave");
inline const QString SYNTAX_COLOR = QStringLiteral("Settings/EnableSyntaxColor");
inline const QString DIFF_COLOR_SCHEME = QStringLiteral("Settings/DiffColorScheme");
inline const QString ALLOW_MIXED_EOL = QStringLiteral("Settings/AllowMixedEOL");
inline const QString TAB_SIZE = QStringLiteral("Settings/TabSize");
} // namespace OPT

/// The program's option store.
extern CRegOptions theOptions;

/// Sets the root "Software\Varrick\Tabrith\" and registers the nine options in their order.
void RegisterTabrithOptions();
/// Same, on a store of the caller's (tests).
void RegisterTabrithOptions(CRegOptions& options);
