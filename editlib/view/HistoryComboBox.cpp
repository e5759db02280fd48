// CSuperComboBox: the history kept in the registry, Shift+Delete in the open list and the
// template entry.
#include "editlib/view/HistoryComboBox.h"

#include "Common/registry/RegKeyClasses.h"
#include "Common/text/StringTable.h"

#include <QtCore/QEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QLineEdit>

namespace {

// LoadState and SaveState both build their value names here, from "Item_0" upward, so the two stay
// in step.
QString ItemName(int index) { return QStringLiteral("Item_%1").arg(index); }

} // namespace

QString CSuperComboBox::ProfileKeyPath()
{
    return QStringLiteral("Software\\Varrick\\Tabrith");
}

CSuperComboBox::CSuperComboBox(QWidget* parent)
    : CSuperComboBox(parent, false, 0)
{
}

CSuperComboBox::CSuperComboBox(QWidget* parent, bool withTemplateEntry, int templateStringId)
    : QComboBox(parent)
{
    setEditable(true);
    // NoInsert keeps Return from adding typed text to the list by itself.
    setInsertPolicy(QComboBox::NoInsert);
    if (withTemplateEntry)
        m_templateEntry = templateStringId ? LoadResString(templateStringId, QStringLiteral(" <<new template>>"))
                                           : QStringLiteral(" <<new template>>");
    // Keys pressed in the open list go to its view and not to this box, so eventFilter has to
    // listen there.
    view()->installEventFilter(this);
    connect(this, &QComboBox::editTextChanged, this, [this] {
        if (!m_reselecting)
            OnEditChange();
    });
    connect(this, &QComboBox::activated, this, [this](int index) { OnSelChange(index); });
}

// A missing or zero Count leaves the box as it is. Item_0 becomes the edit text even when it is
// empty, while the list takes non-empty entries only.
void CSuperComboBox::LoadState(const QString& section, int maxEntries)
{
    const QString key = ProfileKeyPath() + u'\\' + section;
    std::uint32_t count = 0;
    if (!RegLoadDword(HKEY_CURRENT_USER, key, QStringLiteral("Count"), count) || count == 0)
        return;
    for (int i = 0; i < maxEntries && i < int(count); ++i) {
        QString entry;
        if (!RegLoadStringText(HKEY_CURRENT_USER, key, ItemName(i), entry))
            entry.clear();
        if (i == 0)
            setEditText(entry);
        // MatchFixedString ignores case, so "Foo" followed by "foo" gives one entry.
        if (!entry.isEmpty() && findText(entry, Qt::MatchFixedString) < 0)
            addItem(entry);
    }
    m_currentText = currentText();
}

// The current text is written first, so that LoadState puts it back in the edit box. With the text
// "b" and the list a, b, c the key gets Item_0=b, Item_1=a, Item_2=c and Count=3.
void CSuperComboBox::SaveState(const QString& section, int maxEntries)
{
    const QString key = ProfileKeyPath() + u'\\' + section;
    const QString text = currentText();
    int count = 0;
    if (!text.isEmpty())
        RegSaveString(HKEY_CURRENT_USER, key, ItemName(count++), text);
    for (int i = 0; i < this->count() && count < maxEntries; ++i) {
        const QString entry = itemText(i);
        if (!entry.isEmpty() && entry != text)
            RegSaveString(HKEY_CURRENT_USER, key, ItemName(count++), entry);
    }
    // Items left from a longer save stay in the key; Count keeps LoadState from reading them.
    RegSaveDword(HKEY_CURRENT_USER, key, QStringLiteral("Count"), std::uint32_t(count));
}

void CSuperComboBox::SetTemplateEntry()
{
    if (!m_templateEntry.isEmpty() && (count() == 0 || itemText(0) != m_templateEntry))
        insertItem(0, m_templateEntry);
}

bool CSuperComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete && (key->modifiers() & Qt::ShiftModifier) && view()->isVisible()) {
            const QModelIndex index = view()->currentIndex();
            if (index.isValid())
                removeItem(index.row());
            // The key is used up even when no row is highlighted, so the view does not handle it
            // as well.
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void CSuperComboBox::OnEditChange()
{
    m_typed = 1;
    m_currentText = currentText();
}

void CSuperComboBox::OnSelChange(int index)
{
    m_typed = 0;
    // The template entry is not remembered here, since m_lastText picks the entry to go back to.
    if (m_currentText != m_templateEntry)
        m_lastText = m_currentText;
    const QString chosen = itemText(index);
    if (!m_templateEntry.isEmpty() && chosen == m_templateEntry && !OnTemplateEntryChosen()) {
        // Back to the entry before: the first after the template entry that begins with the
        // last text, or simply the one after it.
        int back = 1;
        if (!m_lastText.isEmpty() && m_lastText != m_templateEntry) {
            for (int i = 1; i < count(); ++i) {
                if (itemText(i).startsWith(m_lastText, Qt::CaseInsensitive)) {
                    back = i;
                    break;
                }
            }
        }
        // With the template, "alpha", "beta" and the last text "be", back is 2; without a match it
        // stays 1. A list holding the template alone has nothing to go back to.
        if (back < count()) {
            // The flag keeps OnEditChange from marking this reselection as typed text.
            m_reselecting = true;
            setCurrentIndex(back);
            m_reselecting = false;
        }
    }
    m_currentText = currentText();
}
