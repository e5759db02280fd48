#pragma once
// CUnicodeHexConversion: the "Unicode Hex Conversion" tool, a text to hex codes and back in one
// of four encodings, each code with the prefix "\u", "0x" or none (the conversion itself is
// brisnal_core's). Opened modally from the Tools menu, or as the program's only window with
// "-HexConvert". Its five choices are kept in the section "Hex Conversion" of the program's
// settings.
#include "brisnal/core/UnicodeHexConversion.h"

#include <QtWidgets/QDialog>

class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QRadioButton;

class CUnicodeHexConversion : public QDialog {
    Q_OBJECT

public:
    explicit CUnicodeHexConversion(QWidget* parent = nullptr);

    /// Runs the dialog through the dialog answer hook (kind "CUnicodeHexConversion", id 136).
    int DoModal();
    /// "Con&vert": takes the controls over, writes the settings, converts input into output.
    void OnConvert();

    brisnal::ConversionSettings m_settings;

    QRadioButton* m_pTextToHex;
    QRadioButton* m_pHexToText;
    QPlainTextEdit* m_pInput;
    QPlainTextEdit* m_pOutput;
    QLabel* m_pInputLabel;
    QLabel* m_pOutputLabel;
    QRadioButton* m_pUnicode;
    QRadioButton* m_pCodePage;
    QComboBox* m_pUnicodeType;
    QRadioButton* m_pPrefixU;
    QRadioButton* m_pPrefix0x;
    QRadioButton* m_pPrefixNone;
    QGroupBox* m_pOutputOptions;
    QRadioButton* m_pConvertAll;
    QRadioButton* m_pOnlyNonEnglish;

private:
    /// Controls to fields.
    void TakeOver();
    /// Fields to controls: checks, enabled states and the two labels.
    void UpdateControls();
    void SaveSettings() const;
};
