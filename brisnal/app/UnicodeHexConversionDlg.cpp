/*
 * Converts text to hex codes and back in a dialog whose choices are kept in the program's
 * settings. The constructor loads the stored choices into m_settings, builds the controls and lets
 * UpdateControls show the fields. After that a click first brings m_settings up to date, then
 * UpdateControls writes the fields back, so that the checks, enabled states and labels agree. The
 * settings are written when the dialog is built and on each conversion, so a choice clicked
 * without converting is not kept.
 */
#include "brisnal/app/UnicodeHexConversionDlg.h"

#include "Common/registry/AppProfile.h"
#include "Common/system/Shortcuts.h"
#include "platform/ui/ModalDialog.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

namespace {

const QString kSection = QStringLiteral("Hex Conversion");
// The label of the plain text side: UpdateControls puts it above the input or the output,
// depending on the direction.
const QString kRegularString = QStringLiteral("Regular String");

// The settings' value names, in the order of the fields.
const QString kOperation = QStringLiteral("Operation");
const QString kPrefix = QStringLiteral("Prefix");
const QString kUnicodeType = QStringLiteral("Unicode Type");
const QString kEncodingType = QStringLiteral("EncodingType");
const QString kPreserveEnglish = QStringLiteral("Preserve English");

// Adding a widget to the layout makes the box its parent. Qt's radio buttons exclude their
// siblings, so each box becomes a choice of its own; left directly on the dialog, all of them
// would form one single group.
QGroupBox* ConversionGroup(const QString& title, std::initializer_list<QWidget*> items, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(box);
    for (QWidget* item : items)
        layout->addWidget(item);
    return box;
}

} // namespace

