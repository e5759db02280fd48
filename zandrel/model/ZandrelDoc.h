#pragma once
// CZandrelDoc: the document of the folder compare program. It holds the two roots of the
// comparison, which it hands to the model of its view; its open operation turns a path into a
// hand-off to a sibling program (a file, through HandFilesToSibling, which reports a program it
// cannot start) or a new comparison (a folder, filling the next root slot).
#include "zandrel/model/RootFolders.h"

#include <QtCore/QString>

class CFolderCompareModel;

class CZandrelDoc {
public:
    /// model is the model of the document's one view; it outlives the document, and reads the
    /// document's roots until the document goes.
    explicit CZandrelDoc(CFolderCompareModel& model);
    ~CZandrelDoc();
    CZandrelDoc(const CZandrelDoc&) = delete;
    CZandrelDoc& operator=(const CZandrelDoc&) = delete;

    /// True when a comparison was loaded (or the call was skipped); false for a file handed to
    /// a sibling program and for a failed load, which puts the previous roots back.
    bool OnOpenDocument(const QString& path);
    /// The model of the document's one view.
    CFolderCompareModel* GetFirstView() { return &m_view; }
    /// The two roots of the comparison.
    RootFolders& GetRootFolders() { return m_roots; }
    const RootFolders& GetRootFolders() const { return m_roots; }

    /// Armed by a caller that has opened a path itself when another open of the same path is
    /// about to follow: that one call does nothing and reports success.
    bool m_bSkipNextOpen = false;

private:
    CFolderCompareModel& m_view;
    RootFolders m_roots;
};
