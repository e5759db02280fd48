#include "Common/feedback/Messages.h"
#include "Common/ui/MessageBoxDialog.h"
#include "Common/text/StringTable.h"
#include "platform/DialogHook.h"
#include "platform/ProcessHook.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QApplication>

#include <string.h>

namespace {

plat::ProcessHook<AppMessageBoxHandler>& programHandler()
{
    static plat::ProcessHook<AppMessageBoxHandler> handler;
    return handler;
}

// The default box is the suite's own, so that a program without a handler still gets every
// button set and flag the style asks for. A process without widgets cannot show one: only the
// hook may answer there.
int showSuiteMessageBox(const QString& text, const QString& title, unsigned style, int helpId)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return plat::askDialogAnswerHook({.kind = QStringLiteral("CMessageBoxDialog"), .title = title, .text = text,
                                          .style = style, .id = helpId})
            .value_or(0);
    CMessageBoxDialog box(QApplication::activeWindow(), text, title, style, static_cast<unsigned>(helpId));
    return box.DoModal();
}

} // namespace

AppMessageBoxHandler SetAppMessageBoxHandler(AppMessageBoxHandler handler)
{
    return programHandler().set(std::move(handler));
}

int AppMessageBox(const QString& text, unsigned style, int helpId, const QString& title)
{
    const QString caption = title.isEmpty() ? QCoreApplication::applicationName() : title;
    if (const AppMessageBoxHandler handler = programHandler().get())
        return handler(text, caption, style, helpId);
    return showSuiteMessageBox(text, caption, style, helpId);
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
    char buffer[512];
    const char* message = ::strerror_r(errorCode, buffer, sizeof buffer);
    return QString::fromLocal8Bit(message) + u'\n';
}
