/*
 * Hosts the folder view in a bare widget below two path boxes and keeps what the view reports in
 * members a test can read.
 */
#include "StandInFrame.h"

#include "zandrel/view/ZandrelView.h"

#include "Common/ui/DropCombo.h"

#include <QtWidgets/QVBoxLayout>

namespace zandreltest {

StandInFrame::StandInFrame(const DisplayFilter& filter)
{
    auto* layout = new QVBoxLayout(this);
    for (CDropCombo*& combo : m_combos) {
        combo = new CDropCombo(this);
        combo->setEditable(true);
        layout->addWidget(combo);
    }
    view = new CZandrelView(this, filter, this);
    layout->addWidget(view);
    // The document is built on the view's model, so the view comes first; OnInitialUpdate waits
    // until GetActiveDocument has a document to return.
    m_doc = std::make_unique<CZandrelDoc>(view->Model());
    view->OnInitialUpdate();
}

StandInFrame::~StandInFrame() = default;

void StandInFrame::AddFolderToHistory(const QString& path, int side)
{
    history << QStringLiteral("%1:%2").arg(side).arg(path);
}

void StandInFrame::SetStatusPaneText(int pane, const QString& text)
{
    if (pane >= 0 && pane < 3)
        panes[pane] = text;
}

} // namespace zandreltest
