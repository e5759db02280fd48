/*
 * Lets the user pick one folder from a stored list and hands it back through a string reference
 * that belongs to the caller. DoModal resets the state, fills the list and runs the window; OnOK
 * checks the selected row and closes only when it is a folder that exists. m_bTaken records
 * whether OnOK got that far, so that an OK given without the button can be told from a refused
 * one.
 */
#include "sync/ui/MRUDlg.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/feedback/Messages.h"
#include "Common/files/FileHelpers.h"
#include "Common/registry/RegistryHelpers.h"
#include "Common/text/PrintfFormat.h"
#include "Common/ui/DialogUnits.h"
#include "Common/ui/ReportListCtrl.h"
#include "platform/PathEncoding.h"
#include "platform/ui/ModalDialog.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {
constexpr int kMruTemplateId = 1033;
// The folder of a row is kept as the registry holds it; the cell shows it readably.
constexpr int kFolderRole = Qt::UserRole + 1;
} // namespace

// The selected string is kept by reference, so it must outlive the dialog.
CMRUDlg::CMRUDlg(const QString& title, const QString& keyPath, QString& selected, QWidget* parent)
    : QDialog(parent), m_strTitle(title), m_strKey(keyPath), m_strSelected(selected), m_pTitle(new QLabel(this)),
      m_pList(new ReportListCtrl(this))
{
    setWindowTitle(QStringLiteral("Select the folder from Most Recently Used..."));
    m_pTitle->setObjectName(QStringLiteral("1035"));
    m_pTitle->setTextFormat(Qt::PlainText);
    m_pList->setObjectName(QStringLiteral("1034"));
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("2"));
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    // A double click takes the same way as OK, with the same checks.
    connect(m_pList, &QTreeWidget::itemDoubleClicked, this, [this] { OnOK(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pTitle);
    layout->addWidget(m_pList, 1);
    layout->addLayout(buttons);
    resize(DialogUnitsToPixels(font(), 400, 180));
}

bool CMRUDlg::OnInitDialog()
{
    // Clearing the caller's string first means that a cancelled dialog leaves it empty, not with
    // an earlier choice.
    m_strSelected.clear();
    m_pTitle->setText(m_strTitle);
    QStringList entries;
    RegLoadMRUList(m_strKey, entries);
    m_pList->DeleteAllItems();
    // OnOK removes the columns, so a second DoModal on the same object has to insert them again.
    if (m_pList->GetColumnCount() == 0) {
        m_pList->InsertColumn(0, QStringLiteral("#"), LVCFMT_LEFT, 30);
        m_pList->InsertColumn(1, QStringLiteral("Most Recently Used Folders"), LVCFMT_LEFT, 540);
    }
    // Each entry goes on top, so the one read last (the newest) stands first with the highest
    // number.
    int number = 0;
    for (const QString& entry : entries) {
        if (entry.isEmpty())
            continue;
        // Empty entries use up no number. The entries a, "", b give "01" for a and "02" for b,
        // with b in the top row.
        m_pList->InsertItem(0, FormatText("%.2d", ++number));
        m_pList->SetItemText(0, 1, plat::displayPath(entry));
        m_pList->topLevelItem(0)->setData(1, kFolderRole, entry);
    }
    if (m_pList->GetItemCount() > 0)
        m_pList->setCurrentItem(m_pList->topLevelItem(0));
    return true;
}

void CMRUDlg::OnOK()
{
    const QList<QTreeWidgetItem*> selected = m_pList->selectedItems();
    if (selected.isEmpty()) {
        AppMessageBox(QStringLiteral("No item selected.\nPlease select one and click OK."), MB_ICONERROR);
        return;
    }
    // The stored form of the folder is read, not the cell's text, which displayPath made for
    // reading.
    const QString folder = selected.first()->data(1, kFolderRole).toString();
    if (!IsDirectory(folder)) {
        AppMessageBox(FormatText("%s does not exist.\nPlease select other one.", plat::displayPath(folder)),
                      MB_ICONERROR);
        return;
    }
    m_strSelected = folder;
    m_pList->DeleteAllItems();
    m_pList->setColumnCount(0);
    // Set only after both checks have passed; the early returns above leave it false and the
    // window open.
    m_bTaken = true;
    done(IDOK);
}

void CMRUDlg::reject()
{
    // Escape and the window's close button come here too. QDialog's own reject would end with 0,
    // which a caller that tests for IDCANCEL would take for a choice.
    done(IDCANCEL);
}

int CMRUDlg::DoModal()
{
    m_bTaken = false;
    OnInitDialog();
    return plat::execOkDialog(*this, plat::okCancelRequest(QStringLiteral("CMRUDlg"), windowTitle(), kMruTemplateId, m_strTitle),
                              m_bTaken, [this] {
                                  // An OK that comes through the callback passes the same checks
                                  // as the button, and the returned flag tells whether they held.
                                  OnOK();
                                  return m_bTaken;
                              });
}
