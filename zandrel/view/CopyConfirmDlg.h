#pragma once
// The questions a copy asks before it overwrites an item at its target: a file when one item is
// copied (Yes, No), a file when several are copied (Yes, Yes to All, No, Cancel) and a folder
// (Yes, Yes to All, No, Cancel). The file questions show both files' sizes and modification
// times and mark the larger and the newer one. The dialog only asks: replacing, skipping,
// remembering Yes to All and stopping the run are the caller's work.
#include "zandrel/ops/FolderFileOps.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QDialog>

#include <functional>

class CCopyReplaceDlg : public QDialog {
    Q_OBJECT

public:
    enum Kind {
        SingleFile,   ///< "Confirm File Replace" with Yes and No
        MultiFile,    ///< "Confirm File Replace" with all four buttons
        Folder,       ///< "Confirm Folder Replace" with all four buttons
    };

    /// source: the incoming item; target: the existing item it would replace. Nothing is read
    /// from the disk before DoModal.
    CCopyReplaceDlg(Kind kind, const QString& source, const QString& target, QWidget* parent = nullptr);

    /// Reads both items, asks, and returns the ReplaceAnswer (zandrel/ops/FolderFileOps.h); Esc and the close box give Cancel.
    int DoModal();

    /// The dialog's text lines as shown (filled by DoModal, or by Fill).
    const QStringList& Lines() const { return m_lines; }
    /// The button texts, left to right.
    QStringList ButtonTexts() const;
    /// Reads the two items and builds the text lines.
    void Fill();
    /// The size a file is shown with (and compared by), in place of its own length; a program
    /// whose files may stand for others (a cache's placeholders) gives its own.
    void SetSizeRule(std::function<qint64(const QString& path)> sizeOf) { m_sizeOf = std::move(sizeOf); }

private:
    Kind m_kind;
    QString m_source;
    QString m_target;
    QStringList m_lines;
    std::function<qint64(const QString&)> m_sizeOf;
};
