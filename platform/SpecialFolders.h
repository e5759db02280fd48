#pragma once
// The shell's special folders, on the user's XDG folders. Folders the desktop does not have
// (SendTo, Start menu) are folders of our own under $XDG_DATA_HOME/Varrick/.
#include <QtCore/QString>

namespace plat {

enum class SpecialFolder {
    Home,
    Desktop,
    Documents,
    LocalAppData,   // $XDG_DATA_HOME (~/.local/share)
    AppData,        // $XDG_CONFIG_HOME (~/.config)
    SendTo,         // $XDG_DATA_HOME/Varrick/SendTo
    StartMenu,      // $XDG_DATA_HOME/Varrick/Start Menu
    Programs,       // $XDG_DATA_HOME/Varrick/Start Menu/Programs
};

/// The folder's path without trailing "/". create = true makes it when missing. "" when
/// it cannot be had.
QString specialFolder(SpecialFolder which, bool create = false);

} // namespace plat
