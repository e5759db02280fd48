#pragma once
// CZandrelDoc: the document of the folder compare program. It holds the two roots of the
// comparison, which it hands to the model of its view; its open operation turns a path into a
// hand-off to a sibling program (a file, through HandFilesToSibling, which reports a program it
// cannot start) or a new comparison (a folder, filling the next root slot).
#include "zandrel/model/RootFolders.h"

#include <QtCore/QString>

#include <memory>

class CFolderCompareModel;
class ListingHeadStart;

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
    /// A start with two folders: the state OnOpenDocument(left) then OnOpenDocument(right)
    /// end with, in one load instead of a load of the left side alone first. False, with
    /// nothing done, unless no root is open yet and both paths are folders on their sides; the
    /// caller then opens them one by one. Otherwise true, also for a load that failed, which
    /// leaves the left root alone open, as the open of the right one fails then. The listings
    /// begun ahead for the two folders, if any, go to the load (and stay with the caller when
    /// it returns false).
    bool OpenBothRoots(const QString& left, const QString& right, std::unique_ptr<ListingHeadStart>& headStart);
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
