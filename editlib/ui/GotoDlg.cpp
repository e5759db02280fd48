// CWMGotoDlg: controls and value exchange.
#include "editlib/ui/GotoDlg.h"

#include "platform/ui/ModalDialog.h"

#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

CWMGotoDlg::CWMGotoDlg(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Go To (Line #)"));
    auto* label = new QLabel(QStringLiteral("G&oto Line#:"), this);
    m_lineEdit = new QLineEdit(this);
    label->setBuddy(m_lineEdit);
    m_leftButton = new QRadioButton(QStringLiteral("&Left View"), this);
    m_rightButton = new QRadioButton(QStringLiteral("&Right View"), this);
    // One group with no button checked at the start: exclusive only once one is chosen.
    auto* group = new QButtonGroup(this);
    // Not exclusive, so that both buttons can be cleared: an exclusive group refuses to uncheck
    // its checked button, and UpdateData(false) with m_side -1 has to do just that.
    group->setExclusive(false);
    group->addButton(m_leftButton, 0);
    group->addButton(m_rightButton, 1);
    // Takes over the exclusion the group does not do: id 1 clears the left button and checks the
    // right one. A click on the button already checked toggles it off first, and this checks it
    // again.
    connect(group, &QButtonGroup::idClicked, this, [this](int id) {
        m_leftButton->setChecked(id == 0);
        m_rightButton->setChecked(id == 1);
    });
    auto* ok = new QPushButton(QStringLiteral("&Go To"), this);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(m_lineEdit, 0, 1);
    grid->addWidget(ok, 0, 2);
    grid->addWidget(m_leftButton, 1, 0);
    grid->addWidget(m_rightButton, 1, 1);
    grid->addWidget(cancel, 1, 2);
}

CWMGotoDlg::~CWMGotoDlg() = default;

void CWMGotoDlg::UpdateData(bool save)
{
    if (save) {
        m_lineText = m_lineEdit->text();
        // With neither button checked the result is -1, so the caller can tell that no side was
        // chosen.
        m_side = m_leftButton->isChecked() ? 0 : m_rightButton->isChecked() ? 1 : -1;
    } else {
        m_lineEdit->setText(m_lineText);
        m_leftButton->setChecked(m_side == 0);
        m_rightButton->setChecked(m_side == 1);
    }
}

int CWMGotoDlg::DoModal()
{
    // Set m_lineText and m_side before the call. After Cancel they keep those values, as only OnOK
    // reads the controls back.
    UpdateData(false);
    plat::DialogRequest request;
    request.kind = QStringLiteral("CWMGotoDlg");
    request.title = windowTitle();
    request.id = IDD;
    return plat::execModal(*this, request);
}

void CWMGotoDlg::OnOK()
{
    // Read before accept ends the modal loop, so the members are set when DoModal returns.
    UpdateData(true);
    accept();
}
