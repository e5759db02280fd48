#pragma once
// CBrisnalDoc: the hex compare's document. It holds no data: every path opened (File Open,
// Open Right File, the start-up) goes into the view's next slot, and the view reloads both
// sides. It is never modified, so closing never asks through it.
#include <QtCore/QString>

class CBrisnalView;

class CBrisnalDoc {
public:
    void SetView(CBrisnalView* view) { m_pView = view; }
    /// Stores path in the view's next slot (the slot after 2 is 0 again) and reloads both sides.
    bool OnOpenDocument(const QString& path);

private:
    CBrisnalView* m_pView = nullptr;
};
