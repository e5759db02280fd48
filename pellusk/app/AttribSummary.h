#pragma once
// The Properties dialog's work without widgets: what the selected result rows hold (files and
// folders counted once each, walking into selected folders, their common location and total
// size, and whether they are read-only and hidden), the texts it shows, and the change of the
// read-only attribute on the rows and everything below the selected folders.
//
// Folders whose names begin with "." are neither counted nor changed, nor anything inside
// them. Symbolic links are never followed into a folder. Hidden means a name beginning with
// "." here: it is shown, never set or cleared.
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

namespace pellusk {

/// Progress texts ("Reading " / "Processing " + path) for the search dialog's status line.
using AttribStatus = std::function<void(const QString& text)>;

/// Tri-state of an attribute over many items: -1 not yet known, 0 clear on all, 1 set on all,
/// 2 mixed.
int MergeAttributeState(int state, bool set);

struct AttribSummary {
    int files = 0;
    int folders = 0;
    qint64 total = 0;          ///< bytes of the files counted, each file once
    int readOnly = -1;
    int hidden = -1;
    bool anyFolderRow = false;
    QString location;          ///< the common parent folder of the rows
    QString singleFile;        ///< the row's path when the rows hold exactly one file
};

/// Counts what the rows (full paths, in list order) hold.
AttribSummary CollectAttributes(const QStringList& paths, const AttribStatus& status = {});

/// "%s %s (%s bytes)": the total in TB, GB, MB, KB (above each unit's size) or bytes, with
/// one trailing zero of two decimals dropped, and the exact count with thousands separators.
QString SizeSummaryText(qint64 total);
/// The summary edit's text: the file's name (and for a program file its version lines), or
/// "%d Files, %d Folders" with the note on sub-folders.
QString SummaryText(const AttribSummary& summary);

/// Sets (1) or clears (0) read-only on every row and everything below the folder rows; any
/// other state leaves it as it is. Returns the number of items whose attribute could not be
/// changed.
int ApplyReadOnly(const QStringList& paths, int readOnlyState, const AttribStatus& status = {});

} // namespace pellusk
