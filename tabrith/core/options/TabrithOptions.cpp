/*
 * Registers the program's options with their defaults in one store, which also loads any values
 * already kept in the registry.
 */
#include "tabrith/core/options/TabrithOptions.h"

CRegOptions theOptions;

void RegisterTabrithOptions(CRegOptions& options)
{
    // Must precede the Add calls, since each builds its key from this root and reads the registry
    // at once.
    options.SetRegistryRoot(QStringLiteral("Varrick\\Tabrith\\"));
    options.AddInt(OPT::IGNORE_SPACE, 0);
    options.AddBool(OPT::IGNORE_BLANKLINES, false);
    options.AddBool(OPT::IGNORE_CASE, false);
    options.AddBool(OPT::AUTOSAVE_WHEN_EXIT, false);
    options.AddBool(OPT::CREATE_BACKUP, false);
    options.AddBool(OPT::SYNTAX_COLOR, true);
    options.AddInt(OPT::DIFF_COLOR_SCHEME, 3);
    options.AddBool(OPT::ALLOW_MIXED_EOL, false);
    options.AddInt(OPT::TAB_SIZE, 4);
}

void RegisterTabrithOptions()
{
    RegisterTabrithOptions(theOptions);
}
