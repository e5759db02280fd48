#include "Common/ui/StaticLink.h"

#include "platform/Process.h"

#include <QtCore/QUrl>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>

bool IsOpenableLink(const QString& link)
{
    const QString trimmed = link.trimmed();
    if (trimmed.isEmpty() || trimmed != link)
        return false;
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("mailto"))
        return !url.path().isEmpty();
    if (scheme == QStringLiteral("file"))
        return !url.toLocalFile().isEmpty();
    return (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) && !url.host().isEmpty();
}

CStaticLink::CStaticLink(QWidget* parent) : QLabel(parent)
{
    Construct();
}

CStaticLink::CStaticLink(const QString& text, QWidget* parent) : QLabel(parent)
{
    Construct();
    setText(text);
}

void CStaticLink::Construct()
{
    // The text is shown as written, never as markup, and the label opens nothing by itself.
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setOpenExternalLinks(false);
    setCursor(Qt::PointingHandCursor);
}

void CStaticLink::CtlColor()
{
    if (text().isEmpty() && (!pixmap().isNull() || movie()))
        return;
    QFont underlined = font();
    if (!underlined.underline()) {
        underlined.setUnderline(true);
        setFont(underlined);
    }
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, m_bVisited ? m_colorVisited : m_colorUnvisited);
    setPalette(colours);
    setAutoFillBackground(false);
}

void CStaticLink::showEvent(QShowEvent* event)
{
    CtlColor();
    QLabel::showEvent(event);
}

void CStaticLink::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        OnClicked();
}

bool CStaticLink::OnClicked()
{
    if (m_link.isEmpty())
        m_link = text();
    // The link goes to the opener as its one argument: it is never read by a shell, and a link
    // other than a web, file or mail address (a program, an option) is not handed over at all.
    if (!IsOpenableLink(m_link) || !plat::startDetached(QStringLiteral("xdg-open"), QStringList{m_link})) {
        QApplication::beep();
        return false;
    }
    m_bVisited = true;
    CtlColor();
    update();
    return true;
}
