#pragma once
// What the hex compare view needs of the main frame around it: the status panes, the bytes per
// line and the one-or-both-files mode that the frame keeps, the window width that follows them,
// and the title. The main frame implements it; tests can stand in for it.
#include <QtGui/QColor>
#include <QtCore/QString>

class CBrisnalFrameLink {
public:
    virtual ~CBrisnalFrameLink() = default;

    /// The owner-drawn message pane: text in textColour on background (an invalid colour: the
    /// status bar's own background shows through).
    virtual void SetMessagePane(const QString& text, const QColor& textColour, const QColor& background) = 0;
    /// The edit-mode pane: "INS", "OVR" or empty.
    virtual void SetEditModePane(const QString& text) = 0;
    /// 8, 12 or 16.
    virtual int DataPerLine() const = 0;
    virtual void SetDataPerLine(int bytes) = 0;
    /// 1 one file, 2 both files.
    virtual int Mode() const = 0;
    virtual void SetMode(int mode) = 0;
    /// Saves the window placement and applies it again, which sizes the window for the bytes per
    /// line and the mode.
    virtual void ReapplyPlacement() = 0;
    /// Rebuilds the window title from the view's paths.
    virtual void RebuildTitle() = 0;
};
