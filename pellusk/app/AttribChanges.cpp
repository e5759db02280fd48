/*
 * Fills the Properties dialog from a walk over the selected result rows and writes its read-only
 * choice back to disk. DoModal calls OnInitDialog before the dialog runs, and that call stores
 * both the path list and the starting state of the read-only box. OnOK relies on these two: it
 * compares the box with the stored state and applies a difference to the stored paths, not to the
 * selection as it may stand by then.
 */
#include "pellusk/app/AttribChanges.h"

#include "pellusk/app/PelluskDlg.h"

#include "platform/ui/ModalDialog.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace pellusk {

namespace {

// States are 0 clear, 1 set and 2 mixed, while Qt numbers partially checked 1 and checked 2. A
// plain cast would swap set and mixed, so this function and StateOf map them by name.
Qt::CheckState CheckStateOf(int state)
{
    return state == 1 ? Qt::Checked : state == 2 ? Qt::PartiallyChecked : Qt::Unchecked;
}

int StateOf(Qt::CheckState state)
{
    return state == Qt::Checked ? 1 : state == Qt::PartiallyChecked ? 2 : 0;
}

} // namespace

CAttribChanges::CAttribChanges(CPelluskDlg* parent) : QDialog(parent), m_pParent(parent)
{
    setWindowTitle(QStringLiteral("Properties"));
    m_pSummary = new QPlainTextEdit(this);
    m_pSummary->setReadOnly(true);
    m_pLocation = new QLabel(this);
    m_pLocation->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_pSize = new QLabel(this);
    m_pReadOnly = new QCheckBox(QStringLiteral("&Read-only"), this);
    m_pReadOnly->setTristate(true);
    m_pHidden = new QCheckBox(QStringLiteral("&Hidden"), this);
    m_pHidden->setTristate(true);
    m_pHidden->setEnabled(false);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Summary:"), m_pSummary);
    form->addRow(QStringLiteral("Location:"), m_pLocation);
    form->addRow(QStringLiteral("Size:"), m_pSize);
    auto* attributes = new QHBoxLayout;
    attributes->addWidget(m_pReadOnly);
    attributes->addWidget(m_pHidden);
    attributes->addStretch();
    form->addRow(QStringLiteral("Attributes:"), attributes);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(form, 1);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(520, 260);
}

int CAttribChanges::DoModal()
{
    // Cleared on each run so that an OK from an earlier run of the same object does not carry
    // over.
    m_bTaken = false;
    OnInitDialog();
    return plat::execOkDialog(*this, plat::okCancelRequest(QStringLiteral("CAttribChanges"), windowTitle(), 1243),
                              m_bTaken, [this] { return OnOK(); });
}

bool CAttribChanges::OnInitDialog()
{
    m_paths = m_pParent->SelectedPaths();
    m_summary = CollectAttributes(m_paths, [this](const QString& text) { m_pParent->SetSearchStatus(text, true); });
    m_pSummary->setPlainText(QString(SummaryText(m_summary)).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // The label is cut in the middle to 380 pixels, so both ends of a long path stay readable; the
    // tooltip holds the full path.
    m_pLocation->setText(fontMetrics().elidedText(m_summary.location, Qt::ElideMiddle, 380));
    m_pLocation->setToolTip(m_summary.location);
    m_pSize->setText(SizeSummaryText(m_summary.total));
    // A selection without a single file, such as an empty folder, leaves -1. It is shown as clear
    // and also kept as 0 for the comparison in OnOK, so an untouched box starts no change.
    m_nInitialReadOnly = m_summary.readOnly < 0 ? 0 : m_summary.readOnly;
    m_pReadOnly->setCheckState(CheckStateOf(m_nInitialReadOnly));
    m_pHidden->setCheckState(CheckStateOf(m_summary.hidden < 0 ? 0 : m_summary.hidden));
    return true;
}

bool CAttribChanges::OnOK()
{
    const int readOnly = StateOf(m_pReadOnly->checkState());
    // A mixed selection left mixed is 2 against 2 and touches no file; ticking it gives 1 against
    // 2 and sets every row.
    if (readOnly != m_nInitialReadOnly) {
        ApplyReadOnly(m_paths, readOnly, [this](const QString& text) { m_pParent->SetSearchStatus(text, true); });
        m_pParent->SetSearchStatus(QStringLiteral("Attribute change done..."), false);
    }
    m_bTaken = true;
    accept();
    return true;
}

} // namespace pellusk
