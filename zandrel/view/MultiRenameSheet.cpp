/*
 * A dialog that renames a selection of files or folders by one of five rules, each on its own page
 * with variants. A page's state lives in its Page record and a few extra fields; an edit changes
 * that state and calls refresh(), which writes it back to the controls and simulates the result.
 * OK goes through accept() to apply(), which checks the page, stores its settings, builds the jobs
 * as the preview does and runs them. The free functions at the end collect the items, from paths
 * or from a view's selected rows, and open the sheet.
 */
#include "zandrel/view/MultiRenameSheet.h"

#include "Common/registry/AppProfile.h"
#include "zandrel/view/ZandrelView.h"
#include "zandrel/model/TreeItem.h"
#include "zandrel/undo/UndoEngine.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/feedback/Messages.h"
#include "Common/files/DirEntries.h"
#include "Common/files/FileHelpers.h"
#include "platform/PathEncoding.h"
#include "platform/ui/ModalDialog.h"

#include <QtCore/QSet>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace {

// loadSettings() and apply() both use this section, so the two must keep naming the same entries
// or a stored value is not found again.
const QString kRenameSection = QStringLiteral("MultiRenamePP");

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// Strips white space on the left and keeps it on the right, where a prefix meets the name: "  New
// " becomes "New ", which still separates the words. A text of nothing but spaces becomes empty.
QString TrimLeading(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return text.mid(i);
}

// The mirror case for suffixes: " v2  " becomes " v2", keeping the space that parts it from the
// name.
QString TrimTrailing(const QString& text)
{
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1).isSpace())
        --n;
    return text.left(n);
}

/// A sunken example text under a variant, with its "ex:" in front.
QWidget* Example(const QString& text, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 0, 0, 0);
    auto* lead = new QLabel(QStringLiteral("ex:"), row);
    lead->setAlignment(Qt::AlignTop);
    auto* example = new QLabel(text, row);
    example->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    layout->addWidget(lead);
    layout->addWidget(example, 1);
    return row;
}

// Uses the same split as the clash check in apply(), so both agree on where a name ends and its
// extension begins.
QString ExtensionOf(const QString& name)
{
    QString base, extension;
    SplitRenameName(name, base, extension);
    return extension;
}

}   // namespace

/// The controls every page has: its variants, the rule text with its label, and the text
/// remembered per variant.
struct CMultiRenameSheet::Page {
    // The pointers here do not own their widgets; those belong to their Qt parents. choice indexes
    // both radios and texts, so it must stay below the number of variants.
    QWidget* widget = nullptr;
    QList<QRadioButton*> radios;
    QLabel* ruleLabel = nullptr;
    QLineEdit* ruleText = nullptr;
    QStringList texts;   ///< per variant
    int choice = 0;
};

// The order matters: buildPages() creates the controls that loadSettings() fills, and
// SetActivePage() then shows the loaded state. A null engine means the sheet runs without a view,
// and apply() then supplies an engine itself.
CMultiRenameSheet::CMultiRenameSheet(const QList<MultiRenameSource>& items, bool files, CUndoEngine* engine,
                                     ViewSide side, QWidget* parent)
    : QDialog(parent), m_items(items), m_bFiles(files), m_engine(engine), m_side(side)
{
    setWindowTitle(S("Multiple File Rename"));
    for (const MultiRenameSource& item : m_items) {
        // Extensions are compared with the first item's, ignoring case, so "a.TXT" and "b.txt"
        // agree. With an engine, a later item without an extension does not count as different;
        // without an engine it does.
        if (ExtensionOf(item.name).compare(ExtensionOf(m_items.first().name), Qt::CaseInsensitive) != 0
            && (engine == nullptr || !ExtensionOf(item.name).isEmpty()))
            m_bSameExtension = false;
    }
    buildPages();
    loadSettings();
    // The stored page counts from 0 and SetActivePage() from 1: a stored 2 opens page 3, while -1
    // or 7 falls outside 0 to 4 and opens page 1.
    const int last = GetProfileInt(kRenameSection, S("LastPP"), 0);
    SetActivePage(last >= 0 && last <= 4 ? last + 1 : 1);
}

// Page is a plain struct without a Qt parent, so the records are deleted here by hand. Their
// widgets are left to the dialog's own child cleanup.
CMultiRenameSheet::~CMultiRenameSheet()
{
    for (Page* page : m_pages)
        delete page;
}

