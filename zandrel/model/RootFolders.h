#pragma once
// The two roots of a comparison. The document owns them and fills them as folders are opened
// through it (CZandrelDoc); the model loads, rescans and refreshes what they name and clears a
// root that vanished; the view and the frame read them from the document's model.
#include <QtCore/QString>

struct RootFolders {
    /// The root slot the next folder opened through the document fills: 0 left, 1 right, 2 both
    /// are set.
    int m_nNextFile = 0;
    /// Left and right root folder; empty when not set.
    QString m_strFiles[2];
};
