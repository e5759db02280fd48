#pragma once
// The path bar above the compare panes: one read-only field per side, exactly above its pane,
// showing the side's full path shortened with an ellipsis to fit (the folders nearest the file
// and the file name stay visible), the whole path as a tool tip broken into lines that fit, and
// a border only around the field of the active pane.
#include <QtCore/QString>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QWidget>

class QFontMetrics;
class QStatusBar;

/// What the document needs of the path bar. Pane 0 is the left field, 1 the right one.
class IHeaderBar {
public:
    virtual ~IHeaderBar() = default;
    virtual void SetText(int pane, const QString& text) = 0;
    virtual void SetActive(int pane, bool active) = 0;
};

/// The path shortened to width pixels: when it does not fit, characters are taken off the end
/// of the folder part and an ellipsis put there, the file name kept (cut at its end only when
/// even the ellipsis and the name do not fit).
QString CompactPath(const QString& path, const QFontMetrics& metrics, int width);
/// The display text of a field: the folder part reversed around the shortening, so that the
/// ellipsis stands right after the first segment.
QString PathDisplayText(const QString& path, const QFontMetrics& metrics, int width);
/// Breaks text into lines that fit width: each line ends after its last separator, or where the
/// width ends when it has none; a line holds at least one character, however narrow the width.
/// Returns the number of line feeds put in.
int FormatPathForWidth(const QFontMetrics& metrics, int width, QString& text);

class CFilepathEdit : public QLineEdit {
public:
    explicit CFilepathEdit(QWidget* parent = nullptr);

    /// Shows text (a repeat of the same text changes nothing).
    void SetFullPath(const QString& text);
    const QString& GetFullPath() const { return m_fullPath; }
    /// Only the active field draws its border.
    void SetActive(bool active);
    bool IsActive() const { return m_active; }
    /// Makes the displayed text again from the full path and the field's width.
    void RefreshDisplayText();
    /// The tool tip: the full path broken into lines of at most maxWidth pixels.
    QString FormatTipText(int maxWidth);
    const QString& GetTipText() const { return m_tipText; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_tipText;
    QString m_fullPath;
    bool m_active = false;
};

class CEditorFilePathBar : public QWidget, public IHeaderBar {
public:
    explicit CEditorFilePathBar(QWidget* parent = nullptr);

    void SetText(int pane, const QString& text) override;
    void SetActive(int pane, bool active) override;
    /// Takes the status bar's font for both fields; true when the bar's height changed to the
    /// status bar's, so that the frame lays itself out again.
    bool MatchStatusBar(const QStatusBar* statusBar);
    /// Puts the fields above columns of these widths.
    void LayoutFields(int leftWidth, int rightWidth);
    CFilepathEdit* Field(int pane) const { return pane == 0 ? m_leftPath : m_rightPath; }

private:
    CFilepathEdit* m_leftPath;
    CFilepathEdit* m_rightPath;
};
