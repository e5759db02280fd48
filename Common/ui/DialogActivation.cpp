#include "Common/ui/DialogActivation.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtWidgets/QDialog>

namespace {

DialogActivator& Activator()
{
    static DialogActivator activator;
    return activator;
}

void Activate(QWidget& dialog)
{
    if (const DialogActivator& activator = Activator()) {
        activator(dialog);
        return;
    }
    dialog.activateWindow();
    dialog.raise();
}

class ShownDialogWatcher : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            auto* dialog = qobject_cast<QDialog*>(watched);
            // Once the window is mapped: a request for a window not yet on the screen is dropped
            // by some window managers. The dialog as context drops the request if it goes first.
            if (dialog && dialog->isWindow())
                QTimer::singleShot(0, dialog, [dialog] {
                    if (dialog->isVisible())
                        Activate(*dialog);
                });
        }
        return false;
    }
};

} // namespace

void ActivateDialogsWhenShown()
{
    static ShownDialogWatcher* watcher = nullptr;
    if (watcher || !QCoreApplication::instance())
        return;
    watcher = new ShownDialogWatcher;
    watcher->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(watcher);
}

DialogActivator SetDialogActivator(DialogActivator activator)
{
    DialogActivator previous = std::move(Activator());
    Activator() = std::move(activator);
    return previous;
}
