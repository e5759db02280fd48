#pragma once
// CMosquelDoc: the thin document of the FTP compare program. Its open operation takes a local
// folder as the left root and has the view load the comparison with the remote root as it is.
// The two roots are those of the folder view's document form (CZandrelDoc), which the model
// reads; the frame reaches them as m_strFiles.
#include "zandrel/model/ZandrelDoc.h"

#include <QtCore/QString>

class CMosquelView;

class CMosquelDoc {
public:
    explicit CMosquelDoc(CMosquelView& view);

    /// A file is refused (false); a folder becomes the left root (one trailing "/" removed from
    /// both roots) and the comparison is loaded. True when accepted.
    bool OnOpenDocument(const QString& path);
    CMosquelView* GetView() const { return &m_view; }
    CZandrelDoc& Base() { return m_base; }
    RootFolders& Roots() { return m_base.GetRootFolders(); }

private:
    CMosquelView& m_view;
    CZandrelDoc m_base;
};
