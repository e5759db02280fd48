#pragma once
// The user's special folders as the programs name them: "My Documents" and "Local AppData".
// On this system they are the user's XDG folders (platform/SpecialFolders.h).
#include <QtCore/QString>

/// The user's documents folder, without a trailing "/"; "" (and a log line) when there is none.
QString GetMyDocumentsFolder();
/// The user's local application data folder ($XDG_DATA_HOME), without a trailing "/"; "" when
/// there is none.
QString GetLocalAppDataFolder();
