/*
 * Mirrors a TraceLines model into a list widget, one row per line. The constructor copies the
 * lines already held and then connects to lineAdded and cleared; after that the slots change the
 * list from the signals alone, without reading the model's lines again.
 */
#include "mosquel/ftp/ui/CTraceView.h"

#include <QtGui/QColor>
#include <QtGui/QFontDatabase>
#include <QtWidgets/QVBoxLayout>

CColorListBox::CColorListBox(QWidget* parent)
    : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setUniformItemSizes(true);
    setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    QPalette colours = palette();
    colours.setColor(QPalette::Base, colours.color(QPalette::Button));
    setPalette(colours);
}

int CColorListBox::AddColorString(const QString& text, quint32 color)
{
    auto* item = new QListWidgetItem(text);
    // Red sits in the low byte: 0x000000FF becomes QColor(255, 0, 0).
    item->setForeground(QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF)));
    addItem(item);
    return count() - 1;
}

CTraceView::CTraceView(TraceLines* lines, QWidget* parent)
    : QWidget(parent)
    , m_lines(lines)
    , m_list(new CColorListBox(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    for (const TraceLine& line : m_lines->lines())
        m_list->AddColorString(line.text, line.color);
    connect(m_lines, &TraceLines::lineAdded, this, &CTraceView::onLineAdded);
    connect(m_lines, &TraceLines::cleared, this, &CTraceView::onCleared);
}

// Makes room before it appends: at kCapacity rows the first one goes even when removedFirst is
// false. takeItem only detaches the item, so it is deleted here; on an empty list it returns null,
// which delete accepts.
void CTraceView::onLineAdded(const TraceLine& line, bool removedFirst)
{
    // The model dropped its oldest line; the list follows, whatever it held before.
    if (removedFirst || m_list->count() >= TraceLines::kCapacity)
        delete m_list->takeItem(0);
    const int row = m_list->AddColorString(line.text, line.color);
    m_list->setCurrentRow(row);
    m_list->scrollToItem(m_list->item(row));
}

void CTraceView::onCleared()
{
    m_list->clear();
}
