#pragma once
// CZandrelDoc: the thin document of the folder compare program. It holds no data; its open
// operation turns a path into a hand-off to a sibling program (a file, through
// HandFilesToSibling, which reports a program it cannot start) or a new comparison (a folder,
// filling the next root slot of the roots its host keeps).
#include <QtCore/QString>

class CFolderCompareModel;

class CZandrelDoc {
public:
    /// model is the model of the document's one view; it outlives the document.
    explicit CZandrelDoc(CFolderCompareModel& model) : m_view(model) {}

    /// True when a comparison was loaded (or the call was skipped); false for a file handed to
    /// a sibling program and for a failed load, which puts the previous roots back.
    bool OnOpenDocument(const QString& path);
    /// The model of the document's one view.
    CFolderCompareModel* GetFirstView() { return &m_view; }

    /// Armed by a caller that has opened a path itself when another open of the same path is
    /// about to follow: that one call does nothing and reports success.
    bool m_bSkipNextOpen = false;

private:
    CFolderCompareModel& m_view;
};
