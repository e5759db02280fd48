// CSuperComboBox: the history kept in the registry, Shift+Delete in the open list and the
// template entry.
#include "editlib/ui/HistoryComboBox.h"

#include "Common/registry/RegistryHelpers.h"
#include "Common/text/StringTable.h"

#include <QtCore/QEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QLineEdit>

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
    // Enter must not add the text to the list by itself; SaveState puts the text in front of the
    // history instead.
    setInsertPolicy(QComboBox::NoInsert);
    if (withTemplateEntry)
        m_templateEntry = templateStringId ? LoadResString(templateStringId, QStringLiteral(" <<new template>>"))
                                           : QStringLiteral(" <<new template>>");
    // While the list is open its view gets the key presses, so Shift+Delete has to be caught
    // there.
    view()->installEventFilter(this);
    connect(this, &QComboBox::editTextChanged, this, [this] {
        if (!m_reselecting)
            OnEditChange();
    });
    connect(this, &QComboBox::activated, this, [this](int index) { OnSelChange(index); });
}

void CSuperComboBox::LoadState(const QString& section, int maxEntries)
{
    const QStringList entries = RegLoadItemList(ProfileKeyPath() + u'\\' + section, maxEntries);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (i == 0)
            setEditText(entries[i]);
        // Entry 0 goes into the list as well as into the edit field.
        if (!entries[i].isEmpty() && findText(entries[i], Qt::MatchFixedString) < 0)
            addItem(entries[i]);
    }
    if (!entries.isEmpty())
        m_currentText = currentText();
}

void CSuperComboBox::SaveState(const QString& section, int maxEntries)
{
    const QString text = currentText();
    QStringList entries;
    if (!text.isEmpty())
        entries.append(text);
    // The edit text counts towards the limit: with maxEntries 3 and some text, at most two listed
    // entries follow.
    for (int i = 0; i < this->count() && entries.size() < maxEntries; ++i) {
        const QString entry = itemText(i);
        if (!entry.isEmpty() && entry != text)
            entries.append(entry);
    }
    RegSaveItemList(ProfileKeyPath() + u'\\' + section, entries);
}

void CSuperComboBox::SetTemplateEntry()
{
    // Calling this again adds nothing while the entry is still at position 0.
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
            // The key is used up even when no row is current.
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
    // Picking an entry also changes the edit text, so OnEditChange has normally put the chosen
    // text in m_currentText by now. The test keeps the template entry out of m_lastText, which
    // then still holds an earlier text.
    if (m_currentText != m_templateEntry)
        m_lastText = m_currentText;
    const QString chosen = itemText(index);
    if (!m_templateEntry.isEmpty() && chosen == m_templateEntry && !OnTemplateEntryChosen()) {
        // Back to the entry before: the first after the template entry that begins with the
        // last text, or simply the one after it.
        int back = 1;
        if (!m_lastText.isEmpty() && m_lastText != m_templateEntry) {
            // Starts at 1 to pass over the template entry. With the last text "ab" and the entries
            // "xy" and "ABC" after the template entry, back becomes 2.
            for (int i = 1; i < count(); ++i) {
                if (itemText(i).startsWith(m_lastText, Qt::CaseInsensitive)) {
                    back = i;
                    break;
                }
            }
        }
        // When the template entry is the only one, 1 is not below the count and it stays chosen.
        if (back < count()) {
            m_reselecting = true;
            setCurrentIndex(back);
            m_reselecting = false;
        }
    }
    // Read again because OnEditChange was held off while going back to an entry.
    m_currentText = currentText();
}
