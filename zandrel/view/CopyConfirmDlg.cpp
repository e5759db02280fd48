/*
 * Asks whether an existing file or folder may be replaced and returns one of the REPLACE_ codes.
 * DoModal has Fill compose the message, turns each line into a label and each entry of ButtonTexts
 * into a button, then runs the dialog and narrows its result to the answers this kind of question
 * offers. The kind given to the constructor decides the wording, the buttons and the request's
 * name. DoModal adds the labels and the layout to the dialog itself, so one object serves for one
 * question.
 */
#include "zandrel/view/CopyConfirmDlg.h"

#include "Common/files/FileHelpers.h"
#include "platform/ui/ModalDialog.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {

// The part after the last slash: /l/a.txt gives a.txt. Without a slash lastIndexOf returns -1, so
// the whole text is kept; a path ending in a slash gives an empty name.
QString nameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

// Only the title is settled here; sizes and times are read in Fill, when DoModal runs.
CCopyReplaceDlg::CCopyReplaceDlg(Kind kind, const QString& source, const QString& target, QWidget* parent)
    : QDialog(parent), m_kind(kind), m_source(source), m_target(target)
{
    setWindowTitle(kind == Folder ? QStringLiteral("Confirm Folder Replace") : QStringLiteral("Confirm File Replace"));
}

QStringList CCopyReplaceDlg::ButtonTexts() const
{
    if (m_kind == SingleFile)
        return {QStringLiteral("&Yes"), QStringLiteral("&No")};
    // The order must match the ids array in DoModal, which pairs codes with these texts by
    // position.
    return {QStringLiteral("&Yes"), QStringLiteral("Yes to &All"), QStringLiteral("&No"), QStringLiteral("Cancel")};
}

void CCopyReplaceDlg::Fill()
{
    m_lines.clear();
    const QString name = nameOf(m_source);
    // A folder question shows no sizes or times, so it returns before either is looked up.
    if (m_kind == Folder) {
        m_lines << QStringLiteral("This folder already contains a folder called '%1'.").arg(name)
                << QStringLiteral("If the files in the existing folder have the same name as files in the folder you "
                                  "are moving or copying, they will be replaced. Do you still want to move or copy "
                                  "the folder?");
        return;
    }
    // Both start equal, so if neither size becomes known, neither side is called larger.
    qint64 targetSize = -1;
    qint64 sourceSize = -1;
    QString targetSizeText;
    QString sourceSizeText;
    // A size function, when set, supplies the numbers in place of the lookup in the other branch.
    if (m_sizeOf) {
        targetSize = m_sizeOf(m_target);
        sourceSize = m_sizeOf(m_source);
        targetSizeText = GetSizeText(m_target, targetSize);
        sourceSizeText = GetSizeText(m_source, sourceSize);
    } else {
        targetSizeText = GetFileSizeText(m_target, targetSize);
        sourceSizeText = GetFileSizeText(m_source, sourceSize);
    }
    // A target of 2048 bytes against a source of 1000 marks the target; equal sizes mark neither.
    if (targetSize > sourceSize)
        targetSizeText += QStringLiteral(" (larger)");
    else if (sourceSize > targetSize)
        sourceSizeText += QStringLiteral(" (larger)");
    QString targetTime = GetFileTimeText(m_target, false, false);
    QString sourceTime = GetFileTimeText(m_source, false, false);
    // A positive result means the target is the newer one, and 0 leaves both times unmarked.
    const int newer = CompareFileTimes(m_target, m_source, true);
    if (newer > 0)
        targetTime += QStringLiteral(" (newer)");
    else if (newer < 0)
        sourceTime += QStringLiteral(" (newer)");
    m_lines << QStringLiteral("This folder already contains a file called '%1'.").arg(name)
            << (m_kind == SingleFile ? QStringLiteral("Do you want to replace the existing file:")
                                     : QStringLiteral("Do you want to replace the existing file"))
            << QStringLiteral("Size: ") + targetSizeText << QStringLiteral("Modified: ") + targetTime
            << QStringLiteral("with this one?") << QStringLiteral("Size: ") + sourceSizeText
            << QStringLiteral("Modified: ") + sourceTime;
}

int CCopyReplaceDlg::DoModal()
{
    // Must come first, since both the labels and the request text are made from m_lines.
    Fill();
    auto* layout = new QVBoxLayout(this);
    for (const QString& line : m_lines) {
        auto* label = new QLabel(line, this);
        label->setTextFormat(Qt::PlainText);   // "&" shows as it is
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    auto* buttons = new QHBoxLayout;
    const int ids[] = {REPLACE_YES, REPLACE_YES_TO_ALL, REPLACE_NO, REPLACE_CANCEL};
    const QStringList texts = ButtonTexts();
    for (int i = 0; i < texts.size(); ++i) {
        // The two-button question cannot use ids by position: its second button is No, but ids[1]
        // is Yes to All.
        const int id = m_kind == SingleFile ? (i == 0 ? REPLACE_YES : REPLACE_NO) : ids[i];
        auto* button = new QPushButton(texts.at(i), this);
        // Yes is the default button, so Enter agrees to the replacement.
        button->setDefault(id == REPLACE_YES);
        connect(button, &QPushButton::clicked, this, [this, id] { done(id); });
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);

    plat::DialogRequest request;
    request.kind = m_kind == SingleFile  ? QStringLiteral("CFileCopyReplace")
                   : m_kind == MultiFile ? QStringLiteral("CFileMultiCopyReplace")
                                         : QStringLiteral("CFolderCopyReplace");
    request.title = windowTitle();
    // The request carries the same lines and button texts that the window shows.
    request.text = m_lines.join(QLatin1Char('\n'));
    request.buttons = texts;
    const int result = plat::execModal(*this, request);
    // Esc and the close box end a modal dialog with 0 (rejected): that is Cancel, for the
    // two-button question too.
    switch (result) {
    case REPLACE_YES:
    case REPLACE_NO:
        return result;
    case REPLACE_YES_TO_ALL:
        // A single-file question has no Yes to All button, so that code counts as Cancel there and
        // callers never receive it.
        return m_kind == SingleFile ? REPLACE_CANCEL : result;
    default:
        return REPLACE_CANCEL;
    }
}
