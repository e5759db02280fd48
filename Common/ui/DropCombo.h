#pragma once
// CDropCombo: the folder combo box of the root folder bars. A folder dragged from a file manager
// and dropped on the box (its edit field included) becomes the box's text; a dropped file is
// refused with a message; of several dropped items only the first counts. Opening the list
// widens it to its longest entry. A path is shown as the suite shows names (a byte that is not
// UTF-8 as "\xFE", never as U+FFFD) and kept with its entry, so that what is opened is the
// folder shown, byte for byte.
#include <QtWidgets/QComboBox>

class QFontMetrics;
class QMimeData;

/// The message shown when a file is dropped on the box.
inline constexpr char16_t kDroppedFileRefused[] =
    u"The dropped item is a file.\nSince only folder is accepted, it will be ignored.";

/// What a drop of paths on a folder box does.
enum class FolderDropAction {
    Ignore,       // nothing dropped, an empty path or one that does not exist
    TakeFolder,   // the first path is a folder: it becomes the text (folder)
    RefuseFile,   // the first path is a file: the refusal message, text unchanged
};
/// Decides on the first of paths; folder is set to it for TakeFolder.
FolderDropAction ClassifyFolderDrop(const QStringList& paths, QString& folder);

/// Width of the opened list for its entries: the widest text plus the scroll bar's width plus
/// the width of "0"; the width of "0" alone for no entries.
int DroppedListWidth(const QStringList& texts, const QFontMetrics& metrics, int scrollBarWidth);

class CDropCombo : public QComboBox {
public:
    explicit CDropCombo(QWidget* parent = nullptr);

    /// Acts on a drop of paths (see ClassifyFolderDrop).
    void OnDropFiles(const QStringList& paths);
    /// Puts path into the list at index, shown as displayed names are.
    void InsertPath(int index, const QString& path);
    /// The path of entry index: the one kept with it, else its text.
    QString PathAt(int index) const;
    /// Shows path in the edit field.
    void SetEditPath(const QString& path);
    /// The path in the edit field: the one last put there or the one of the entry whose text it
    /// shows, else the text as typed.
    QString CurrentPath() const;
    /// Sets the opened list's width for the present entries.
    void FitDroppedWidth();
    void showPopup() override;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void childEvent(QChildEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Handles a drag or drop event whose data carry files; false for other data.
    bool HandleDragEvent(QEvent* event);

    QString m_editPath;
};
