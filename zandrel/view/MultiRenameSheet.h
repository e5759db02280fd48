#pragma once
// The multiple rename sheet: five pages, one per rename rule, a page list on the left and the
// chosen page's controls with its preview on the right. The rules, the preview lines and the
// run are zandrel/rename's; the sheet gathers the settings, shows the preview, makes the
// page's checks on OK, stores the settings (profile section "MultiRenamePP") and starts the run.
//
// From the folder view the run records one Rename group through the view's undo engine; the
// stand-alone sheet (-SARename) runs with undo off: no records, no backups.
#include "zandrel/rename/RenameRun.h"

#include <QtCore/QList>
#include <QtCore/QStringList>
#include <QtWidgets/QDialog>

#include <array>

class CUndoEngine;
class CZandrelView;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;
class QStackedWidget;

/// One item the sheet renames.
struct MultiRenameSource {
    QString folder;
    QString name;
    int row = -1;
    int type = 1;   ///< 0 folder, 1 file
};

/// Whose pages the sheet shows: the FTP compare program's leave the delimiter out of page 3's
/// failure texts and refuse an existing pattern of "*" alone on page 5.
enum class RenameSheetForm { FolderCompare, FtpCompare };

class CMultiRenameSheet : public QDialog {
public:
    /// engine: the folder view's (records when its undo is on), or null for the stand-alone
    /// sheet. files: the items are files (folders keep their names whole where a rule splits
    /// extensions off).
    CMultiRenameSheet(const QList<MultiRenameSource>& items, bool files, CUndoEngine* engine, ViewSide side,
                      QWidget* parent = nullptr);
    ~CMultiRenameSheet() override;

    /// Runs the sheet modally through the dialog answer hook; an OK answered by the hook applies
    /// the page shown as OK pressed would. QDialog::Accepted when the run was made.
    int DoModal();

    int ActivePage() const { return m_page; }   ///< 1 to 5
    /// The folder compare's pages by default.
    void SetForm(RenameSheetForm form);
    void SetActivePage(int page);
    QString PreviewText() const;
    const QList<MultiRenameSource>& Items() const { return m_items; }
    /// The outcome of the run made by OK (empty before).
    const RenameRunResult& LastRun() const { return m_lastRun; }

    void accept() override;

private:
    struct Page;
    void buildPages();
    void loadSettings();
    void refresh();
    void onRuleTextEdited(const QString& text);
    RenameRuleSet ruleSet() const;
    QList<RenameJob> jobs(const RenameRuleSet& rules) const;
    /// The page's checks, settings and run; false keeps the sheet open.
    bool apply();

    QList<MultiRenameSource> m_items;
    bool m_bFiles;
    CUndoEngine* m_engine;
    ViewSide m_side;
    bool m_bSameExtension = true;
    RenameSheetForm m_form = RenameSheetForm::FolderCompare;
    int m_page = 1;
    bool m_bRefreshing = false;
    RenameRunResult m_lastRun;

    QListWidget* m_pageList = nullptr;
    QStackedWidget* m_stack = nullptr;
    QPlainTextEdit* m_preview = nullptr;
    std::array<Page*, 5> m_pages{};

    // Page 2: the start text. Page 3: count and delimiter per variant. Page 4: the OLD text
    // per choice. Page 5: the existing pattern.
    QLineEdit* m_startText = nullptr;
    QLabel* m_startLabel = nullptr;
    QWidget* m_newExtExample = nullptr;
    std::array<QSpinBox*, 2> m_delimCount{};
    std::array<QLineEdit*, 2> m_delimText{};
    std::array<QString, 2> m_delimBefore;   ///< the one-character text a longer one is set back to
    std::array<QLabel*, 2> m_ordinal{};
    std::array<QLineEdit*, 3> m_oldText{};
    QLineEdit* m_existingPattern = nullptr;
};

/// The paths of a -SARename start: every file named, and the files (not folders, not undo
/// backups) directly inside every folder named; sorted without regard to case.
QStringList StandAloneRenamePaths(const QStringList& paths);
/// -SARename: the stand-alone sheet on those paths (nothing when there are none).
void StandAloneMultiRename(const QStringList& paths);
/// The view's multiple rename of its selected rows on side: two or more, all files or all
/// folders (a mix is refused with a message). Returns true when the sheet was opened.
bool RenameSelectedItems(CZandrelView& view, ViewSide side);
/// The same; run (when given) receives the outcome of the run, items the items in its order;
/// form as SetForm.
bool RenameSelectedItems(CZandrelView& view, ViewSide side, RenameRunResult* run, QList<MultiRenameSource>* items,
                         RenameSheetForm form = RenameSheetForm::FolderCompare);
