/*
 * Tells the user that the document converter is absent and where to get it.
 * ShowOivtDownloadIfMissing is the entry point: it tests for the converter and, when there is
 * none, builds the dialog on the stack and runs it modally. The constructor lays out the labels
 * and sets the link target through OnInitDialog, while DoModal repeats the same texts in the
 * request it hands to the platform layer.
 */
#include "rendition/ui/OivtDownload.h"

#include "rendition/DocumentConverter.h"

#include "Common/system/Shortcuts.h"
#include "Common/ui/StaticLink.h"
#include "platform/ui/ModalDialog.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>

namespace {

const QString kFirstText = QStringLiteral(
    "To perform PDF rendition or to view non-text file, Oracle OIVT library should be installed on the system.");
const QString kSecondText = QStringLiteral(
    "You can download its evaluation copy from Zandrel website.  Click the following link to download / install it:");

/// What to install, in the distribution's words.
QString PackagesText()
{
    return QStringLiteral("On this system, install the packages: %1.").arg(DocumentConverterPackages().join(QStringLiteral(", ")));
}

} // namespace

QString DocumentConverterHelpAddress()
{
    return OnlineHelpAddress(QStringLiteral("Appendix.htm"), QStringLiteral("_document_converter"));
}

OivtDownload::OivtDownload(QWidget* parent) : QDialog(parent), m_link(new CStaticLink(this))
{
    setWindowTitle(QStringLiteral("Missing Oracle OIVT Library"));
    m_link->setText(QStringLiteral("Oracle OIVT evaluation copy"));
    m_link->setObjectName(QString::number(IDC_LINK));

    auto* icon = new QLabel(this);
    icon->setPixmap(QApplication::windowIcon().pixmap(32, 32));
    auto* first = new QLabel(kFirstText, this);
    auto* second = new QLabel(kSecondText, this);
    auto* packages = new QLabel(PackagesText(), this);
    packages->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Plain text stops Qt from guessing that a string is rich text and reading characters such as
    // < as markup.
    for (QLabel* text : {first, second, packages}) {
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, Qt::Vertical, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    layout->addWidget(icon, 0, 0, Qt::AlignTop);
    layout->addWidget(first, 0, 1);
    layout->addWidget(buttons, 0, 2, 2, 1, Qt::AlignTop);
    layout->addWidget(second, 1, 1);
    layout->addWidget(m_link, 2, 1);
    layout->addWidget(packages, 3, 1);
    // Has to follow the creation of m_link, which OnInitDialog dereferences.
    OnInitDialog();
}

bool OivtDownload::OnInitDialog()
{
    m_link->m_link = DocumentConverterHelpAddress();
    return true;
}

int OivtDownload::DoModal()
{
    plat::DialogRequest request;
    request.kind = QStringLiteral("OivtDownload");
    request.title = windowTitle();
    // Built from the same strings as the labels, so a change to a label's text reaches the request
    // too.
    request.text = kFirstText + u'\n' + kSecondText + u'\n' + PackagesText();
    request.id = IDD;
    request.buttons = {QStringLiteral("OK")};
    return plat::execModal(*this, request);
}

// True means "stop": the callers give up the rendition and stay open. How the notice was closed
// makes no difference, as DoModal's result is dropped.
bool ShowOivtDownloadIfMissing(QWidget* parent)
{
    if (IsDocumentConverterInstalled())
        return false;
    OivtDownload notice(parent);
    notice.DoModal();
    return true;
}
