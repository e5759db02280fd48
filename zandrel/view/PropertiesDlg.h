#pragma once
// CAttribChanges: "Properties" of the items selected on one side of the folder view. It counts
// the files and folders (everything inside selected folders too, each path once), adds up their
// sizes, names the folder they lie in, shows the version resource of one selected program file,
// and shows the read-only and hidden states as set, clear or mixed.
//
// On this system read-only is a file without its owner's write bit; a folder's read-only box
// applies to the files below it (the folder keeps its own bits). Hidden is a name beginning with
// ".": it is shown, not settable, so its box is read-only. OK writes a changed read-only state
// to every selected file and every file below the selected folders, leaving out folders whose
// names begin with "." and what lies in them.
//
// The FTP compare program shows the dialog in a form of its own (Form::FtpCompare): the summary
// is always the two counts, also for one file (no name, no version text), and the note about
// sub-folders stands on a line of its own below it.
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QDialog>

class CZandrelView;
class ProgressSink;
class QCheckBox;
class QLabel;
class QPlainTextEdit;

class CAttribChanges : public QDialog {
public:
    /// -1 no item seen yet, 0 clear on every item, 1 set on every item, 2 mixed; 0..2 are also
    /// the check states.
    using AttributeState = int;

    /// The program whose form of the dialog is shown.
    enum class Form { FolderCompare, FtpCompare };

    /// progress: the progress window of an operation under way (null: none), stepped once per
    /// item counted or written.
    CAttribChanges(int side, CZandrelView* owner, ProgressSink* progress = nullptr, Form form = Form::FolderCompare);

    /// Fills the texts and boxes, then runs the dialog through the dialog answer hook. OK (from
    /// the button or the hook) applies the boxes.
    int DoModal();
    /// Counts the selection and fills the texts and boxes.
    bool OnInitDialog();
    /// Applies the boxes when they differ from the initial states and closes with OK.
    void OnOK();
    /// Whether OnOK wrote anything.
    bool Applied() const { return m_bApplied; }

    /// The merge rule of one item's attribute into a state.
    static AttributeState MergeState(AttributeState state, bool set);

    // Shown texts and states, as the dialog's controls hold them.
    QString m_strSummary;
    /// The FTP form's note under the summary ("" when no folder was selected).
    QString m_strSubFolderNote;
    QString m_strSize;
    QString m_strLocation;
    AttributeState m_nInitReadOnly = -1;
    AttributeState m_nInitHidden = -1;
    QCheckBox* m_pReadOnly;
    QCheckBox* m_pHidden;

private:
    struct Selected {
        QString folder;
        QString name;
        QString path() const { return folder + QLatin1Char('/') + name; }
    };
    void scanFolder(const QString& folder);
    /// Counts a path once; false when it was counted before.
    bool countPath(const QString& path, bool folder);
    void merge(const QString& path, bool folder);
    void applyToFolder(const QString& folder, int readOnly);
    void applyToFile(const QString& path, int readOnly);
    QString versionSummary(const QString& path) const;

    int m_nSide;
    Form m_form;
    CZandrelView* m_pOwner;
    ProgressSink* m_pProgress;
    QList<Selected> m_selected;
    QStringList m_counted;
    int m_nFiles = 0;
    int m_nFolders = 0;
    quint64 m_nTotalSize = 0;
    bool m_bFolderSelected = false;
    AttributeState m_nReadOnly = -1;
    AttributeState m_nHidden = -1;
    bool m_bApplied = false;
    QPlainTextEdit* m_pSummary;
    QLabel* m_pSubFolderNote;
    QLabel* m_pSize;
    QLabel* m_pLocation;
};
