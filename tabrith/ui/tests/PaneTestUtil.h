#pragma once
// A compare area (offscreen) on a document of files in a temporary folder, with the options of a
// temporary registry and scripted answers for message boxes.
#include "tabrith/ui/TabrithClientArea.h"

#include "tabrith/core/options/TabrithOptions.h"

#include "testsupport/DialogAnswers.h"
#include "testsupport/TempDir.h"
#include "testsupport/TempRegistry.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QFile>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <memory>

class AreaFixture : public ::testing::Test {
protected:
    AreaFixture() { RegisterTabrithOptions(); }

    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.file(name);
        testsupport::writeFile(path, bytes);
        return path;
    }

    /// Makes the document and the area (after any option a test sets) with screenLines lines
    /// on screen in each pane, and opens the pair.
    void open(const QByteArray& left, const QByteArray& right, int screenLines = 10)
    {
        makeArea();
        area->resize(700, 400);
        area->show();
        QApplication::processEvents();
        const int extra = area->height() - pane(true)->viewport()->height();
        area->resize(700, screenLines * pane(true)->GetLineHeight() + extra);
        QApplication::processEvents();
        ASSERT_EQ(area->OpenDocuments(write("l.txt", left), write("r.txt", right)), 0);
        ASSERT_EQ(pane(true)->GetScreenLines(), screenLines);
    }

    /// A new document and area (the old area goes first: it refers to the old document).
    void makeArea()
    {
        area.reset();
        doc = std::make_unique<CTabrithDoc>();
        area = std::make_unique<CTabrithClientArea>(*doc);
    }

    CTabrithEditView* pane(bool left) const { return area->GetPane(left); }
    const CDiffRangeList& blocks() const { return doc->GetDiffList(); }

    /// The lines of a pane, a ghost line as "~".
    static QStringList paneLines(CTabrithEditView* view)
    {
        QStringList lines;
        for (int line = 0; line < view->GetLineCount(); ++line)
            lines << ((view->GetLineFlags(line) & LineFlagGhost)
                          ? QStringLiteral("~")
                          : QString::fromUtf16(view->GetLineChars(line), view->GetLineLength(line)));
        return lines;
    }

    /// The real text of a side, each line with its own line end.
    QString realText(bool left) const
    {
        const CDiffTextBuffer& buffer = doc->GetBuffer(left);
        QString text;
        for (int line = 0; line < buffer.GetLineCount(); ++line)
            if (!buffer.IsGhostLine(line))
                text += buffer.GetFullLineText(line);
        return text;
    }

    static void place(CTabrithEditView* view, TextPosition caret)
    {
        view->SetCursorPos(caret);
        view->SetAnchor(caret);
        view->SetSelection(caret, caret);
    }

    testsupport::TempRegistry registry;
    testsupport::TempDir dir;
    testsupport::DialogAnswers answers;
    std::unique_ptr<CTabrithDoc> doc;
    std::unique_ptr<CTabrithClientArea> area;   // made after doc, gone before it
};