// Builds the five pages, then the page list, preview and buttons around them. No values are set
// here; that is left to loadSettings() and refresh().
void CMultiRenameSheet::buildPages()
{
    m_pageList = new QListWidget(this);
    m_pageList->setFixedWidth(190);
    m_stack = new QStackedWidget(this);
    m_preview = new QPlainTextEdit(this);
    m_preview->setReadOnly(true);
    m_preview->setLineWrapMode(QPlainTextEdit::NoWrap);

    // Creates the controls common to the pages and registers the page. The radios and the rule row
    // are not yet in the layout: the caller places them, so examples and extra fields can go
    // between them. Calls must come in page order, because the list row, the stack index and the
    // index in m_pages all have to be number - 1.
    const auto makePage = [&](int number, const QString& title, const QStringList& variants, const QString& label) {
        auto* page = new Page;
        page->widget = new QWidget(m_stack);
        auto* layout = new QVBoxLayout(page->widget);
        for (int v = 0; v < variants.size(); ++v) {
            auto* radio = new QRadioButton(variants.at(v), page->widget);
            // clicked is emitted for a user's click but not for setChecked(), so refresh() can set
            // the radios without coming back here.
            connect(radio, &QRadioButton::clicked, this, [this, page, v] {
                page->choice = v;
                refresh();
            });
            page->radios << radio;
            // One empty text per variant makes texts valid for each choice even before the
            // settings are loaded.
            page->texts << QString();
        }
        page->ruleLabel = new QLabel(label, page->widget);
        page->ruleLabel->setObjectName(QStringLiteral("ruleLabel"));
        page->ruleText = new QLineEdit(page->widget);
        page->ruleText->setObjectName(QStringLiteral("ruleText"));
        // textEdited, unlike textChanged, stays silent on setText(). That lets refresh() write the
        // cleaned text back without starting another round of cleaning.
        connect(page->ruleText, &QLineEdit::textEdited, this, &CMultiRenameSheet::onRuleTextEdited);
        m_pages[number - 1] = page;
        m_pageList->addItem(title);
        m_stack->addWidget(page->widget);
        return layout;
    };
    // Places the rule row where the caller is in its layout, which is why it is called last for a
    // page: the rule text applies to whichever variant is chosen.
    const auto addRule = [](Page* page, QVBoxLayout* layout) {
        auto* row = new QHBoxLayout;
        row->addWidget(page->ruleLabel);
        row->addWidget(page->ruleText, 1);
        layout->addLayout(row);
    };

    // 1: prefix or suffix.
    QVBoxLayout* l = makePage(1, S("Adding Prefix/Suffix"),
                              {S("Adding &Prefix to the existing filename"), S("Adding &Suffix to the existing filename")},
                              S("Prefix:"));
    l->addWidget(m_pages[0]->radios[0]);
    l->addWidget(Example(S("  \"OriginalName.ext\" ->\t\"PrefixOriginalName.ext\"\n  \"OriginalName.ext\" ->\t"
                           "\"Prefix_OriginalName.ext\" (if prefix includes a trailing '_')"),
                         m_pages[0]->widget));
    l->addWidget(m_pages[0]->radios[1]);
    l->addWidget(Example(S("  \"OriginalName.ext\" ->\t\"OriginalNameSuffix.ext\"\n  \"OriginalName.ext\" ->\t"
                           "\"OriginalName_Suffix.ext\" (if suffix includes a leading '_')"),
                         m_pages[0]->widget));
    addRule(m_pages[0], l);

    // 2: numbered name or new extension.
    l = makePage(2, S("New Filename Or Extension"),
                 {S("Numeric &Sequential Filename with an optional Prefix (The extensions will remain unchanged.)"),
                  S("Changing File &Extension")},
                 S("Prefix:"));
    l->addWidget(m_pages[1]->radios[0]);
    l->addWidget(Example(S("  \"OriginalName.ext\" ->\t\"Prefix_001.ext\" ... (Suffix: 001, if prefix includes a "
                           "trailing '_')\n  \"OriginalName.ext\" ->\t\"Prefix0001.ext\" ... (Suffix: 0001)"),
                         m_pages[1]->widget));
    m_startText = new QLineEdit(m_pages[1]->widget);
    m_startText->setObjectName(QStringLiteral("startText"));
    connect(m_startText, &QLineEdit::textEdited, this, [this] { refresh(); });
    m_startLabel = new QLabel(S("Initial Numeric Suffix (3 digit by default):\nFor a different # of digit, enter the "
                                "suffix in that digit, e.g. 01"),
                              m_pages[1]->widget);
    auto* start = new QHBoxLayout;
    start->addWidget(m_startLabel, 1);
    start->addWidget(m_startText);
    l->addLayout(start);
    l->addWidget(m_pages[1]->radios[1]);
    // Kept in a member because the example is greyed out together with its radio when folders are
    // renamed.
    m_newExtExample = Example(S("  \"OriginalName.OLD\" ->\t\"OriginalName.NEW\""), m_pages[1]->widget);
    l->addWidget(m_newExtExample);
    l->addWidget(new QLabel(S("Warning: It is strongly recommended that all selected files have the same extension."),
                            m_pages[1]->widget));
    addRule(m_pages[1], l);
    if (!m_bFiles) {
        // Folders have no extension to change; a stored choice of it stays chosen (and the
        // user can go to the numbered names), but cannot be chosen anew.
        m_pages[1]->radios[1]->setEnabled(false);
        m_newExtExample->setEnabled(false);
    }

    // 3: delimiter.
    l = makePage(3, S("Change Using Delimiter"),
                 {S("Change &Front Part All The Way To The Last Word."),
                  S("Change &Ending Part Starting From The End Of The First Word")},
                 S("NEW Word(s): Leave blank to delete OLD."));
    l->insertWidget(0, new QLabel(S("FirstWord and LastWord are defined by the first/last N-th delimiter.\nNOTE: All "
                                    "selected files should have the same # of delimiter(s). OLD word including the "
                                    "specific delimiter will be changed."),
                                  m_pages[2]->widget));
    const QString leads[2] = {S("LastWord is preceded by the last"), S("FirstWord is followed by the first")};
    const QString delimExamples[2] = {
        S(" \"OLD_LastWord.ext\" ->\t\t\"NEWLastWord.ext\" (Delim: last '_')\n \"OLD_Last_Word.ext\" ->\t"
          "\"NEWLast_Word.ext\" (Delim: 2nd last '_')\n \"OLD.Last.Word.ext\" ->\t\"NEWLast.Word.ext\" (Delim: 3rd "
          "last '.')"),
        S(" \"FirstWord_OLD.ext\" ->\t\t\"FirstWordNEW.ext\" (Delim: 1st '_')\n \"First_Word_OLD.ext\" ->\t"
          "\"First_WordNEW.ext\" (Delim: 2nd '_')\n \"First.Word.OLD.ext\" ->\t\"First.WordNEW.ext\" (Delim: 2nd "
          "'.')")};
    for (int v = 0; v < 2; ++v) {
        l->addWidget(m_pages[2]->radios[v]);
        l->addWidget(Example(delimExamples[v], m_pages[2]->widget));
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(leads[v], m_pages[2]->widget));
        m_delimCount[v] = new QSpinBox(m_pages[2]->widget);
        // The range also guards the stored settings: setValue() clamps, so a stored 0 becomes 1
        // and a stored 12 becomes 9.
        m_delimCount[v]->setRange(1, 9);
        m_ordinal[v] = new QLabel(m_pages[2]->widget);
        m_delimText[v] = new QLineEdit(m_pages[2]->widget);
        m_delimText[v]->setObjectName(QStringLiteral("delimText%1").arg(v));
        // Leaves room for about three wide letters, enough for the single character the field
        // accepts.
        m_delimText[v]->setMaximumWidth(m_delimText[v]->fontMetrics().horizontalAdvance(QStringLiteral("WWW")) + 12);
        row->addWidget(m_delimCount[v]);
        row->addWidget(m_ordinal[v]);
        row->addWidget(m_delimText[v]);
        row->addWidget(new QLabel(S("character."), m_pages[2]->widget));
        row->addStretch();
        l->addLayout(row);
        // valueChanged also fires for setValue(), so loadSettings() can reach refresh() before
        // SetActivePage() has run. m_page must therefore already be a valid page number at that
        // point.
        connect(m_delimCount[v], &QSpinBox::valueChanged, this, [this] { refresh(); });
        connect(m_delimText[v], &QLineEdit::textEdited, this, [this, v](const QString& text) {
            // One character: a second one typed (or pasted) puts the previous text back.
            if (text.size() < 2) {
                // Remembers the last accepted text, which may be empty, so that clearing the field
                // before typing a new character works.
                m_delimBefore[v] = text;
                refresh();
                return;
            }
            // With "_" in the field, typing "x" makes "_x", two characters, and "_" is put back.
            // setText() does not emit textEdited, so this handler is not entered again.
            m_delimText[v]->setText(m_delimBefore[v]);
            AppMessageBox(S("This should be 1 character long.\nSetting it back the previous character..."), MB_OK);
        });
    }
    addRule(m_pages[2], l);

    // 4: specific word.
    l = makePage(4, S("Change Specific Word"),
                 {S("Replace &1st Occurrence Of Certain String"), S("Replace &last Occurrence Of Certain String"),
                  S("&Replace All Occurrences of Character Or String")},
                 S("NEW Word(s): Leave blank to delete OLD."));
    l->insertWidget(0, new QLabel(S("Only a specific word in the file name is changed; the file extension remains "
                                    "unchanged.\nTo change the file extension, use the page \"New Filename Or "
                                    "Extension\"."),
                                  m_pages[3]->widget));
    // The order of these labels, of the examples and of the radios is the variant number, which
    // ruleSet() and apply() use as an index.
    const QString oldLabels[3] = {S("First unique OLD String to be replaced:"), S("Last unique OLD String to be replaced:"),
                                  S("Replace any existing occurrence of")};
    const QString wordExamples[3] = {
        S("  \"anyOLDBlah blah.ext\" ->\t\"anyNEWBlah blah.ext\"\n  \"OLDBlah blah.ext\" ->\t\"ABC_Blah blah.ext\" "
          "(if NEW is 'ABC_')"),
        S("  \"Blah blahOLDany.ext\" ->\t\"Blah blahNEWany.ext\"\n  \"Blah blahOLD.ext\" ->\t\"Blah blah_ABC.ext\" "
          "(if NEW is '_ABC')"),
        S("  \"abc-def-ghi-jkl.ext\" ->\t\"abc_def_ghi_jkl.ext\" (replacing '-' by '_')")};
    for (int v = 0; v < 3; ++v) {
        l->addWidget(m_pages[3]->radios[v]);
        l->addWidget(Example(wordExamples[v], m_pages[3]->widget));
        m_oldText[v] = new QLineEdit(m_pages[3]->widget);
        m_oldText[v]->setObjectName(QStringLiteral("oldText%1").arg(v));
        auto* form = new QFormLayout;
        form->addRow(oldLabels[v], m_oldText[v]);
        l->addLayout(form);
        connect(m_oldText[v], &QLineEdit::textEdited, this, [this] { refresh(); });
    }
    addRule(m_pages[3], l);

    // 5: pattern.
    l = makePage(5, S("Change Pattern"),
                 {S("Move to &Front and Replace Old Pattern by New Pattern"),
                  S("Move to &End and Replace Old Pattern by New Pattern"),
                  S("Do not Move but &Replace the Existing Pattern by New Pattern")},
                 S("New Pattern:"));
    m_existingPattern = new QLineEdit(m_pages[4]->widget);
    m_existingPattern->setObjectName(QStringLiteral("existingPattern"));
    connect(m_existingPattern, &QLineEdit::textEdited, this, [this] { refresh(); });
    auto* existing = new QFormLayout;
    existing->addRow(S("Existing/Old Pattern to Rename:"), m_existingPattern);
    l->addLayout(existing);
    auto* patternRule = new QLabel(S("The only special character to be used for pattern match is '*' (for any # of "
                                     "chars), and at most, one * is allowed. If more than 1 pattern is found, only the "
                                     "1st pattern will be replaced."),
                                   m_pages[4]->widget);
    patternRule->setWordWrap(true);
    l->addWidget(patternRule);
    l->addWidget(new QLabel(S("NOTE: The file extension will remain unchanged even if it inludes the existing pattern."),
                            m_pages[4]->widget));
    const QString patternExamples[3] = {
        S("  \"any-existing.ext\" ->\t\"[existing]_any.ext\" (if Old is '-*' and New is '[*]_')\n  "
          "\"any-[existing]AB.ext\" ->\t\"existingAB_any.ext\" (if Old is '-[*]AB' and New is '*AB_')"),
        S("  \"AB[existing]any.ext\" ->\t\"ABany-existing.ext\" (if Old is '[*]' and New is '-*')\n  "
          "\"existing_any.ext\" ->\t\"any-[existing].ext\" (if Old is '*_' and New is '-[*]')"),
        S("  \"[existing]any.ext\" ->\t\"existing-any.ext\" (if Old is '[*]' and New is '*-')\n  "
          "\"existing_any.ext\" ->\t\"AB_any.ext\" (if Old is '*_' and New is 'AB_')")};
    for (int v = 0; v < 3; ++v) {
        l->addWidget(m_pages[4]->radios[v]);
        l->addWidget(Example(patternExamples[v], m_pages[4]->widget));
    }
    addRule(m_pages[4], l);

    // The stretch has to come after a page's last control; it takes up the spare height and keeps
    // the controls together at the top.
    for (Page* page : m_pages)
        qobject_cast<QVBoxLayout*>(page->widget->layout())->addStretch();

    // Connected after the list is filled, so building it cannot switch pages. Row -1 means that no
    // row is current and leaves the page as it is.
    connect(m_pageList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            SetActivePage(row + 1);
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Goes to this class's accept(), so that OK runs the checks and the renaming before the dialog
    // closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &CMultiRenameSheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CMultiRenameSheet::reject);

    auto* right = new QVBoxLayout;
    right->addWidget(m_stack);
    right->addWidget(new QLabel(S("Simulated Result:"), this));
    right->addWidget(m_preview, 1);
    auto* top = new QHBoxLayout;
    top->addWidget(m_pageList);
    top->addLayout(right, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(buttons);
    resize(900, 620);
}

// Each variant has its own stored text, so switching variants or reopening the sheet brings back
// what was last used there. The order in each texts list must match the radios, and the entry
// names must match those in apply().
void CMultiRenameSheet::loadSettings()
{
    const auto str = [](const char* entry, const char* fallback = "") {
        return GetProfileString(kRenameSection, S(entry), S(fallback));
    };
    const auto num = [](const char* entry, int fallback) { return GetProfileInt(kRenameSection, S(entry), fallback); };
    // The result indexes radios and texts, so a stored number out of range is pulled in: with 3
    // variants, 7 becomes 2 and -1 becomes 0.
    const auto choice = [&](const char* entry, int variants) { return qBound(0, num(entry, 0), variants - 1); };
    m_pages[0]->choice = choice("PP1MultiRenameOptions", 2);
    m_pages[0]->texts = {str("PP1LastOpt1Prefix"), str("PP1LastOpt2Suffix")};
    m_pages[1]->choice = choice("PP2MultiRenameOptions", 2);
    m_pages[1]->texts = {str("PP2LastOpt0Prefix"), str("PP2LastOpt7NewExt")};
    m_startText->setText(str("PP2LastNumericSuffix", "001"));
    m_pages[2]->choice = choice("PP3MultiRenameOptions", 2);
    m_pages[2]->texts = {str("PP3LastOpt3Prefix"), str("PP3LastOpt5Suffix")};
    // The setting may hold a longer text; the first character is kept, so "--" loads as "-". An
    // empty one stays empty and is refused in apply().
    m_delimText[0]->setText(str("PP3LastLastWordDelim", "_").left(1));
    m_delimText[1]->setText(str("PP3LastFirstWordDelim", "_").left(1));
    m_delimCount[0]->setValue(num("PP3LastOpt3LastDelim", 1));
    m_delimCount[1]->setValue(num("PP3LastOpt5FirstDelim", 1));
    // setText() does not run the edit handler, so the text to fall back on is seeded here. Without
    // it, a second character typed right after opening would restore an unrelated text instead of
    // the loaded delimiter.
    for (int v = 0; v < 2; ++v)
        m_delimBefore[v] = m_delimText[v]->text();
    m_pages[3]->choice = choice("PP4MultiRenameOptions", 3);
    m_pages[3]->texts = {str("PP4LastOpt4NewRoot"), str("PP4LastOpt6NewRoot"), str("PP4LastOpt8New")};
    m_oldText[0]->setText(str("PP4FirstOldRoot"));
    m_oldText[1]->setText(str("PP4LastOldRoot"));
    m_oldText[2]->setText(str("PP4LastOpt8Old"));
    m_pages[4]->choice = choice("PP5MultiRenameOptions", 3);
    m_pages[4]->texts = {str("PP5LastOpt1NewPattern"), str("PP5LastOpt2NewPattern"), str("PP5LastOpt3NewPattern")};
    m_existingPattern->setText(str("PP5Pattern"));
}

// Takes a page number from 1 to 5 and clamps others into that range. It serves both the
// constructor and a click in the page list.
void CMultiRenameSheet::SetActivePage(int page)
{
    m_page = qBound(1, page, 5);
    m_stack->setCurrentIndex(m_page - 1);
    // setCurrentRow() emits currentRowChanged, which calls this method again with the same page.
    // By then the row already matches, so the nested call stops at this test instead of looping;
    // m_page must be set before this point for that to hold.
    if (m_pageList->currentRow() != m_page - 1)
        m_pageList->setCurrentRow(m_page - 1);
    setWindowTitle(m_bFiles ? S("Renaming Multiple Files") : S("Renaming Multiple Folders"));
    refresh();
}

// The flag is part of the delimiter rule built by ruleSet(), so it affects the preview as well as
// the run, and the preview is redrawn at once.
void CMultiRenameSheet::SetDelimiterNamedInFailures(bool named)
{
    m_bNamesDelimiter = named;
    refresh();
}

QString CMultiRenameSheet::PreviewText() const
{
    return m_preview->toPlainText();
}

// The edited text is cleaned and stored for the current variant; refresh() then writes the stored
// text back to the field. A character that was removed thus vanishes from the field as soon as it
// is typed.
void CMultiRenameSheet::onRuleTextEdited(const QString& text)
{
    Page* page = m_pages[m_page - 1];
    QString cleaned;
    if (m_page == 5) {
        bool star = false, chars = false;
        // On the pattern page the cleaning depends on the existing pattern too, since a '*' in the
        // new one needs a '*' to refer to. The two flags report what was wrong, and both messages
        // can appear for one edit, for example after a paste.
        cleaned = CleanNewPattern(m_existingPattern->text(), text, &star, &chars);
        if (star)
            AppMessageBox(S("New pattern can't contain '*' when the existing pattern doesn't contain it."), MB_ICONERROR);
        if (chars)
            AppMessageBox(S("A file name can't contain any of the following characters:\n\t\\/:?\"<>|"), MB_ICONERROR);
    } else {
        cleaned = RemoveIllegalFileNameChars(text, true);
    }
    // Stored under the chosen variant alone, so the texts of the page's other variants survive.
    page->texts[page->choice] = cleaned;
    refresh();
}

// Takes a snapshot of the inputs of all five pages; set.page tells which rule applies. Values come
// from the stored texts and the extra fields, not from the rule text field. Most pages pass just
// the chosen variant's text, but the second passes both, as its rule has a separate slot for
// prefix and extension.
RenameRuleSet CMultiRenameSheet::ruleSet() const
{
    RenameRuleSet set;
    set.page = m_page;
    const Page* p1 = m_pages[0];
    set.prefixSuffix = {p1->choice, p1->texts.at(p1->choice)};
    const Page* p2 = m_pages[1];
    set.newNameExt = {p2->choice, p2->texts.at(0), p2->texts.at(1), m_startText->text()};
    const Page* p3 = m_pages[2];
    set.delimiter = {p3->choice, m_delimText[p3->choice]->text(), m_delimCount[p3->choice]->value(), p3->texts.at(p3->choice),
                     m_bNamesDelimiter};
    const Page* p4 = m_pages[3];
    set.specificWord = {p4->choice, m_oldText[p4->choice]->text(), p4->texts.at(p4->choice)};
    const Page* p5 = m_pages[4];
    set.pattern = {p5->choice, m_existingPattern->text(), p5->texts.at(p5->choice)};
    return set;
}

// Computes the new names without touching the disk. Preview and run both use it, so they follow
// the same rules for the same items.
QList<RenameJob> CMultiRenameSheet::jobs(const RenameRuleSet& rules) const
{
    QList<RenameJob> out;
    for (int i = 0; i < m_items.size(); ++i) {
        const MultiRenameSource& item = m_items.at(i);
        RenameJob job;
        job.folder = item.folder;
        job.name = item.name;
        job.row = item.row;
        job.type = item.type;
        // Type 1 marks a file. The position i goes along for numbered names, so the order of
        // m_items decides which item gets which number.
        job.result = rules.Apply({item.name, item.type == 1}, i);
        out << job;
    }
    return out;
}

// Makes the controls and the preview match the stored state. The flow is one way: handlers change
// the state first and then call this, and a handler that changed just a control would see its
// change overwritten here.
void CMultiRenameSheet::refresh()
{
    // Setting a control can emit a signal whose handler calls refresh() again. The flag turns such
    // a nested call into a no-op, and it has to be cleared at the end or the preview would never
    // be updated again.
    if (m_bRefreshing)
        return;
    m_bRefreshing = true;
    Page* page = m_pages[m_page - 1];
    // The radios share a parent, so Qt keeps them exclusive: unchecking the checked one is
    // ignored, and checking the chosen one releases it. The loop therefore ends with exactly the
    // chosen radio on.
    for (int v = 0; v < page->radios.size(); ++v)
        page->radios[v]->setChecked(v == page->choice);
    page->ruleText->setText(page->texts.at(page->choice));
    if (m_page == 1)
        page->ruleLabel->setText(page->choice == 0 ? S("Prefix:") : S("Suffix:"));
    if (m_page == 2) {
        page->ruleLabel->setText(page->choice == 0 ? S("Prefix:") : S("Extension:"));
        m_startText->setEnabled(page->choice == 0);
        m_startLabel->setEnabled(page->choice == 0);
    }
    if (m_page == 3) {
        // The row of the variant not chosen is greyed out but keeps its values, so switching back
        // finds them unchanged. The ordinal after the number follows the count in both rows.
        for (int v = 0; v < 2; ++v) {
            m_delimCount[v]->setEnabled(v == page->choice);
            m_delimText[v]->setEnabled(v == page->choice);
            m_ordinal[v]->setText(QStringLiteral("(%1)").arg(OrdinalEnding(m_delimCount[v]->value())));
        }
    }
    if (m_page == 4) {
        for (int v = 0; v < 3; ++v)
            m_oldText[v]->setEnabled(v == page->choice);
        page->ruleLabel->setText(page->choice == 2 ? S("By: Leave blank to delete OLD.")
                                                   : S("NEW Word(s): Leave blank to delete OLD."));
    }

    const RenameRuleSet rules = ruleSet();
    QString text;
    // An unusable pattern gives no names to show, so its error takes the place of the whole
    // preview.
    if (m_page == 5 && !PatternPreviewError(rules.pattern).isEmpty()) {
        text = PatternPreviewError(rules.pattern);
    } else {
        // A warning and no refusal: the names still follow below it. apply() makes the exact check
        // for clashes later.
        if (m_page == 2 && page->choice == 1 && !m_bSameExtension)
            text = S("WARNING:\tThe selected files have the different file extensions.\r\n\tIf they have the same "
                     "filename, rename operation will fail.\r\n\r\n");
        text += RenamePreviewText(jobs(rules));
    }
    // The warning above uses CR LF; with plain LF in the edit, PreviewText() returns one kind of
    // line break.
    text.replace(S("\r\n"), S("\n"));
    m_preview->setPlainText(text);
    m_bRefreshing = false;
}

// apply() returns false for input the user can correct, and the sheet then stays open. On true it
// closes, even if nothing was renamed.
void CMultiRenameSheet::accept()
{
    if (apply())
        QDialog::accept();
}

// Runs in a fixed order: check and tidy the active page, store its settings, build the jobs, check
// an extension change for clashes, then rename. The result says whether the sheet may close, not
// whether the renaming worked; that is in m_lastRun. Settings are stored before the clash checks,
// so they are kept even if the run stops there.
bool CMultiRenameSheet::apply()
{
    Page* page = m_pages[m_page - 1];
    // A reference, because the trimming below must change the stored text: ruleSet() reads it
    // again when the jobs are built.
    QString& text = page->texts[page->choice];
    const auto refuse = [](const QString& message) {
        AppMessageBox(message, MB_OK);
        return false;
    };
    const auto write = [](const char* entry, const QString& value) { WriteProfileString(kRenameSection, S(entry), value); };
    const auto writeInt = [](const char* entry, int value) { WriteProfileInt(kRenameSection, S(entry), value); };

    switch (m_page) {
    case 1:
        // Only the outer end is trimmed. A prefix "  New " becomes "New " and keeps the space in
        // front of the old name; a suffix " old  " becomes " old".
        text = page->choice == 0 ? TrimLeading(text) : TrimTrailing(text);
        writeInt("PP1MultiRenameOptions", page->choice);
        write(page->choice == 0 ? "PP1LastOpt1Prefix" : "PP1LastOpt2Suffix", text);
        break;
    case 2: {
        // An extension has no use for spaces at either end, so it is trimmed on both sides, while
        // a prefix keeps its trailing ones.
        text = page->choice == 1 ? text.trimmed() : TrimLeading(text);
        // Folders pass this check, since a stored extension choice can still be active for them
        // although its radio is disabled.
        if (text.isEmpty() && page->choice == 1 && m_bFiles)
            return refuse(S("The new file-extension is empty.\nCan't be performed."));
        // Trimmed before the size test, because the length of this text chooses the message: " 01
        // " must count as two digits.
        m_startText->setText(m_startText->text().trimmed());
        if (page->choice == 0 && RenameStartTooLarge(m_startText->text(), static_cast<int>(m_items.size())))
            // A start of up to three digits keeps the limit (and the text) of three digits; a
            // longer start may count up to its own width.
            return refuse(m_startText->text().size() <= 3
                              ? S("\"Starting from:\" is too large.\n\nWhen added to # of the selected items,\nit should "
                                  "be still in 3 digits.")
                              : S("\"Starting from:\" is too large.\n\nWhen added to # of the selected items,\nit should "
                                  "be still in as many digits as the start."));
        // Written for both variants, so a start typed earlier is kept even when the extension is
        // what changes now.
        write("PP2LastNumericSuffix", m_startText->text());
        writeInt("PP2MultiRenameOptions", page->choice);
        write(page->choice == 0 ? "PP2LastOpt0Prefix" : "PP2LastOpt7NewExt", text);
        break;
    }
    case 3: {
        text = page->choice == 0 ? TrimLeading(text) : TrimTrailing(text);
        // The preview's error for an empty delimiter refuses the run as well.
        QLineEdit* delimiter = m_delimText[page->choice];
        if (delimiter->text().isEmpty())
            return refuse(S("No delimiter.\nCan't be performed."));
        // Typing and loading both hold the field to one character, so a longer text can only have
        // been set by code. Cancel ends the run; OK cuts the text to its first character.
        if (delimiter->text().size() > 1) {
            const QString longText = delimiter->text();
            const QString question =
                S("The delimiter should a single character.\nHowever, the current delimiter is \"%1\",\nwhich is %2 "
                  "characters long.\nTherefore, the 1st character \"%3\" will be used.")
                    .arg(longText)
                    .arg(longText.size())
                    .arg(longText.at(0))
                + S("If this is not what you want, click \"Cancel\", correct it and try again.");
            if (AppMessageBox(question, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
                return true;   // the sheet closes; nothing is renamed or stored
            delimiter->setText(longText.left(1));
            m_delimBefore[page->choice] = delimiter->text();
        }
        // Both delimiters are stored, but the count and the new text just for the chosen variant.
        // The other variant's stored values stay as they were.
        writeInt("PP3MultiRenameOptions", page->choice);
        write("PP3LastLastWordDelim", m_delimText[0]->text());
        write("PP3LastFirstWordDelim", m_delimText[1]->text());
        write(page->choice == 0 ? "PP3LastOpt3Prefix" : "PP3LastOpt5Suffix", text);
        writeInt(page->choice == 0 ? "PP3LastOpt3LastDelim" : "PP3LastOpt5FirstDelim", m_delimCount[page->choice]->value());
        break;
    }
    // The new text is neither trimmed nor refused when empty: spaces can be wanted in the middle
    // of a name, and an empty text deletes the old word.
    case 4: {
        if (m_oldText[page->choice]->text().isEmpty())
            return refuse(S("\"String to be replaced\" is empty.\nCan't be performed."));
        writeInt("PP4MultiRenameOptions", page->choice);
        // Indexed by the variant; the order must be that in which loadSettings() reads these
        // entries.
        const char* newEntries[3] = {"PP4LastOpt4NewRoot", "PP4LastOpt6NewRoot", "PP4LastOpt8New"};
        write(newEntries[page->choice], text);
        // The old text of the third variant is stored only when that variant runs, while those of
        // the first two are stored on each run of this page.
        if (page->choice == 2)
            write("PP4LastOpt8Old", m_oldText[2]->text());
        write("PP4FirstOldRoot", m_oldText[0]->text());
        write("PP4LastOldRoot", m_oldText[1]->text());
        break;
    }
    // The pattern page is the last one left, as SetActivePage() keeps m_page between 1 and 5. The
    // refusal check works on the whole rule, because the old and new patterns have to fit
    // together.
    default: {
        const QString refusal = PatternApplyRefusal(ruleSet().pattern);
        if (!refusal.isEmpty())
            return refuse(refusal);
        writeInt("PP5MultiRenameOptions", page->choice);
        const char* newEntries[3] = {"PP5LastOpt1NewPattern", "PP5LastOpt2NewPattern", "PP5LastOpt3NewPattern"};
        write(newEntries[page->choice], text);
        write("PP5Pattern", m_existingPattern->text());
        break;
    }
    }
    // Counted from 0, as the constructor expects: page 3 is stored as 2.
    writeInt("LastPP", m_page - 1);

    // Built after the switch on purpose, so the trimmed texts and the shortened delimiter take
    // effect.
    const QList<RenameJob> all = jobs(ruleSet());
    // With the extension replaced by one common extension, files that differed in it alone would
    // end up with the same name.
    if (m_page == 2 && page->choice == 1) {
        // Two files of one folder that would get one name: refused before anything moves.
        QSet<QString> bases;
        QString clashes;
        QStringList extensions;
        for (const RenameJob& job : all) {
            // Folders are left out of the comparison.
            if (job.type != 1)
                continue;
            QString base, extension;
            SplitRenameName(job.name, base, extension);
            // Drops the leading dot and the case, so ".TXT" and ".txt" count as one extension,
            // "txt". A name without an extension adds nothing to the list.
            extension = extension.mid(1).toLower();
            if (!extension.isEmpty() && !extensions.contains(extension))
                extensions << extension;
            // The key joins the folder with the lower-case base name. "/a/Photo.jpg" and
            // "/a/photo.png" both give "/a/photo", so the second is listed as a clash, while
            // "/b/photo.png" has a key of its own.
            const QString key = job.folder + QLatin1Char('/') + base.toLower();
            if (bases.contains(key))
                clashes += QLatin1Char('\n') + job.name;
            bases.insert(key);
        }
        if (!clashes.isEmpty()) {
            AppMessageBox(S("The following file(s) will fail to rename\nsince the selected file(s) would already have "
                            "the same filename:%1\n\nPlease re-select the files to rename.")
                              .arg(clashes),
                          MB_ICONERROR);
            // Closes the sheet with nothing renamed, since the selection has to change and that
            // cannot be done here. m_lastRun is not touched, so callers see no new result.
            return true;
        }
        // The question comes up from two different extensions on. Any answer but Yes closes the
        // sheet without renaming.
        if (extensions.size() > 1
            && AppMessageBox(S("There is more than 1 file-extension for multi-rename,\nwhich is strongly discouraged\n"
                               "because it would be difficult to rename them back in the future.\nThey are:\n\t%1\n\n"
                               "Do you want to continue anyway?")
                                 .arg(extensions.join(S("; "))),
                             MB_YESNO | MB_ICONQUESTION)
                   != IDYES)
            return true;
    }

    // Used when the sheet was opened without an engine. There is no view to undo from then, so its
    // recording is switched off; it lives until apply() returns, which covers the run.
    CUndoEngine standAlone;
    standAlone.m_bEnableUndo = false;
    CUndoEngine& engine = m_engine ? *m_engine : standAlone;
    // The callback decides about overwriting: Yes lets the rename go on, and any other answer
    // declines it. The result is kept for LastRun(), from which the caller learns what to select
    // again.
    m_lastRun = RunMultiRename(engine, m_side, all, [](const QString& name, const QString& newName) {
        return AppMessageBox(RenameOverwriteQuestion(name, newName), MB_YESNO) == IDYES;
    });
    // An empty report means there is nothing to tell, and the sheet closes without a message.
    if (!m_lastRun.report.isEmpty())
        AppMessageBox(RenameReportLead() + m_lastRun.report, MB_OK);
    return true;
}

// Runs the sheet and reduces the outcome to Accepted or Rejected. If a hook answers OK without the
// dialog having been accepted, apply() is called here; a refusal then gives Rejected, because no
// sheet is left open in which to correct the input.
int CMultiRenameSheet::DoModal()
{
    plat::DialogRequest request;
    request.kind = QStringLiteral("CMultiRenameSheet");
    request.title = windowTitle();
    // Hands the simulated result to execModal() as the text of the request, as it stands before
    // the user changes anything.
    request.text = PreviewText();
    request.buttons = {QStringLiteral("OK"), QStringLiteral("Cancel")};
    const int result = plat::execModal(*this, request);
    // A hook's OK stands for the button: the page's checks and the run happen as if pressed.
    if (result == IDOK && !isVisible() && this->result() != QDialog::Accepted)
        return apply() ? QDialog::Accepted : QDialog::Rejected;
    // Both OK codes, the dialog's and the message box's, count as accepted; whatever else comes
    // back is a rejection.
    return result == QDialog::Accepted || result == IDOK ? QDialog::Accepted : QDialog::Rejected;
}

// Turns a mixed list of files and folders into a sorted list of paths without duplicates. A folder
// stands for the files directly in it; its subfolders are dropped, not entered. The sorted order
// is also the order in which names are numbered later.
QStringList StandAloneRenamePaths(const QStringList& paths)
{
    QStringList out;
    for (const QString& path : paths) {
        const QByteArray encoded = plat::encodePath(path);
        struct stat st {};
        // stat() follows links, so a link to a folder is expanded like the folder itself.
        if (::stat(encoded.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
            for (const DirEntry& entry : ReadDirEntries(encoded, true)) {
                const QString name = plat::decodePath(entry.name);
                // Undo backup files are skipped here so that a rename of the whole folder leaves
                // them alone. One that is named directly in the list is still taken.
                if (!entry.isFolder() && !IsUndoBackupFileName(name))
                    out << plat::decodePath(ChildPath(encoded, entry.name));
            }
        } else if (!path.isEmpty()) {
            // Also reached when stat() fails, so a path that does not exist is passed on rather
            // than dropped silently; an empty string is dropped.
            out << path;
        }
    }
    // Compares without case first and breaks ties by exact comparison: "b.txt", "a.txt", "B.txt"
    // sort as "a.txt", "B.txt", "b.txt". Without the tie-break, equal strings might not end up
    // side by side.
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    // unique() removes neighbours only, so it depends on the sort above. Duplicates arise when a
    // folder is given together with a file in it.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

void StandAloneMultiRename(const QStringList& paths)
{
    QList<MultiRenameSource> items;
    for (const QString& path : StandAloneRenamePaths(paths)) {
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        // Splits at the last slash: "a.txt" gives "." and "a.txt", "/a.txt" gives "/" and "a.txt",
        // "/d/a.txt" gives "/d" and "a.txt". There is no tree row, hence -1, and type 1 marks a
        // file.
        items.append({slash < 0 ? QStringLiteral(".") : (slash == 0 ? QStringLiteral("/") : path.left(slash)),
                      path.mid(slash + 1), -1, 1});
    }
    // Opening the sheet with no items would offer nothing to rename, so an empty list ends
    // quietly.
    if (items.isEmpty())
        return;
    CMultiRenameSheet sheet(items, true, nullptr, SIDE_LEFT);
    sheet.DoModal();
}

// For callers that need neither the run's result nor the list of items; the null pointers switch
// both outputs off.
bool RenameSelectedItems(CZandrelView& view, ViewSide side)
{
    return RenameSelectedItems(view, side, nullptr, nullptr);
}

// Returns false if the selection does not qualify and no sheet was shown, and true once it was,
// even after Cancel. run and sources may be null and are written only when the sheet was shown.
bool RenameSelectedItems(CZandrelView& view, ViewSide side, RenameRunResult* run, QList<MultiRenameSource>* sources,
                         bool namesDelimiter)
{
    QItemSelectionModel* selection = view.selectionModel();
    // The side is used as an index into strPath below, so other values are turned away first.
    if (!selection || (side != SIDE_LEFT && side != SIDE_RIGHT))
        return false;
    QList<int> rows;
    for (const QModelIndex& index : selection->selectedRows())
        rows << index.row();
    // The selection model gives rows in no promised order. Sorting makes the items follow the list
    // on screen, and numbered names with them.
    std::sort(rows.begin(), rows.end());
    if (rows.size() < 2)
        return false;
    QList<MultiRenameSource> items;
    int files = 0;
    for (const int row : rows) {
        const struct_TreeItem* item = view.GetTreeItem(row);
        if (!item || item->strPath[side].isEmpty())
            return false;   // a row absent on that side has nothing to rename there
        // Counting files is enough to tell the cases apart: of 3 items, 0 means all folders, 3
        // means all files, and 1 or 2 is a mixture that is refused.
        files += item->nType == TREEITEM_FILE ? 1 : 0;
        items.append({item->strPath[side], item->strName, row, item->nType});
    }
    if (files != 0 && files != items.size()) {
        AppMessageBox(S("You cannot mix the foler(s) and the file(s) for multi-rename."), MB_ICONERROR);
        return false;
    }
    // Passing the view's own undo engine makes the run go through it instead of the sheet's
    // temporary one.
    CMultiRenameSheet sheet(items, files != 0, &view.m_undo, side, &view);
    sheet.SetDelimiterNamedInFailures(namesDelimiter);
    const bool accepted = sheet.DoModal() == QDialog::Accepted;
    if (run)
        *run = sheet.LastRun();
    if (sources)
        *sources = items;
    // accepted can be true although a check stopped the run, so the count decides. With nothing
    // renamed, the view and its selection stay as they are.
    if (!accepted || sheet.LastRun().renamed == 0)
        return true;
    // The refresh comes before the lookup, since the new names must be in the tree to be found.
    // The old row numbers may no longer fit, so the rows are searched by path.
    view.Model().AutoRefresh();
    // The loop below adds to the selection, so leftover rows would otherwise stay selected beside
    // the renamed ones.
    selection->clearSelection();
    for (qsizetype i = 0; i < items.size(); ++i) {
        int foundSide = -1;
        // value(i) yields an empty path if selectPaths is shorter than items, where at() would be
        // out of range. The type tells the search whether a file or a folder is wanted.
        const int row = FindTreeItemIndexByPath(sheet.LastRun().selectPaths.value(i), view.Model().m_pRoot, foundSide,
                                                items.at(i).type);
        // A path that was not found, or whose row is outside the list, is left unselected.
        if (row >= 0 && row < view.ListModel()->RowCount())
            selection->select(view.ListModel()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    return true;
}
