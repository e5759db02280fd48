/*
 * Every access to the board goes through one helper, which yields null unless the application
 * object is a GUI one.
 */
#include "Common/ui/Clipboard.h"

#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

namespace {
QClipboard* clipboard()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}
} // namespace

bool CopyTextToClipboard(const QString& text)
{
    QClipboard* board = clipboard();
    if (text.isEmpty() || !board)
        return false;
    board->setText(text);
    // setText reports nothing, so the text is read back: a difference means the copy did not take.
    return board->text() == text;
}

bool GetClipboardText(QString& text)
{
    QClipboard* board = clipboard();
    if (!board || !IsClipboardTextAvailable())
        return false;
    text = board->text();
    return true;
}

bool IsClipboardTextAvailable()
{
    QClipboard* board = clipboard();
    const QMimeData* data = board ? board->mimeData() : nullptr;
    return data && data->hasText();
}

unsigned GetUnicodeClipboardFormat()
{
    return 13;
}
