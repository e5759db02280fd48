#pragma once
// What a text view asks of the compare document its buffer belongs to, to colour the changed
// part of a difference line. The text compare program implements it and hands it to its panes;
// the editor component never depends on the program.
#include <QtCore/QStringView>

class ICompareDocumentLink {
public:
    virtual ~ICompareDocumentLink() = default;
    /// True when the compare has a right-side file; difference colouring applies only then.
    virtual bool HasRightPath() const = 0;
    /// True when the (apparent) line lies in the current difference; false without one.
    virtual bool IsLineInCurrentDiff(int line) const = 0;
    /// First and last differing character of the line pair on each side; all four -1 when the
    /// two lines do not differ.
    virtual void GetCharDiffBounds(int line, int& leftFirst, int& leftLast, int& rightFirst, int& rightLast) const = 0;
    /// The characters of the line in the left (left true) or the right pane, without line end:
    /// the side buffer's own characters, valid until its text changes.
    virtual QStringView GetLineText(int line, bool left) const = 0;
};
