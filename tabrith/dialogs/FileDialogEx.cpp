/*
 * Adds an encoding choice to Qt's file dialog and builds a save-as step on it. The choice is held
 * twice, as the combo box's index and as a stored number: SetEncoding pushes the number into the
 * box before the run, and DoModal reads the index back afterwards. SaveAsWithEncoding starts the
 * dialog from the caller's path and format, edits a copy of the format, and hands both back only
 * once the file is written.
 */
#include "tabrith/dialogs/FileDialogEx.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "platform/CodePage.h"
#include "platform/ui/ModalDialog.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>

namespace {

const char* const kEncodingNames[] = {"ANSI", "Unicode", "Unicode Big Endian", "UTF8"};

} // namespace

CFileDialogEx::CFileDialogEx(bool openDialog, const QString& defaultExtension, const QString& fileName,
                             const QString& filter, QWidget* parent)
    : QFileDialog(parent)
{
    // The widget dialog, so that the encoding box can join it.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(openDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // AnyFile lets a save name a file that does not exist yet; opening demands an existing one.
    setFileMode(openDialog ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!defaultExtension.isEmpty())
        setDefaultSuffix(defaultExtension);
    if (!filter.isEmpty())
        setNameFilter(filter);
    if (!fileName.isEmpty())
        selectFile(fileName);

    m_pLabel = new QLabel(QStringLiteral("Encoding:"), this);
    m_pEncoding = new QComboBox(this);
    for (const char* name : kEncodingNames)
        m_pEncoding->addItem(QString::fromLatin1(name));
    m_pLabel->setBuddy(m_pEncoding);
    // rowCount() is the first row past Qt's own controls, so label and box land below them; a
    // layout that is no grid takes them at its end.
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
        const int row = grid->rowCount();
        grid->addWidget(m_pLabel, row, 0);
        grid->addWidget(m_pEncoding, row, 1, Qt::AlignRight);
    } else if (layout()) {
        layout()->addWidget(m_pLabel);
        layout()->addWidget(m_pEncoding);
    }
    SetEncoding(0);
}

void CFileDialogEx::SetEncoding(int encoding)
{
    m_encoding = encoding;
    // With four entries, 0 to 3 select themselves, while -1 or 4 shows entry 0.
    m_pEncoding->setCurrentIndex(encoding >= 0 && encoding < m_pEncoding->count() ? encoding : 0);
}

QString CFileDialogEx::GetPathName() const
{
    return selectedFiles().value(0);
}

int CFileDialogEx::DoModal()
{
    SetEncoding(m_encoding);
    m_pEncoding->setFocus();
    plat::DialogRequest request;
    request.kind = QStringLiteral("CFileDialogEx");
    request.title = windowTitle();
    request.buttons = {acceptMode() == QFileDialog::AcceptSave ? QStringLiteral("&Save") : QStringLiteral("&Open"),
                       QStringLiteral("Cancel")};
    const int result = plat::execModal(*this, request);
    m_encoding = m_pEncoding->currentIndex();
    return result == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool SaveAsWithEncoding(QWidget* parent, const CGhostTextBuffer& buffer, QString& path, TextFileFormat& format,
                        QString* errorText)
{
    CFileDialogEx dialog(false, QString(), path, QString(), parent);
    dialog.SetEncoding(format.encoding);
    if (dialog.DoModal() != IDOK)
        return false;
    const QString chosen = dialog.GetPathName();
    if (chosen.isEmpty())
        return false;
    TextFileFormat written = format;
    written.encoding = dialog.GetEncoding();
    // The markless flag belongs to the encoding the file had, so it survives only when the same
    // encoding is chosen again.
    if (written.encoding != format.encoding)
        written.markless = false;
    if (written.encoding == kEncoding8Bit && written.codePage == 0)
        written.codePage = plat::systemAnsiCodePage();
    if (!WriteTextFile(buffer, chosen, -1, written, errorText))
        return false;
    path = chosen;
    format = written;
    return true;
}
