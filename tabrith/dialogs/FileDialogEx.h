#pragma once
// CFileDialogEx: the file dialog with an added "Encoding:" choice ("ANSI", "Unicode", "Unicode
// Big Endian", "UTF8", numbered as the text engine's encodings 0 to 3), and the save-as step
// that writes a buffer in the chosen encoding through the engine's text file writer.
//
// DoModal asks the dialog answer hook first (kind "CFileDialogEx", the title, id 0); a test sets
// the file name and the encoding box on the dialog before it answers. After the run the
// encoding index is the entry selected when the dialog closed, confirmed or cancelled.
#include "editlib/buffer/TextBufferFile.h"

#include <QtWidgets/QFileDialog>

class CGhostTextBuffer;
class QComboBox;
class QLabel;

class CFileDialogEx : public QFileDialog {
public:
    /// openDialog false: a save dialog. fileName is the initial name (or path), filter a Qt name
    /// filter ("Text files (*.txt)"; several separated by ";;").
    CFileDialogEx(bool openDialog, const QString& defaultExtension, const QString& fileName, const QString& filter,
                  QWidget* parent = nullptr);

    void SetEncoding(int encoding);
    int GetEncoding() const { return m_encoding; }
    /// IDOK or IDCANCEL.
    int DoModal();
    /// The chosen file.
    QString GetPathName() const;

    QComboBox* EncodingBox() const { return m_pEncoding; }
    QLabel* EncodingLabel() const { return m_pLabel; }

private:
    QComboBox* m_pEncoding;
    QLabel* m_pLabel;
    int m_encoding = 0;
};

/// Asks for a file name and an encoding (starting at path and format's encoding) and writes the
/// buffer's real lines there in that encoding, each with its own line end. A changed encoding
/// is written with its byte-order mark; 8-bit text in the system's code page when the format
/// has none. True when written, with path and format updated; false when cancelled or the
/// write failed (errorText then says why).
bool SaveAsWithEncoding(QWidget* parent, const CGhostTextBuffer& buffer, QString& path, TextFileFormat& format,
                        QString* errorText = nullptr);
