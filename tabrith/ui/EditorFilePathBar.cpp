/*
 * Fits file paths into a given pixel width and shows them in two fields placed above columns. A
 * field keeps the full path and derives its visible text from it, so that text has to be made
 * again whenever path, font or width changes. For display the folder part is reversed, shortened
 * at its end and reversed back, which moves the cut to the front and keeps the folders nearest the
 * file. The tool tip breaks the whole path into lines instead of shortening it.
 */
#include "tabrith/ui/EditorFilePathBar.h"

#include "platform/PathEncoding.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QHelpEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QToolTip>

#include <algorithm>

namespace {

constexpr QChar kSeparator = u'/';
// Has to read the same backwards, because PathDisplayText reverses text that contains it.
const QString kEllipsis = QStringLiteral("...");

/// Reverses the characters between the first and the last separator, when there are two.
QString reverseFolderPart(QString text)
{
    const qsizetype first = text.indexOf(kSeparator);
    const qsizetype last = text.lastIndexOf(kSeparator);
    if (first < 0 || last <= first)
        return text;
    // "/home/ann/x.txt" becomes "/nna/emoh/x.txt"; a second call restores it. Both outer
    // separators stay in place.
    std::reverse(text.begin() + first + 1, text.begin() + last);
    return text;
}

bool fits(const QFontMetrics& metrics, QStringView text, int width)
{
    return metrics.horizontalAdvance(text.toString()) <= width;
}

/// The longest prefix of text that fits width, found by bisection.
qsizetype longestFittingPrefix(const QFontMetrics& metrics, QStringView text, int width)
{
    qsizetype low = 0;
    qsizetype high = text.size();
    while (low < high) {
        // Rounded up so that low = middle makes progress. With low 3 and high 4, rounding down
        // would give 3 again without end. The result is 0 when not even one character fits.
        const qsizetype middle = (low + high + 1) / 2;
        if (fits(metrics, text.left(middle), width))
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

} // namespace

QString CompactPath(const QString& path, const QFontMetrics& metrics, int width)
{
    if (fits(metrics, path, width))
        return path;
    const qsizetype last = path.lastIndexOf(kSeparator);
    // The name keeps its leading separator: "/usr/a.txt" splits into "/usr" and "/a.txt". Without
    // a separator the whole path is the name.
    const QString name = last >= 0 ? path.mid(last) : path;
    QString head = last >= 0 ? path.left(last) : QString();
    while (!head.isEmpty()) {
        // One character goes per turn, so the first text that fits keeps as much of the folder
        // part as possible.
        head.chop(1);
        if (fits(metrics, head + kEllipsis + name, width))
            return head + kEllipsis + name;
    }
    if (fits(metrics, kEllipsis + name, width))
        return kEllipsis + name;
    return metrics.elidedText(name, Qt::ElideRight, width);
}

QString PathDisplayText(const QString& path, const QFontMetrics& metrics, int width)
{
    // The text is measured reversed; put back in order it may come out a pixel or two wider.
    int limit = width;
    while (true) {
        // "/usr/lib/qt/a.txt" is reversed to "/tq/bil/rsu/a.txt", may be shortened to
        // "/tq/bil.../a.txt", and comes back as "/...lib/qt/a.txt".
        const QString shown = reverseFolderPart(CompactPath(reverseFolderPart(path), metrics, limit));
        const int over = metrics.horizontalAdvance(shown) - width;
        if (over <= 0 || limit <= 0)
            return shown;
        // A text 3 pixels too wide at limit 200 is tried again at 197. The limit falls by at least
        // 1 each turn, and at 0 or below the text is returned even if too wide, so the loop ends.
        limit -= over;
    }
}

int FormatPathForWidth(const QFontMetrics& metrics, int width, QString& text)
{
    int lines = 0;
    qsizetype start = 0;
    while (start < text.size()) {
        const QStringView rest = QStringView(text).mid(start);
        qsizetype length = longestFittingPrefix(metrics, rest, width);
        if (length == rest.size())
            break;
        // A width narrower than one character still takes one per line, so the text ends.
        length = std::max<qsizetype>(length, 1);
        const qsizetype separator = rest.left(length).lastIndexOf(kSeparator);
        // The separator stays at the end of its line. If "/usr/lib" is what fits of "/usr/lib/qt",
        // its last separator is at 4, so the line is "/usr/" with length 5.
        const qsizetype lineLength = separator >= 0 ? separator + 1 : length;
        if (lineLength >= rest.size())
            break;
        text.insert(start + lineLength, u'\n');
        // The extra 1 steps over the line feed just inserted, so it is not measured with the next
        // line.
        start += lineLength + 1;
        ++lines;
    }
    return lines;
}

// ---- field ----

CFilepathEdit::CFilepathEdit(QWidget* parent) : QLineEdit(parent)
{
    setReadOnly(true);
    setFrame(false);
    setFocusPolicy(Qt::NoFocus);
}

void CFilepathEdit::SetFullPath(const QString& text)
{
    if (text == m_fullPath)
        return;
    m_fullPath = text;
    RefreshDisplayText();
}

void CFilepathEdit::SetActive(bool active)
{
    m_active = active;
    setFrame(active);
    update();
}

void CFilepathEdit::RefreshDisplayText()
{
    const QMargins margins = textMargins();
    const int width = std::max(0, contentsRect().width() - margins.left() - margins.right() - 4);
    setText(PathDisplayText(plat::displayPath(m_fullPath), fontMetrics(), width));
    // setText leaves the cursor at the end, which would scroll a text wider than the field away
    // from its beginning.
    setCursorPosition(0);
}

QString CFilepathEdit::FormatTipText(int maxWidth)
{
    // Filled afresh on each call, because FormatPathForWidth inserts into the string itself and
    // breaks made for another width would remain.
    m_tipText = plat::displayPath(m_fullPath);
    FormatPathForWidth(fontMetrics(), maxWidth, m_tipText);
    return m_tipText;
}

bool CFilepathEdit::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const QWidget* bar = parentWidget() ? parentWidget() : this;
        // The larger limit wins: a bar of 1000 pixels on a screen 1920 wide gives 970 and 1536, so
        // lines may take 1536.
        int maxWidth = int(0.97 * bar->width());
        if (const QScreen* screen = this->screen())
            maxWidth = std::max(maxWidth, int(0.8 * screen->availableGeometry().width()));
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), FormatTipText(maxWidth), this);
        return true;
    }
    return QLineEdit::event(event);
}

void CFilepathEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    RefreshDisplayText();
}

// ---- bar ----

CEditorFilePathBar::CEditorFilePathBar(QWidget* parent)
    : QWidget(parent), m_leftPath(new CFilepathEdit(this)), m_rightPath(new CFilepathEdit(this))
{
    // The 4 pixels are the 2 above and 2 below the fields that LayoutFields leaves free.
    setFixedHeight(m_leftPath->sizeHint().height() + 4);
    LayoutFields(160, 160);
}

void CEditorFilePathBar::SetText(int pane, const QString& text)
{
    // Field takes any pane number other than 0 for the right field.
    if (CFilepathEdit* field = Field(pane))
        field->SetFullPath(text);
}

void CEditorFilePathBar::SetActive(int pane, bool active)
{
    if (CFilepathEdit* field = Field(pane))
        field->SetActive(active);
}

bool CEditorFilePathBar::MatchStatusBar(const QStatusBar* statusBar)
{
    if (!statusBar)
        return false;
    for (CFilepathEdit* field : {m_leftPath, m_rightPath}) {
        // Done before the height is compared, since a new font changes what fits even when the
        // height stays the same.
        field->setFont(statusBar->font());
        field->RefreshDisplayText();
    }
    const int height = statusBar->height();
    if (height == this->height())
        return false;
    setFixedHeight(height);
    return true;
}

void CEditorFilePathBar::LayoutFields(int leftWidth, int rightWidth)
{
    const int fieldHeight = std::max(0, height() - 4);
    const int left = m_leftPath->x();
    // Each field is 4 pixels wider than its column, with a gap of 3 between them. With the left
    // field at 0 and both widths 160, they span 0 to 164 and 167 to 331.
    const int leftRight = left + std::max(0, leftWidth) + 4;
    m_leftPath->setGeometry(left, 2, leftRight - left, fieldHeight);
    const int rightLeft = leftRight + 3;
    const int rightRight = leftRight + std::max(0, rightWidth) + 7;
    m_rightPath->setGeometry(rightLeft, 2, std::max(0, rightRight - rightLeft), fieldHeight);
    // Setting the geometry sends no resize event at once when the size is unchanged or the widget
    // is hidden, so the texts are made again here.
    m_leftPath->RefreshDisplayText();
    m_rightPath->RefreshDisplayText();
}
