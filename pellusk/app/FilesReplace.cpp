/*
 * Replaces a text in the selected files and holds the dialog that asks for it. OnOK checks the
 * input, turns the boxes into flags and the find text into a prepared key, and hands these with
 * the parent's selected paths to ReplaceInSelectedFiles. That function stages each file in one
 * batch and adds up the totals through a callback, so they are read after the batch has finished.
 * A false return from OnOK comes before any file is touched and leaves the dialog open.
 */
#include "pellusk/app/FilesReplace.h"

#include "pellusk/app/FindRequest.h"
#include "pellusk/app/PelluskDlg.h"
#include "pellusk/core/match/ContentMatch.h"
#include "pellusk/core/match/ReplaceInFile.h"
#include "pellusk/core/replace/ReplaceBatch.h"

#include "Common/feedback/Messages.h"
#include "Common/registry/AppProfile.h"
#include "Common/text/TextEncoding.h"
#include "platform/PathEncoding.h"
#include "platform/ui/ModalDialog.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace pellusk {

int ReplaceInSelectedFiles(const QStringList& paths, const QString& preparedText, const QString& replaceText,
                           int flags, int& filesChanged, QStringList* givenUp)
{
    // Zeroed before the loop so that an empty selection reports no changed files, whatever the
    // caller's variable held.
    filesChanged = 0;
    int total = 0;
    // Declared outside the loop so that work spent on one file counts against the next ones; the
    // limits that point to it are made anew for each file.
    RunWork run;
    // The files are put in place a batch at a time: their safety is paid for once a batch.
    ReplaceBatch batch(ReplaceDisk::Local());
    for (const QString& path : paths) {
        if (IsBinaryFile(path))
            continue;
        MatchLimits limits;
        limits.run = &run;
        ReplaceOptions options;
        options.limits = &limits;
        QString why;
        // The callback touches only filesChanged and total, which live outside the loop, so a call
        // made later, while the batch finishes, still finds them alive. Anything declared inside
        // the loop must stay out of it.
        const int staged = StageReplaceInFile(path, preparedText, replaceText, flags, batch, options,
                                              [&](int replaced, const QString&) {
                                                  if (replaced > 0) {
                                                      ++filesChanged;
                                                      total += replaced;
                                                  }
                                              },
                                              &why);
        // Just these two outcomes are named to the user; other files that add nothing pass
        // silently.
        if ((staged == kReplaceGaveUp || staged == kReplaceCannotStore) && givenUp)
            givenUp->append(why);
    }
    // Must come before the return: files still waiting in the batch are put in place here.
    batch.Finish();
    return total;
}

namespace {

// NoInsert keeps Enter from adding rows by itself, as MoveToTop looks after the list. With a
// history present its first entry becomes the starting text; otherwise the field is empty.
QComboBox* HistoryCombo(QWidget* parent, History history, const char* name)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setMinimumContentsLength(30);
    combo->addItems(LoadHistory(history));
    if (combo->count() > 0)
        combo->setCurrentIndex(0);
    return combo;
}

// Runs from the end because removing a row shifts the indexes after it. Case is ignored, so
// entering Foo drops an older foo and puts Foo on top. Removing the current row can change the
// edit text, and selecting row 0 at the end restores it.
void MoveToTop(QComboBox* combo, const QString& text)
{
    for (int i = combo->count() - 1; i >= 0; --i) {
        if (combo->itemText(i).compare(text, Qt::CaseInsensitive) == 0)
            combo->removeItem(i);
    }
    combo->insertItem(0, text);
    combo->setCurrentIndex(0);
}

// Writes the value straight back, so an option that was missing is stored as 0 from the first
// opening on.
bool ReadWriteOption(const char* name)
{
    const int value = GetProfileInt(kOptionsSection, QLatin1String(name), 0);
    WriteProfileInt(kOptionsSection, QLatin1String(name), value);
    return value != 0;
}

} // namespace

