/*
 * Edits a list of file extensions in a modal dialog and stores it as one joined string.
 * OnInitDialog splits the stored string into rows of m_list, and from then on those rows are the
 * working copy: adding and removing touch nothing else. OnApply joins the rows and writes them,
 * then closes the dialog as accepted. Closing by reject writes nothing, and the next DoModal
 * starts from the stored setting again.
 */
#include "mosquel/ftp/ui/CWebTextFileExt.h"

#include "mosquel/ftp/FtpOptions.h"

#include "Common/feedback/Messages.h"
#include "platform/ui/ModalDialog.h"

#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace mosquel {

CWebTextFileExt::CWebTextFileExt(QWidget* parent)
    : QDialog(parent)
    , m_list(new QTreeWidget(this))
    , m_edit(new QLineEdit(this))
    , m_explanation(new QLabel(this))
    , m_defaults(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Web Text file extensions"));
    m_list->setObjectName(QStringLiteral("extensions"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setHeaderLabels({QStringLiteral("File Extensions")});
    m_list->setColumnWidth(0, 155);
    m_edit->setObjectName(QStringLiteral("extension"));
    m_explanation->setWordWrap(true);
    m_defaults->setWordWrap(true);

    auto* add = new QPushButton(QStringLiteral("&Add this extension"), this);
    auto* remove = new QPushButton(QStringLiteral("&Remove selected extension(s)"), this);
    auto* removeAll = new QPushButton(QStringLiteral("Remove A&ll"), this);
    auto* apply = new QPushButton(QStringLiteral("A&pply"), this);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    auto* help = new QPushButton(QStringLiteral("&Help"), this);
    apply->setDefault(false);
    add->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(m_edit, &QLineEdit::returnPressed, this, [this] { OnAdd(); });
    connect(remove, &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(removeAll, &QPushButton::clicked, this, [this] { OnRemoveAll(); });
    connect(apply, &QPushButton::clicked, this, [this] { OnApply(); });
    connect(close, &QPushButton::clicked, this, [this] { reject(); });

    auto* editRow = new QHBoxLayout;
    editRow->addWidget(m_edit);
    editRow->addWidget(add);
    auto* listButtons = new QVBoxLayout;
    listButtons->addWidget(remove);
    listButtons->addWidget(removeAll);
    listButtons->addStretch();
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(m_list);
    listRow->addLayout(listButtons);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(help);
    buttons->addStretch();
    buttons->addWidget(apply);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_explanation);
    layout->addLayout(editRow);
    layout->addLayout(listRow);
    layout->addWidget(m_defaults);
    layout->addLayout(buttons);
}

int CWebTextFileExt::DoModal()
{
    // The same object may be run again, and the result of an earlier run must not count for this
    // one.
    m_bApplied = false;
    // The rows have to be loaded before execOkDialog, because an answer of IDOK leads to OnApply,
    // which stores whatever m_list holds. With the list still empty it would overwrite the stored
    // extensions with nothing.
    OnInitDialog();
    return plat::execOkDialog(*this, plat::okCancelRequest(QStringLiteral("CWebTextFileExt"), windowTitle(), 235),
                              m_bApplied, [this] { return OnApply(); });
}

bool CWebTextFileExt::OnInitDialog()
{
    m_strExtensions = ftpoptions::WebTextExtsAdditional();
    m_explanation->setText(QStringLiteral("Web text-files are always downloaded when ftp connection is established. If "
                                          "you want Mosquel to download text files with the different file extensions, "
                                          "please add them below."));
    m_defaults->setText(QStringLiteral("The default file extensions downloaded always are:\n")
                        + ftpoptions::DefaultExtensionsText());
    // Rows left from an earlier run go first; otherwise each further DoModal would append the
    // stored extensions to them.
    m_list->clear();
    for (const QString& extension : ftpoptions::SplitExtensions(m_strExtensions))
        m_list->addTopLevelItem(new QTreeWidgetItem(QStringList{extension}));
    return true;
}

QStringList CWebTextFileExt::Extensions() const
{
    QStringList extensions;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        extensions << m_list->topLevelItem(i)->text(0);
    return extensions;
}

void CWebTextFileExt::OnAdd()
{
    const QString text = m_edit->text().trimmed();
    // The field is emptied whatever follows, also for a blank or duplicate entry; the message
    // below uses the copy in text.
    m_edit->clear();
    if (text.isEmpty())
        return;
    // Compares whole entries as typed, apart from case and outer blanks. With "php" in the list, "
    // PHP " is refused, while ".php" counts as a different entry. Only the added extensions are
    // searched, not the built-in defaults shown below the list.
    if (Extensions().contains(text, Qt::CaseInsensitive)) {
        AppMessageBox(QStringLiteral("\"%1\" already exists in the list. Ignored...").arg(text), MB_OK);
        return;
    }
    m_list->insertTopLevelItem(0, new QTreeWidgetItem(QStringList{text}));
}

// Collects the row numbers first and removes from the bottom up, so that the numbers still to come
// stay valid. With rows 1 and 3 selected, taking 1 first would move the other to 2, and taking 3
// would then hit the wrong row or none. takeTopLevelItem hands the item over to the caller, hence
// the delete.
void CWebTextFileExt::OnRemove()
{
    QList<int> rows;
    for (QTreeWidgetItem* item : m_list->selectedItems())
        rows << m_list->indexOfTopLevelItem(item);
    std::sort(rows.begin(), rows.end());
    for (auto row = rows.crbegin(); row != rows.crend(); ++row)
        delete m_list->takeTopLevelItem(*row);
}

// Empties the rows only; the stored setting stays as it is until OnApply runs.
void CWebTextFileExt::OnRemoveAll()
{
    m_list->clear();
}

// Writes first and sets m_bApplied only once that has worked, so a refused write leaves the flag
// false and the rows in place for another try. An empty list is written like any other, which is
// how Remove All followed by Apply gives up all added extensions.
bool CWebTextFileExt::OnApply()
{
    if (!ftpoptions::WriteWebTextExtsAdditional(ftpoptions::JoinExtensions(Extensions()))) {
        AppMessageBox(QStringLiteral("The extensions could not be stored in the settings."), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    m_bApplied = true;
    done(QDialog::Accepted);
    return true;
}

} // namespace mosquel
