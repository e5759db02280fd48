/*
 * Lets the user assign extra file extensions to four text formats, one edit box and one registry
 * value per format. The box index runs through everything: box i has caption i and is loaded from
 * and saved to ValueName(i). OnInitDialog fills the boxes, and OnOK checks all of them before it
 * writes any, closing the dialog only on success. DoModal passes OnOK along with the request, so
 * an answered dialog can take the same path as the OK button.
 */
#include "tabrith/dialogs/SimilarFileFormat.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/system/DesktopIntegration.h"
#include "Common/ui/MessageBoxDialog.h"
#include "editlib/syntax/TextTypes.h"
#include "platform/Registry.h"
#include "platform/ui/ModalDialog.h"

#include <QtCore/QRegularExpression>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

using plat::RegRoot;

namespace {

// The two arrays run in parallel and share their order with m_edits; reordering one alone would
// store extensions under the wrong format.
const char* const kValueNames[4] = {"HTML", "XML", "INI", "RC"};
const char* const kCaptions[4] = {"HTML Format:", "XML Format:", "INI Format:", "RC Format:"};

} // namespace

QString SimilarFileFormat::ValueName(int format)
{
    // An index outside 0 to 3 gives an empty name instead of reading past the array.
    return format >= 0 && format < 4 ? QString::fromLatin1(kValueNames[format]) : QString();
}

SimilarFileFormat::SimilarFileFormat(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Assigining File Extensions to Similar File Format"));
    auto* top = new QVBoxLayout(this);
    auto* note = new QLabel(QStringLiteral(
        "If some file extensions aren't recognized, the syntax coloring won't work. For example, Help Worksop's HHC "
        "is in HTML format. Therefore type HHC to \"HTML Format:\" column."));
    note->setWordWrap(true);
    top->addWidget(note);
    auto* form = new QFormLayout;
    for (int i = 0; i < 4; ++i) {
        m_edits[i] = new QLineEdit(this);
        form->addRow(QString::fromLatin1(kCaptions[i]), m_edits[i]);
    }
    top->addLayout(form);
    top->addWidget(new QLabel(QStringLiteral("Use a comma to add more than 1 extension; e.g. \"HHC,HHK\"")));
    top->addWidget(new QLabel(QStringLiteral("This change won't affect the current file until you open other file.")));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);
}

bool SimilarFileFormat::OnInitDialog()
{
    for (int i = 0; i < 4; ++i) {
        plat::RegValue value;
        const bool read = plat::Registry::queryValue(RegRoot::CurrentUser, UserExtensionsKeyPath(), ValueName(i), value)
            == plat::RegOk;
        // A value that cannot be read empties the box, so text from an earlier run does not
        // linger.
        m_edits[i]->setText(read ? value.text : QString());
    }
    return true;
}

bool SimilarFileFormat::OnOK()
{
    for (int i = 0; i < 4; ++i) {
        // Items as the text-type lookup separates them.
        static const QRegularExpression separators(QStringLiteral("[:;, .]+"));
        // Runs of separators count as one and empty parts are dropped: "HHC, HHK" gives HHC and
        // HHK, and an empty box gives nothing to check and passes.
        for (const QString& item : m_edits[i]->text().split(separators, Qt::SkipEmptyParts)) {
            if (DesktopIntegration::IsValidExtension(item))
                continue;
            CMessageBoxDialog(this,
                              QStringLiteral("\"%1\" is not a file extension: use at most %2 letters, digits, \"_\", "
                                             "\"+\" or \"-\", without a dot.")
                                  .arg(item)
                                  .arg(DesktopIntegration::kMaxExtensionLength),
                              QString(), MB_OK)
                .DoModal();
            m_edits[i]->setFocus();
            // Returning before the write loop leaves all four stored values as they were, even if
            // only the last box is wrong, and the dialog stays open with the focus on that box.
            return false;
        }
    }
    plat::RegistryBatch batch;
    // Stores each text as typed, separators included, not the split items; an empty box stores an
    // empty string.
    for (int i = 0; i < 4; ++i)
        plat::Registry::setValue(RegRoot::CurrentUser, UserExtensionsKeyPath(), ValueName(i),
                                 plat::RegValue::fromString(m_edits[i]->text()));
    // Set only on this success path and cleared by DoModal before each run, so a refused or
    // cancelled dialog leaves it false.
    m_bTaken = true;
    done(IDOK);
    return true;
}

int SimilarFileFormat::DoModal()
{
    m_bTaken = false;
    OnInitDialog();
    return plat::execOkDialog(*this,
                              plat::okCancelRequest(QStringLiteral("SimilarFileFormat"), windowTitle(), kTemplateId),
                              m_bTaken, [this] { return OnOK(); });
}