CFilesReplace::CFilesReplace(CPelluskDlg* parent) : QDialog(parent), m_pParent(parent)
{
    setWindowTitle(QStringLiteral("Replace in Selected Files"));
    m_pFind = HistoryCombo(this, History::Search, "find");
    m_pReplace = HistoryCombo(this, History::Replace, "replaceWith");
    m_pWholeWord = new QCheckBox(QStringLiteral("Match &whole word only"), this);
    m_pMatchCase = new QCheckBox(QStringLiteral("Match &case"), this);
    m_pRegex = new QCheckBox(QStringLiteral("Regular &expression"), this);
    m_pWholeWord->setChecked(ReadWriteOption("MatchWholeWords"));
    m_pMatchCase->setChecked(ReadWriteOption("MatchCase"));
    m_pRegex->setChecked(ReadWriteOption("RegularExpression"));
    m_pOk = new QPushButton(QStringLiteral("Replace &all"), this);
    m_pOk->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Fi&nd what:"), m_pFind);
    form->addRow(QStringLiteral("Re&place with:"), m_pReplace);
    auto* checks = new QVBoxLayout;
    checks->addWidget(m_pWholeWord);
    checks->addWidget(m_pMatchCase);
    checks->addWidget(m_pRegex);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_pOk);
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto* left = new QVBoxLayout;
    left->addLayout(form);
    left->addLayout(checks);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);

    connect(m_pOk, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_pFind, &QComboBox::editTextChanged, this, [this] { UpdateEnabling(); });
    connect(m_pFind, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabling(); });
    // The clicked signal comes from the user, not from setChecked. Code that sets this box must
    // call UpdateEnabling itself.
    connect(m_pRegex, &QCheckBox::clicked, this, [this] { UpdateEnabling(); });
    // The combos were filled before the signals were connected, so the first state has to be
    // worked out by hand.
    UpdateEnabling();
}

int CFilesReplace::DoModal()
{
    m_bTaken = false;
    return plat::execOkDialog(*this, plat::okCancelRequest(QStringLiteral("CFilesReplace"), windowTitle(), 1244),
                              m_bTaken, [this] { return OnOK(); });
}

// An empty find text disables everything but the text fields and Cancel. Disabling a box does not
// clear its check mark, and OnOK reads the mark, not the enabled state.
void CFilesReplace::UpdateEnabling()
{
    const bool text = !m_pFind->currentText().isEmpty();
    m_pWholeWord->setEnabled(text && !m_pRegex->isChecked());
    m_pMatchCase->setEnabled(text);
    m_pRegex->setEnabled(text);
    m_pOk->setEnabled(text);
}

bool CFilesReplace::OnOK()
{
    // Both texts are copied first because MoveToTop changes the combos further down.
    const QString find = m_pFind->currentText();
    const QString replace = m_pReplace->currentText();
    // An empty replacement deletes every match, so it is confirmed first; declining returns before
    // history or options are saved.
    if (replace.isEmpty() &&
        AppMessageBox(texts::kEmptyReplacement.arg(find), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    // Saved before the expression is checked, so a refused pattern stays in the history for
    // correction. The options below are written only once the pattern is accepted.
    if (!find.isEmpty()) {
        SaveHistory(History::Search, find);
        MoveToTop(m_pFind, find);
    }
    const int flags = (m_pWholeWord->isChecked() ? kSearchWholeWord : 0) | (m_pMatchCase->isChecked() ? kSearchMatchCase : 0) |
                      (m_pRegex->isChecked() ? kSearchRegex : 0);
    // Without match case the key is lower-cased, so Foo is searched as foo, while the history and
    // the field keep Foo.
    const QString prepared = SearchKeyFor(find, flags);
    if (const QString refusal = CheckRegularExpression(prepared, flags); !refusal.isEmpty()) {
        AppMessageBox(refusal, MB_OK | MB_ICONERROR);
        return false;
    }
    WriteProfileInt(kOptionsSection, QStringLiteral("MatchWholeWords"), m_pWholeWord->isChecked());
    WriteProfileInt(kOptionsSection, QStringLiteral("MatchCase"), m_pMatchCase->isChecked());
    WriteProfileInt(kOptionsSection, QStringLiteral("RegularExpression"), m_pRegex->isChecked());
    if (!replace.isEmpty()) {
        SaveHistory(History::Replace, replace);
        MoveToTop(m_pReplace, replace);
    }
    // Override cursors form a stack, so each set needs its restore. An early return between the
    // two would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QStringList givenUp;
    m_nReplaced = ReplaceInSelectedFiles(m_pParent->SelectedPaths(), prepared, replace, flags, m_nFiles, &givenUp);
    QApplication::restoreOverrideCursor();
    QString done = QStringLiteral("\"Replace all\" complete (%1 matches in %2 files)").arg(m_nReplaced).arg(m_nFiles);
    if (!givenUp.isEmpty()) {
        // A long list is cut: the box must fit on the screen.
        constexpr int kNamed = 10;
        done += QStringLiteral("\n\nLeft as they were, %1 file(s) given up:\n").arg(givenUp.size()) +
                givenUp.mid(0, kNamed).join(u'\n');
        // With 12 files given up, ten are named and "... and 2 more" follows; with exactly ten
        // there is no such line.
        if (givenUp.size() > kNamed)
            done += QStringLiteral("\n... and %1 more").arg(givenUp.size() - kNamed);
    }
    AppMessageBox(done, MB_OK | MB_ICONINFORMATION);
    m_bTaken = true;
    accept();
    return true;
}

} // namespace pellusk
