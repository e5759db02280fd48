#pragma once
// The dialog answer hook: every modal dialog and message box of the suite asks it first, so
// that a test answers the dialog and a headless run never blocks. Without a hook the dialog
// shows normally.
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <optional>

namespace plat {

/// What a dialog tells the hook about itself.
struct DialogRequest {
    QString kind;          // class name of the dialog ("CMessageBoxDialog", "CProgressWnd", ...)
    QString title;
    QString text;          // message text, where there is one
    unsigned int style = 0; // message-box style flags, where there are any
    int id = 0;            // message or dialog identifier, 0 when none
    QStringList buttons;   // button texts in the order shown, for the hook's checks
};

/// Returns the answer the dialog is to give (its exec() result, a button id), or nullopt to
/// let the dialog show normally.
using DialogAnswerHook = std::function<std::optional<int>(const DialogRequest&)>;

/// Installs a hook process-wide; returns the previous one. An empty function removes it.
DialogAnswerHook setDialogAnswerHook(DialogAnswerHook hook);
bool hasDialogAnswerHook();
/// Asks the installed hook. nullopt when there is none or it lets the dialog show.
std::optional<int> askDialogAnswerHook(const DialogRequest& request);
/// What a dialog about to show asks: the hook's answer, or nullopt to show itself. Under test
/// (ZANDREL_TESTING set) a dialog that no hook answers is a test fault: it is reported on
/// standard error and the process aborts rather than block a headless run.
std::optional<int> answerBeforeShowing(const DialogRequest& request);

/// A field of a dialog's one-line record (the start script's box record, Common/ui/StartScript.h,
/// read back by the tests that start a built program): "\\", tab, CR and LF escaped, so that the
/// fields joined by tabs stay one line.
QString escapeRecordField(const QString& field);
/// The field an escaped one stands for.
QString unescapeRecordField(const QString& field);

} // namespace plat
