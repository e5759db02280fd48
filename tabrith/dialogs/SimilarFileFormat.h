#pragma once
// SimilarFileFormat ("Assigining File Extensions to Similar File Format"): extra extensions that
// the syntax colouring treats as HTML, XML, INI or RC files. Each is a list of extensions
// separated by commas, without dots, stored as the values "HTML", "XML", "INI" and "RC" of the
// profile section "Extensions", where the editor's text-type selection looks them up.
//
// DoModal asks the dialog answer hook first (kind "SimilarFileFormat", the title, id 236); an
// answer of IDOK stores the edits as they stand. A list with a item that is no extension is
// refused with a message and nothing is stored.
#include <QtWidgets/QDialog>

#include <array>

class QLineEdit;

class SimilarFileFormat : public QDialog {
public:
    static constexpr int kTemplateId = 236;
    explicit SimilarFileFormat(QWidget* parent = nullptr);

    /// IDOK when the lists were stored, else IDCANCEL.
    int DoModal();
    /// Reads the four values into the edits.
    bool OnInitDialog();
    /// Stores the four edits and closes; false (with a message, nothing stored) when one holds
    /// something that is no extension.
    bool OnOK();

    /// The edits of "HTML", "XML", "INI" and "RC", in this order.
    QLineEdit* Edit(int format) const { return m_edits[format]; }
    static QString ValueName(int format);

private:
    std::array<QLineEdit*, 4> m_edits{};
    bool m_bTaken = false;
};
