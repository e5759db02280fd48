/*
 * Routes message boxes without creating widgets: the program's handler is asked first, then the
 * default box, and last the dialog answer hook alone. Both boxes live in process hooks that are
 * read afresh for each call.
 */
#include "Common/feedback/Messages.h"
#include "Common/text/StringTable.h"
#include "platform/DialogHook.h"
#include "platform/PathEncoding.h"
#include "platform/ProcessHook.h"

#include <QtCore/QCoreApplication>

#include <string.h>

namespace {

plat::ProcessHook<AppMessageBoxHandler>& programHandler()
{
    // A function-local static is built on first use, so a handler can be installed even while
    // other files' globals are still being initialised.
    static plat::ProcessHook<AppMessageBoxHandler> handler;
    return handler;
}

plat::ProcessHook<AppMessageBoxHandler>& defaultBox()
{
    static plat::ProcessHook<AppMessageBoxHandler> box;
    return box;
}

} // namespace

AppMessageBoxHandler SetAppMessageBoxHandler(AppMessageBoxHandler handler)
{
    return programHandler().set(std::move(handler));
}

AppMessageBoxHandler SetDefaultAppMessageBox(AppMessageBoxHandler box)
{
    return defaultBox().set(std::move(box));
}

int AppMessageBox(const QString& givenText, unsigned style, int helpId, const QString& title)
{
    // Paths in a message show a byte that is not UTF-8 as "\xHH", never as another name.
    const QString text = plat::displayPath(givenText);
    const QString caption = plat::displayPath(title.isEmpty() ? QCoreApplication::applicationName() : title);
    // The local copy keeps the function alive during the call even if another handler is installed
    // meanwhile.
    if (const AppMessageBoxHandler handler = programHandler().get())
        return handler(text, caption, style, helpId);
    if (const AppMessageBoxHandler box = defaultBox().get())
        return box(text, caption, style, helpId);
    // 0 is none of the button ids, so a caller can tell a missing answer from a press.
    return plat::answerBeforeShowing({.kind = QStringLiteral("CMessageBoxDialog"), .title = caption, .text = text,
                                      .style = style, .id = helpId})
        .value_or(0);
}

int FormatMessageBox(int stringId, const QString& argument, unsigned style, int helpId)
{
    QString text = LoadResString(stringId);
    text.replace(QStringLiteral("%1"), argument);
    // A caller without an identifier of its own gets the string's: stringId 9007 with helpId 0 is
    // passed on as 9007.
    return AppMessageBox(text, style, helpId != 0 ? helpId : stringId);
}

QString FormatSystemError(int errorCode)
{
    // glibc names every number it knows; for the others strerror only makes up "Unknown error".
    if (::strerrorname_np(errorCode) == nullptr)
        return QStringLiteral("?");
    char buffer[512];
    const char* message = ::strerror_r(errorCode, buffer, sizeof buffer);
    return QString::fromLocal8Bit(message) + u'\n';
}
