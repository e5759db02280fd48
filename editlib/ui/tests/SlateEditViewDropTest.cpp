// Dropping text into the editing view through the text view's drop hooks (offscreen): the
// action by the keys held, the insertion and its selection, one undo step, and refusals.
#include "editlib/buffer/GhostTextBuffer.h"
#include "editlib/tests/BufferTestUtil.h"
#include "editlib/ui/GhostTextView.h"
#include "editlib/ui/SlateEditView.h"
#include "editlib/ui/tests/SlateViewTestText.h"

#include <QtCore/QMimeData>
#include <QtGui/QDropEvent>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

using edittest::fill;

namespace {

using slatetest::Text;

/// The lines' texts joined by "|" (line ends left out).
QString Lines(const CSlateTextBuffer& buffer)
{
    QStringList lines;
    for (int line = 0; line < buffer.GetLineCount(); ++line)
        lines << buffer.GetLineText(line).toString();
    return lines.join(u'|');
}

// Fixture that holds two short lines in a ghost-aware buffer and shows them in the editing view.
// The buffer is declared before the view, so the view is destroyed first and does not outlive the
// text it is attached to.
class EditViewDropTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.resize(480, 320);
        view.show();
        fill(buffer, {"one", "two"}, 0);
        view.AttachAndRecalcBars(&buffer);
        text.setText(QStringLiteral("XY"));
    }
    // One pixel right of the character's left edge and half a line height down, so the point lies
    // inside the row and not on the border between two characters or two lines.
    QPoint At(int x, int y) { return view.TextPosToPoint(TextPosition{x, y}) + QPoint(1, view.GetLineHeight() / 2); }
    /// Drags data over the view at point and drops it there; the action the drag was offered
    /// (IgnoreAction when refused) and whether the drop was taken.
    std::pair<Qt::DropAction, bool> DragAndDrop(const QMimeData& data, QPoint point, Qt::KeyboardModifiers keys)
    {
        // Both events go to the viewport, because a Qt scroll area receives its drag events there
        // and not on the outer widget.
        QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, keys);
        QApplication::sendEvent(view.viewport(), &enter);
        const Qt::DropAction offered = enter.isAccepted() ? enter.dropAction() : Qt::IgnoreAction;
        // The drop is sent even when the enter event was refused. Qt would not deliver it then,
        // but here it shows whether the drop hook refuses by itself.
        QDropEvent drop(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, keys);
        QApplication::sendEvent(view.viewport(), &drop);
        return {offered, drop.isAccepted()};
    }

    CGhostTextBuffer buffer; // the buffer that keeps an undo history
    CSlateEditView view;
    QMimeData text;
};

TEST_F(EditViewDropTest, DroppedTextIsInsertedSelectedAndUndoneInOneStep)
{
    // The drop lands before index 1 of "two", so "XY" takes indexes 1 and 2 and the selection runs
    // from 1 to 3 with the caret at its end.
    const auto [offered, taken] = DragAndDrop(text, At(1, 1), Qt::NoModifier);
    EXPECT_EQ(offered, Qt::MoveAction) << "a move without Ctrl";
    EXPECT_TRUE(taken);
    EXPECT_EQ(Lines(buffer), QStringLiteral("one|tXYwo"));
    TextPosition from, to;
    view.GetSelection(from, to);
    EXPECT_EQ(Text(from) + Text(to), "(1,1)(3,1)");
    EXPECT_EQ(Text(view.GetCursorPos()), "(3,1)");
    EXPECT_FALSE(view.IsDropCaretShown());
    ASSERT_TRUE(view.Undo());
    EXPECT_EQ(Lines(buffer), QStringLiteral("one|two"));
    // An empty history after a single Undo proves that the drop recorded no second step.
    EXPECT_FALSE(buffer.CanUndo()) << "one step";

    EXPECT_EQ(DragAndDrop(text, At(0, 0), Qt::ControlModifier).first, Qt::CopyAction) << "Ctrl copies";
}

TEST_F(EditViewDropTest, RefusedWhenReadOnlyOrWithoutText)
{
    QMimeData image;
    // Data with an image format only has no text to offer, so the enter event must already be
    // refused.
    image.setData(QStringLiteral("image/png"), QByteArray("png"));
    const auto [offered, taken] = DragAndDrop(image, At(1, 1), Qt::NoModifier);
    EXPECT_EQ(offered, Qt::IgnoreAction);
    EXPECT_FALSE(taken);

    buffer.SetReadOnly(true);
    const auto [offeredReadOnly, takenReadOnly] = DragAndDrop(text, At(1, 1), Qt::NoModifier);
    EXPECT_EQ(offeredReadOnly, Qt::IgnoreAction);
    EXPECT_FALSE(takenReadOnly);
    // Made writable again so that the next refusal can only come from the drag and drop switch.
    buffer.SetReadOnly(false);

    view.SetDisableDragAndDrop(true);
    EXPECT_EQ(DragAndDrop(text, At(1, 1), Qt::NoModifier).first, Qt::IgnoreAction);
    // Checked once at the end, this covers all three attempts: none of them may have changed the
    // text.
    EXPECT_EQ(Lines(buffer), QStringLiteral("one|two"));
}

TEST_F(EditViewDropTest, DragOutOffersCopyAndMoveButOnlyItsOwnDragDeletes)
{
    EXPECT_EQ(view.GetDragEffects(), Qt::CopyAction | Qt::MoveAction);
    view.SetSelection(TextPosition{0, 0}, TextPosition{2, 0});
    // Reports a finished move although no drag was started. The selected "on" must survive, or a
    // stray report would delete text that was never dragged.
    view.AfterDragOut(Qt::MoveAction);
    EXPECT_EQ(Lines(buffer), QStringLiteral("one|two")) << "no drag of this view is running";
}

TEST(GhostViewDragTest, DraggedTextLeavesGhostLinesOut)
{
    CGhostTextBuffer buffer;
    CGhostTextView view;
    fill(buffer, {"ab\r\n", "~", "cd\n", "~", "ef"}, 1);
    view.AttachAndRecalcBars(&buffer);
    view.SetSelection(TextPosition{1, 0}, TextPosition{1, 4});
    // The caller owns the returned data, hence the unique_ptr.
    const std::unique_ptr<QMimeData> data(view.PrepareDragData());
    ASSERT_TRUE(data);
    EXPECT_EQ(data->text(), QStringLiteral("b\r\ncd\ne"));
    view.DetachFromBuffer();
}

} // namespace
