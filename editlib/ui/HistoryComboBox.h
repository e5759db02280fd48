#pragma once
// CSuperComboBox: an editable combo box that keeps the texts entered in it as a history in the
// program's registry profile (HKCU "Software\Varrick\Tabrith\<section>": "Count" and
// "Item_0", "Item_1", ...; Item_0 is the text the box held). Shift+Delete on an entry of the
// open list removes it. An optional template entry at the top can be handled by a derived
// class; picking it otherwise goes back to the entry chosen before.
#include <QtWidgets/QComboBox>

class CSuperComboBox : public QComboBox {
public:
    /// The profile key the sections are kept under.
    static QString ProfileKeyPath();

    explicit CSuperComboBox(QWidget* parent = nullptr);
    /// With a template entry: its text is string templateStringId when that is not 0 (and the
    /// table has it), else " <<new template>>". The entry itself is put in by SetTemplateEntry.
    CSuperComboBox(QWidget* parent, bool withTemplateEntry, int templateStringId);

    /// Loads at most maxEntries of the section: entry 0 becomes the text; every other entry
    /// that is not empty and not yet listed (ignoring case) is appended.
    void LoadState(const QString& section, int maxEntries);
    /// Stores the text as Item_0 (when not empty) and then the listed entries that differ
    /// from it, up to maxEntries, and the count. Values past the count are left alone.
    void SaveState(const QString& section, int maxEntries);

    const QString& TemplateEntryText() const { return m_templateEntry; }
    /// Puts the template entry at position 0.
    void SetTemplateEntry();
    /// A derived box handles the choice of the template entry; true when it did.
    virtual bool OnTemplateEntryChosen() { return false; }
    /// 1 after the user typed, 0 after a choice from the list.
    int TypedMark() const { return m_typed; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnEditChange();
    void OnSelChange(int index);

    int m_typed = 0;
    QString m_lastText;
    QString m_templateEntry;
    /// The text before the latest choice, to go back to when the template entry is picked.
    QString m_currentText;
    bool m_reselecting = false;
};
