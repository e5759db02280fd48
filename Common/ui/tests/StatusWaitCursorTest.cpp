/*
 * Checks how nested CStatusWaitCursor levels share one status text and one override cursor,
 * whatever order they end in. A recording display is set as the sink, which is shared by all
 * levels: a new level swaps its text in through ChangeText, and the end of the top level gives an
 * earlier text back through RestoreText. The tests compare the text shown, the calls made and Qt's
 * override cursor. Each test must close its levels before TearDown.
 */
#include "Common/ui/StatusWaitCursor.h"

#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <gtest/gtest.h>

namespace {

// Keeps the text as a real display would and also logs each call, so a test can tell a text that
// was never touched from one that was set again to the same value.
class RecordingDisplay : public IStatusDisplay {
public:
    QString ChangeText(const QString& text) override
    {
        calls << QStringLiteral("change:") + text;
        QString before = shown;
        shown = text;
        // The earlier text is what a level needs later to put things back, so it must be taken
        // before shown is overwritten.
        return before;
    }
    void SetText(const QString& text) override
    {
        calls << QStringLiteral("set:") + text;
        shown = text;
    }
    void RestoreText(const QString& endingText, const QString& textBack) override
    {
        // The ending text is only logged; what counts for the display is the text to go back to.
        calls << QStringLiteral("restore:") + endingText + u'>' + textBack;
        shown = textBack;
    }
    QString shown = QStringLiteral("Ready");
    QStringList calls;
};

class WaitCursorTest : public ::testing::Test {
protected:
    void SetUp() override { CStatusWaitCursor::SetStatusSink(&display); }
    void TearDown() override
    {
        // The sink is static and points into this fixture, so it must be cleared before the
        // fixture is destroyed. Cursor and levels are static state too, and one left behind would
        // spoil the next test.
        CStatusWaitCursor::SetStatusSink(nullptr);
        EXPECT_FALSE(CStatusWaitCursor::IsActive()) << "a test left a level open";
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "a test left the wait cursor on";
    }
    static bool waitCursorShown()
    {
        const QCursor* c = QGuiApplication::overrideCursor();
        // overrideCursor() is null when none is set, hence the check before the shape is read.
        return c && c->shape() == Qt::WaitCursor;
    }
    RecordingDisplay display;
};

TEST_F(WaitCursorTest, NestedLevelsEndedInnerFirst)
{
    // Held by pointer so that the test decides when each level ends; plain locals could only end
    // inner first.
    auto outer = std::make_unique<CStatusWaitCursor>(QStringLiteral("Outer %d"), 1);
    EXPECT_EQ(display.shown, QStringLiteral("Outer 1"));
    EXPECT_TRUE(waitCursorShown());
    EXPECT_TRUE(CStatusWaitCursor::IsActive());
    auto inner = std::make_unique<CStatusWaitCursor>(QStringLiteral("Inner"));
    EXPECT_EQ(display.shown, QStringLiteral("Inner"));

    inner.reset();
    EXPECT_EQ(display.shown, QStringLiteral("Outer 1")) << "the outer level is shown again";
    EXPECT_TRUE(waitCursorShown());
    EXPECT_TRUE(CStatusWaitCursor::IsActive());

    outer.reset();
    EXPECT_EQ(display.shown, QStringLiteral("Ready")) << "the text before both levels is back";
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(CStatusWaitCursor::IsActive());
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(display.calls, (QStringList{QStringLiteral("change:Outer 1"), QStringLiteral("change:Inner"),
                                          QStringLiteral("restore:Inner>Outer 1"),
                                          QStringLiteral("restore:Outer 1>Ready")}));
}

TEST_F(WaitCursorTest, NestedLevelsEndedOuterFirst)
{
    auto outer = std::make_unique<CStatusWaitCursor>(QStringLiteral("Outer"));
    auto inner = std::make_unique<CStatusWaitCursor>(QStringLiteral("Inner"));
    outer.reset();
    EXPECT_EQ(display.shown, QStringLiteral("Inner")) << "ending a lower level changes nothing";
    EXPECT_TRUE(waitCursorShown());
    EXPECT_TRUE(CStatusWaitCursor::IsActive());

    inner.reset();
    EXPECT_EQ(display.shown, QStringLiteral("Ready")) << "both levels go at the inner end";
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // The inner level replaced "Outer", yet it restores "Ready": as the outer level has already
    // ended, its text must not come back.
    EXPECT_EQ(display.calls.last(), QStringLiteral("restore:Inner>Ready"));
}

TEST_F(WaitCursorTest, MiddleLevelEndedFirstFallsBackToNearestActive)
{
    CStatusWaitCursor a(QStringLiteral("A"));
    {
        auto b = std::make_unique<CStatusWaitCursor>(QStringLiteral("B"));
        // c is destroyed at the end of this block, while a lives until the test body returns,
        // still ahead of TearDown's checks.
        CStatusWaitCursor c(QStringLiteral("C"));
        b.reset();
        EXPECT_EQ(display.shown, QStringLiteral("C"));
    }
    EXPECT_EQ(display.shown, QStringLiteral("A")) << "B had ended, so C hands back to A";
    EXPECT_TRUE(CStatusWaitCursor::IsActive());
}

TEST_F(WaitCursorTest, EndTwiceAndLevelTextAndReapply)
{
    CStatusWaitCursor scan(16816);
    EXPECT_EQ(display.shown, QStringLiteral("Scanning files...")) << "string 16816 from the table";
    // Replaces the text of the open level without starting another; Reapply below must bring back
    // this text, not the first one.
    scan.SetLevelText(QStringLiteral("%d of %d"), 3, 7);
    EXPECT_EQ(display.shown, QStringLiteral("3 of 7"));

    display.shown = QStringLiteral("overwritten by someone else");
    // Changes the top cursor instead of pushing another, so the stack stays one deep and a single
    // End still empties it.
    QGuiApplication::changeOverrideCursor(QCursor(Qt::ArrowCursor));
    CStatusWaitCursor::Reapply();
    EXPECT_EQ(display.shown, QStringLiteral("3 of 7"));
    EXPECT_TRUE(waitCursorShown());

    scan.End();
    const qsizetype callsAfterEnd = display.calls.size();
    // The destructor comes after this as well, so ending must be harmless however often it
    // happens; a second removal could take away another level's cursor.
    scan.End();
    EXPECT_EQ(display.calls.size(), callsAfterEnd) << "a second End does nothing";
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(WaitCursorTest, WithoutDisplayOnlyTheCursorChanges)
{
    CStatusWaitCursor::SetStatusSink(nullptr);
    {
        CStatusWaitCursor level(QStringLiteral("unseen"));
        EXPECT_TRUE(waitCursorShown());
    }
    // Checked after the level is gone, so neither its start nor its end reached the old display.
    EXPECT_TRUE(display.calls.isEmpty());
}

TEST_F(WaitCursorTest, TextWithoutArgumentsIsShownAsItIs)
{
    // A path may hold percent signs. Read as a format, this text would ask for arguments that were
    // never passed.
    CStatusWaitCursor level(QStringLiteral("100% of /tmp/%d"));
    EXPECT_EQ(display.shown, QStringLiteral("100% of /tmp/%d"));
}

} // namespace
