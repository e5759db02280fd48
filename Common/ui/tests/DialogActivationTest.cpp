/*
 * Checks that shown dialogs ask for the focus, by recording the requests in a replaced activator.
 * ActivationRequests has to exist before the first show, and Settle lets the requests, which come
 * after show has returned, arrive.
 */
#include "Common/ui/DialogActivation.h"


#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMainWindow>

#include <gtest/gtest.h>

namespace {

// The dialogs asked to take the focus while it lives, by window title.
class ActivationRequests {
public:
    ActivationRequests()
    {
        ActivateDialogsWhenShown();
        // The callback holds this object, so the activator it replaces is kept and put back by the
        // destructor.
        m_previous = SetDialogActivator([this](QWidget& dialog) { titles << dialog.windowTitle(); });
    }
    ~ActivationRequests() { SetDialogActivator(std::move(m_previous)); }
    QStringList titles;

private:
    DialogActivator m_previous;
};

void Settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

} // namespace

TEST(DialogActivation, EveryShownDialogAsksForTheFocusOnce)
{
    ActivationRequests requests;
    QMainWindow frame;
    frame.setWindowTitle(QStringLiteral("frame"));
    frame.show();

    QDialog modeless(&frame);
    modeless.setWindowTitle(QStringLiteral("display filter"));
    modeless.show();
    Settle();

    QDialog modal(&frame);
    modal.setWindowTitle(QStringLiteral("sync preview"));
    // Set up before exec, which does not return until the dialog is closed.
    QTimer::singleShot(50, &modal, [&modal] { modal.reject(); });
    modal.exec();
    Settle();

    EXPECT_EQ(requests.titles, QStringList({"display filter", "sync preview"}))
        << "the main window is no dialog; each dialog once";
}

TEST(DialogActivation, ADialogGoneBeforeItsTurnIsLeftAlone)
{
    ActivationRequests requests;
    {
        QDialog dialog;
        dialog.setWindowTitle(QStringLiteral("gone"));
        dialog.show();
    }
    // The dialog is already destroyed here; a request made within show itself would have been
    // recorded by now.
    Settle();
    EXPECT_TRUE(requests.titles.isEmpty());
}
