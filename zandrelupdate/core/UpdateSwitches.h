#pragma once
// The updater's one command-line switch: "-" or "/" in front, any case.
#include <QtCore/QStringList>

enum class UpdateSwitch { None, Tray, Config, CallMe, Force2Update, OnlyCheckAndReturn, Unknown };

struct UpdateCommand {
    UpdateSwitch which = UpdateSwitch::None;  ///< None: no argument or more than one
    bool setupCleanup = false;                ///< the argument is exactly "-TRAY"
    QString argument;
};

/// The command of args (without the program name).
UpdateCommand ParseUpdateCommand(const QStringList& args);
