#pragma once
// Message texts and the application's message box.
//
// Every message box of the common library goes through AppMessageBox, which shows no widget
// itself: a program that has its own message box (a CMessageBoxDialog that keeps remembered
// answers per session, say) installs it with SetAppMessageBoxHandler; without one the default
// box shows. A program with widgets makes the suite's CMessageBoxDialog that default at start
// (UseSuiteMessageBox, Common/ui/MessageBoxDialog.h). Without any box only the dialog answer
// hook can answer (kind "CMessageBoxDialog"), so tests answer every box either way.
#include "Common/feedback/MessageBoxConstants.h"
#include "Common/text/PrintfFormat.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

/// Shows text in a message box of the given style (MB_* and MBF_* flags); helpId identifies the
/// message (0 when none). An empty title means the application's name. Returns the id of the
/// button pressed (IDOK, IDYES, ...); 0 when no box can be shown (a process without widgets
/// and no hook answer).
int AppMessageBox(const QString& text, unsigned style, int helpId = 0, const QString& title = {});

using AppMessageBoxHandler = std::function<int(const QString& text, const QString& title, unsigned style, int helpId)>;
/// Installs the program's own message box for AppMessageBox; an empty function goes back to the
/// default one. Returns the previous handler.
AppMessageBoxHandler SetAppMessageBoxHandler(AppMessageBoxHandler handler);
/// Installs the default box, the one AppMessageBox shows when the program has no handler of its
/// own; an empty function leaves only the dialog answer hook (a dialog no hook answers then
/// gives 0, and ends a test run). Returns the previous default.
AppMessageBoxHandler SetDefaultAppMessageBox(AppMessageBoxHandler box);

/// Shows string number stringId with "%1" replaced by argument, in a box of the given style,
/// identified by helpId (by stringId when helpId is 0). Returns the button pressed.
int FormatMessageBox(int stringId, const QString& argument, unsigned style, int helpId = 0);

/// The format filled with the arguments, printf-style (PrintfFormat.h).
template <typename... Args>
QString FormatString(const QString& format, const Args&... args)
{
    return FormatText(format, args...);
}

/// The system's message text for an error number (errno), ending in a line break as the
/// system's message texts do; "?" for a number the system has no text for.
QString FormatSystemError(int errorCode);
