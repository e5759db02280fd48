/*
 * Shows the application's message boxes. AppMessageBox fills in a missing title and passes the
 * question to the installed handler or, without one, to a plain QMessageBox built from the style
 * flags, whose standard buttons are translated back to command ids such as IDYES. The handler is
 * shared by the whole process and guarded by g_handlerMutex.
 */
#include "Common/Messages.h"
#include "Common/StringTable.h"
#include "platform/ModalDialog.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <mutex>
#include <string.h>

namespace {

std::mutex g_handlerMutex;
AppMessageBoxHandler g_handler;

struct BoxButton {
    QMessageBox::StandardButton standard;
    int id;
    const char* caption;   // the caption the Windows box shows, for the hook and the user
};

QList<BoxButton> buttonsOf(unsigned style)
{
    // A type with no case here gets a single OK button, so the list is never empty and
    // showPlainMessageBox can fall back on its first entry.
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {{QMessageBox::Ok, IDOK, "OK"}, {QMessageBox::Cancel, IDCANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE:
        return {{QMessageBox::Abort, IDABORT, "&Abort"}, {QMessageBox::Retry, IDRETRY, "&Retry"},
                {QMessageBox::Ignore, IDIGNORE, "&Ignore"}};
    case MB_YESNOCANCEL:
        return {{QMessageBox::Yes, IDYES, "&Yes"}, {QMessageBox::No, IDNO, "&No"},
                {QMessageBox::Cancel, IDCANCEL, "Cancel"}};
    case MB_YESNO:
        return {{QMessageBox::Yes, IDYES, "&Yes"}, {QMessageBox::No, IDNO, "&No"}};
    case MB_RETRYCANCEL:
        return {{QMessageBox::Retry, IDRETRY, "&Retry"}, {QMessageBox::Cancel, IDCANCEL, "Cancel"}};
    case MB_CANCELTRYCONTINUE:
        // Qt has no Try Again or Continue button: Retry and Ignore carry those captions.
        return {{QMessageBox::Cancel, IDCANCEL, "Cancel"}, {QMessageBox::Retry, IDTRYAGAIN, "&Try Again"},
                {QMessageBox::Ignore, IDCONTINUE, "&Continue"}};
    default:
        return {{QMessageBox::Ok, IDOK, "OK"}};
    }
}

QMessageBox::Icon iconOf(unsigned style)
{
    // The icon codes share bits, 0x30 being 0x10 and 0x20 together, so the masked value is
    // compared as a whole.
    switch (style & MB_ICONMASK) {
    case MB_ICONHAND:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONASTERISK:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

int showPlainMessageBox(const QString& text, const QString& title, unsigned style, int helpId)
{
    const QList<BoxButton> buttons = buttonsOf(style);
    plat::DialogRequest request;
    request.kind = QStringLiteral("CMessageBoxDialog");
    request.title = title;
    request.text = text;
    request.style = style;
    request.id = helpId;
    for (const BoxButton& b : buttons)
        request.buttons << QString::fromLatin1(b.caption);

    QMessageBox box(iconOf(style), title, text, QMessageBox::NoButton, QApplication::activeWindow());
    // Setting the text replaces Qt's own caption, so the box shows the same strings as the request
    // lists.
    for (const BoxButton& b : buttons)
        box.addButton(b.standard)->setText(QString::fromLatin1(b.caption));
    // MB_DEFBUTTON2 (0x100) gives index 1. An index past the end falls back on the first button:
    // MB_YESNO with MB_DEFBUTTON3 gives 2 for a list of two, so Yes becomes the default.
    const qsizetype def = qsizetype((style & MB_DEFMASK) >> 8);
    box.setDefaultButton(buttons.at(def < buttons.size() ? def : 0).standard);

    const int result = plat::execModal(box, request);
    // The hook answers with a button id; the box itself with its standard button.
    for (const BoxButton& b : buttons) {
        // A press on Try Again arrives as Qt's Retry and leaves as IDTRYAGAIN. A button id from
        // the hook matches nothing here and passes through unchanged; Qt's button values lie far
        // above these ids, so the two cannot be confused.
        if (result == int(b.standard))
            return b.id;
    }
    return result;
}

} // namespace

AppMessageBoxHandler SetAppMessageBoxHandler(AppMessageBoxHandler handler)
{
    std::lock_guard lock(g_handlerMutex);
    AppMessageBoxHandler previous = std::move(g_handler);
    g_handler = std::move(handler);
    return previous;
}

int AppMessageBox(const QString& text, unsigned style, int helpId, const QString& title)
{
    const QString caption = title.isEmpty() ? QCoreApplication::applicationName() : title;
    AppMessageBoxHandler handler;
    {
        std::lock_guard lock(g_handlerMutex);
        // The handler is copied here and called after the lock is released, so it may itself show
        // a box or install another handler without deadlocking.
        handler = g_handler;
    }
    if (handler)
        return handler(text, caption, style, helpId);
    return showPlainMessageBox(text, caption, style, helpId);
}

int FormatMessageBox(int stringId, const QString& argument, unsigned style, int helpId)
{
    QString text = LoadResString(stringId);
    text.replace(QStringLiteral("%1"), argument);
    return AppMessageBox(text, style, helpId != 0 ? helpId : stringId);
}

QString FormatSystemError(int errorCode)
{
    // glibc names every number it knows; for the others strerror only makes up "Unknown error".
    if (::strerrorname_np(errorCode) == nullptr)
        return QStringLiteral("?");
    // The GNU strerror_r may return a fixed string and leave the buffer untouched, so only the
    // returned pointer is used.
    char buffer[512];
    const char* message = ::strerror_r(errorCode, buffer, sizeof buffer);
    return QString::fromLocal8Bit(message) + u'\n';
}