// m_pOutputOptions is declared ahead of the two radio buttons it holds, so it starts as null and
// gets its box in the body, before UpdateControls uses it.
CUnicodeHexConversion::CUnicodeHexConversion(QWidget* parent)
    : QDialog(parent),
      m_pTextToHex(new QRadioButton(QStringLiteral("Regular String -> Encoded Hex string"), this)),
      m_pHexToText(new QRadioButton(QStringLiteral("Encoded Hex String -> &Regular String"), this)),
      m_pInput(new QPlainTextEdit(this)),
      m_pOutput(new QPlainTextEdit(this)),
      m_pInputLabel(new QLabel(this)),
      m_pOutputLabel(new QLabel(this)),
      m_pUnicode(new QRadioButton(QStringLiteral("Unicode"), this)),
      m_pCodePage(new QRadioButton(QStringLiteral("Current OEM Code Page"), this)),
      m_pUnicodeType(new QComboBox(this)),
      m_pPrefixU(new QRadioButton(QStringLiteral("\\&u prefix, e.g. \\uAC00"), this)),
      m_pPrefix0x(new QRadioButton(QStringLiteral("0&x prefix, e.g. 0xAC00"), this)),
      m_pPrefixNone(new QRadioButton(QStringLiteral("No pre&fix, e.g. AC00"), this)),
      m_pOutputOptions(nullptr),
      m_pConvertAll(new QRadioButton(QStringLiteral("Convert &all in Normal String to Hex"), this)),
      m_pOnlyNonEnglish(new QRadioButton(QStringLiteral("Convert onl&y non-English to Hex"), this))
{
    setWindowTitle(QStringLiteral("Unicode Hex Conversion"));
    // The order matters: TakeOver stores the list index as unicodeType, so 0 is UTF16LE, 1 is UTF8
    // and 2 is UTF16GE. Moving an entry would change the meaning of settings already stored.
    m_pUnicodeType->addItems({QStringLiteral("UTF16LE"), QStringLiteral("UTF8"), QStringLiteral("UTF16GE")});
    m_pOutput->setReadOnly(false);

    m_settings.operation = GetProfileInt(kSection, kOperation, 0);
    m_settings.prefix = GetProfileInt(kSection, kPrefix, 0);
    m_settings.unicodeType = GetProfileInt(kSection, kUnicodeType, 0);
    m_settings.encodingType = GetProfileInt(kSection, kEncodingType, 0);
    m_settings.preserveEnglish = GetProfileInt(kSection, kPreserveEnglish, 0) != 0;
    // Written back right after loading, so the five values are stored even if the dialog is closed
    // without converting. Before the loading, this would overwrite the user's choices with the
    // fields' initial values.
    SaveSettings();

    auto* operation = ConversionGroup(QString(), {m_pTextToHex, m_pHexToText}, this);
    auto* encoding = ConversionGroup(QStringLiteral("Encoding &Type"), {m_pUnicode, m_pUnicodeType, m_pCodePage}, this);
    auto* prefix = ConversionGroup(QStringLiteral("Hex String P&refix"), {m_pPrefixU, m_pPrefix0x, m_pPrefixNone}, this);
    m_pOutputOptions = ConversionGroup(QStringLiteral("Hex &Output Options"), {m_pConvertAll, m_pOnlyNonEnglish}, this);

    auto* convert = new QPushButton(QStringLiteral("Con&vert"), this);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    auto* help = new QPushButton(QStringLiteral("&Help"), this);
    convert->setDefault(true);
    connect(convert, &QPushButton::clicked, this, &CUnicodeHexConversion::OnConvert);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [] { OpenOnlineHelp(QStringLiteral("Brisnal.htm"), QStringLiteral("_5_conversion_Tool")); });

    // clicked comes from a click but not from setChecked, so UpdateControls can set these buttons
    // without running the handler again.
    for (QRadioButton* radio : {m_pTextToHex, m_pHexToText, m_pPrefixU, m_pPrefix0x, m_pPrefixNone})
        connect(radio, &QRadioButton::clicked, this, [this] {
            TakeOver();
            UpdateControls();
        });
    // The encoding and output option buttons set their one field directly; UpdateControls then
    // enables or disables what depends on it.
    connect(m_pUnicode, &QRadioButton::clicked, this, [this] {
        m_settings.encodingType = brisnal::kEncodingUnicode;
        UpdateControls();
    });
    connect(m_pCodePage, &QRadioButton::clicked, this, [this] {
        m_settings.encodingType = brisnal::kEncodingCodePage;
        UpdateControls();
    });
    connect(m_pConvertAll, &QRadioButton::clicked, this, [this] {
        m_settings.preserveEnglish = false;
        UpdateControls();
    });
    connect(m_pOnlyNonEnglish, &QRadioButton::clicked, this, [this] {
        m_settings.preserveEnglish = true;
        UpdateControls();
    });
    // activated reports the user's choice only. currentIndexChanged would also answer the
    // setCurrentIndex in UpdateControls.
    connect(m_pUnicodeType, qOverload<int>(&QComboBox::activated), this, [this] {
        TakeOver();
        UpdateControls();
    });

    auto* layout = new QGridLayout(this);
    layout->addWidget(operation, 0, 0, 1, 2);
    layout->addWidget(m_pInputLabel, 1, 0, 1, 2);
    layout->addWidget(m_pInput, 2, 0, 1, 2);
    layout->addWidget(m_pOutputLabel, 3, 0, 1, 2);
    layout->addWidget(m_pOutput, 4, 0, 1, 2);
    layout->addWidget(encoding, 5, 0);
    layout->addWidget(prefix, 5, 1);
    layout->addWidget(m_pOutputOptions, 6, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(convert);
    buttons->addWidget(close);
    buttons->addWidget(help);
    layout->addLayout(buttons, 7, 0, 1, 2);
    // The first call checks the buttons for the loaded settings. It needs all the group boxes and
    // has to come before any TakeOver, which would otherwise read unchecked buttons.
    UpdateControls();
    m_pInput->setFocus();
}

