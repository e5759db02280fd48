#pragma once
// CStaticLink: a static text that acts as a hyperlink. It is drawn underlined in blue, in
// purple once followed, shows the hand cursor, and a click opens the link (or, when none was
// set, the text itself, which then becomes the link) with the desktop's opener, xdg-open.
//
// Only web, file and mail addresses are opened (schemes http, https, file and mailto, written
// out); anything else, or an opener that cannot be started, beeps and leaves the link
// unvisited.
#include <QtGui/QColor>
#include <QtWidgets/QLabel>

/// True for a link CStaticLink opens: a valid URL with the scheme http, https, file or mailto.
bool IsOpenableLink(const QString& link);

class CStaticLink : public QLabel {
public:
    explicit CStaticLink(QWidget* parent = nullptr);
    explicit CStaticLink(const QString& text, QWidget* parent = nullptr);

    /// The link to open; empty means the text is the link. Set before the control is shown.
    QString m_link;
    QColor m_colorUnvisited = QColor(0, 0, 255);
    QColor m_colorVisited = QColor(128, 0, 128);
    bool m_bVisited = false;

    /// Opens the link; true when the opener was started. On success the link becomes visited
    /// and is repainted; on failure the control beeps.
    bool OnClicked();

protected:
    /// Puts the link look on the control: underlined font and the colour of its state. A label
    /// showing a picture instead of text keeps its look.
    void CtlColor();
    void showEvent(QShowEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Construct();
};
