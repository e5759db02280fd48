#pragma once
// Fixtures of the hex compare program's tests: a fresh registry under the program's name, a
// temporary folder for the files, scripted dialog answers, and a stand-in for the main frame
// that keeps what the view tells it.
#include "brisnal/app/BrisnalFrameLink.h"
#include "brisnal/app/BrisnalView.h"

#include "Common/feedback/MessageBoxConstants.h"

#include "testsupport/DialogAnswers.h"
#include "testsupport/TempDir.h"
#include "testsupport/TempRegistry.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <gtest/gtest.h>

#include <memory>

namespace brisnaltest {

/// The frame as the view sees it, without a window around the view.
class FrameStandIn : public CBrisnalFrameLink {
public:
    void SetMessagePane(const QString& text, const QColor& textColour, const QColor& background) override
    {
        message = text;
        messageColour = textColour;
        messageBackground = background;
    }
    void SetEditModePane(const QString& text) override { editMode = text; }
    int DataPerLine() const override { return dataPerLine; }
    void SetDataPerLine(int bytes) override { dataPerLine = bytes; }
    int Mode() const override { return mode; }
    void SetMode(int value) override { mode = value; }
    void ReapplyPlacement() override { ++placements; }
    void RebuildTitle() override {}

    QString message;
    QColor messageColour;
    QColor messageBackground;
    QString editMode;
    int dataPerLine = 16;
    int mode = 2;
    int placements = 0;
};

class BrisnalFixture : public ::testing::Test {
protected:
    BrisnalFixture();
    ~BrisnalFixture() override;

    QString Write(const QString& name, const QByteArray& content) const;
    static QByteArray Read(const QString& path);
    /// The texts of the message boxes seen, in order.
    QStringList Messages() const;

    testsupport::TempRegistry registry;
    testsupport::TempDir dir;
    testsupport::DialogAnswers answers;
};

/// A view in a window of a fixed size, on the frame stand-in.
class ViewFixture : public BrisnalFixture {
protected:
    ViewFixture();
    ~ViewFixture() override;

    /// Opens both files as the document does at start-up (left, then right).
    void Open(const QString& leftPath, const QString& rightPath);
    CHexEditCtrl& Ctrl() { return *view->HexCtrl(); }
    /// The bytes of a side as they are now.
    QByteArray Bytes(int side) { return view->Pair().Buffer(side).Bytes(0, view->Pair().Length(side)); }
    /// Sends a key to the control as the user would.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    /// Types text into the control, one character a key.
    void Type(const QString& text);

    FrameStandIn frame;
    std::unique_ptr<CBrisnalView> view;
};

} // namespace brisnaltest