// Writes the fields, not the controls, so a caller that wants the current choices runs TakeOver
// first. The bool is stored as 0 or 1.
void CUnicodeHexConversion::SaveSettings() const
{
    WriteProfileInt(kSection, kOperation, m_settings.operation);
    WriteProfileInt(kSection, kPrefix, m_settings.prefix);
    WriteProfileInt(kSection, kUnicodeType, m_settings.unicodeType);
    WriteProfileInt(kSection, kEncodingType, m_settings.encodingType);
    WriteProfileInt(kSection, kPreserveEnglish, m_settings.preserveEnglish);
}

// Each choice has a fallback for when its other buttons are unchecked: with neither "0x" nor "no
// prefix" checked, for example, the prefix becomes kPrefixBackslashU.
void CUnicodeHexConversion::TakeOver()
{
    m_settings.operation = m_pHexToText->isChecked() ? brisnal::kHexToText : brisnal::kTextToHex;
    m_settings.prefix = m_pPrefix0x->isChecked() ? brisnal::kPrefix0x
                        : m_pPrefixNone->isChecked() ? brisnal::kPrefixNone
                                                     : brisnal::kPrefixBackslashU;
    // currentIndex is -1 when no entry is selected; that becomes 0, the first entry.
    m_settings.unicodeType = qMax(0, m_pUnicodeType->currentIndex());
    m_settings.encodingType = m_pCodePage->isChecked() ? brisnal::kEncodingCodePage : brisnal::kEncodingUnicode;
    m_settings.preserveEnglish = m_pOnlyNonEnglish->isChecked();
}

void CUnicodeHexConversion::UpdateControls()
{
    (m_settings.operation == brisnal::kHexToText ? m_pHexToText : m_pTextToHex)->setChecked(true);
    (m_settings.prefix == brisnal::kPrefix0x ? m_pPrefix0x
     : m_settings.prefix == brisnal::kPrefixNone ? m_pPrefixNone
                                                 : m_pPrefixU)
        ->setChecked(true);
    (m_settings.encodingType == brisnal::kEncodingCodePage ? m_pCodePage : m_pUnicode)->setChecked(true);
    (m_settings.preserveEnglish ? m_pOnlyNonEnglish : m_pConvertAll)->setChecked(true);
    // A stored index outside the list, such as 5 with three entries, leaves the current entry
    // selected.
    if (m_settings.unicodeType >= 0 && m_settings.unicodeType < m_pUnicodeType->count())
        m_pUnicodeType->setCurrentIndex(m_settings.unicodeType);
    m_pUnicodeType->setEnabled(m_settings.encodingType == brisnal::kEncodingUnicode);
    const bool textToHex = m_settings.operation == brisnal::kTextToHex;
    // Keeping English as it is concerns only the direction that produces hex.
    m_pOutputOptions->setEnabled(textToHex);
    const QString hexLabel = brisnal::HexLabelText(m_settings);
    m_pInputLabel->setText(textToHex ? kRegularString : hexLabel);
    m_pOutputLabel->setText(textToHex ? hexLabel : kRegularString);
}

void CUnicodeHexConversion::OnConvert()
{
    // This has to come first, because both the saving and the conversion read m_settings.
    TakeOver();
    SaveSettings();
    // The whole output is replaced, including anything typed into it; the input stays for another
    // conversion with other choices.
    m_pOutput->setPlainText(brisnal::Convert(m_pInput->toPlainText(), m_settings));
    UpdateControls();
}

int CUnicodeHexConversion::DoModal()
{
    plat::DialogRequest request;
    request.kind = QStringLiteral("CUnicodeHexConversion");
    // Taken from the window, so the request and the title bar show the same title.
    request.title = windowTitle();
    request.id = 136;
    request.buttons = {QStringLiteral("Convert"), QStringLiteral("Close"), QStringLiteral("Help")};
    return plat::execModal(*this, request);
}
