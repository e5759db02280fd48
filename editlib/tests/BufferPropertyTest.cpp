// Random edit sequences against a model that is only a string and a list of past strings.
//
// Each sequence loads a random file, then inserts, deletes and replaces text (line ends of
// every kind in it), opens and closes undo groups (merged or not), undoes, redoes, adds and
// removes ghost lines and saves, under a small or the default undo limit. After every step:
// the real lines hold the model's text, the line-end rule holds, and the modified flag is set
// exactly when the undo history is not at the saved state (never clear while the text differs
// from the saved text). At the end, undoing everything gives the text at the start of the kept
// history (the loaded text when nothing was trimmed). A save of an unmodified buffer, read
// back and saved again, gives the same bytes.
//
// ZANDREL_EDIT_SEQUENCES sets the number of sequences (default 300) and ZANDREL_EDIT_STEPS
// their length (default 80) for longer runs; ZANDREL_EDIT_SEED the first seed.
#include "editlib/buffer/GhostTextBuffer.h"
#include "editlib/buffer/TextBufferFile.h"

#include "BufferTestUtil.h"

#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using edittest::realText;
using testsupport::TempDir;

int envNumber(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

/// The text and its history as undo steps: states[k] is the text after k steps of the kept
/// history; records[k] the number of records of step k + 1.
struct Model {
    QString text;
    std::vector<QString> states;
    std::vector<int> records;
    int position = 0;   // steps applied
    int saved = 0;      // -1: no step position holds the saved text
    QString savedText;
    bool pending = false;
    bool groupOpen = false;
    int limit = CSlateTextBuffer::kDefaultUndoLimit;
    bool trimmed = false;

    int totalRecords() const
    {
        int total = 0;
        for (const int r : records)
            total += r;
        return total;
    }

    void beginGroup(bool merge)
    {
        groupOpen = true;
        pending = position == 0 || !merge;
    }

    /// One recorded edit that already changed text.
    void addRecord()
    {
        if (!groupOpen)
            pending = true;
        if (position < int(records.size())) {
            if (saved > position)
                saved = -1;
            records.resize(size_t(position));
            states.resize(size_t(position) + 1);
        }
        while (!records.empty() && totalRecords() >= limit) {
            if (records.size() == 1 && !pending)
                break;
            records.erase(records.begin());
            states.erase(states.begin());
            --position;
            saved = saved >= 1 ? saved - 1 : -1;
            trimmed = true;
        }
        if (records.empty())
            pending = true;
        if (pending) {
            records.push_back(1);
            states.push_back(QString());
            ++position;
            pending = false;
        } else {
            ++records.back();
            if (saved == position)
                saved = -1;   // the saved step grew: its end is no longer the saved text
        }
        states[size_t(position)] = text;
    }
};

class Sequence {
public:
    Sequence(unsigned seed, const TempDir& dir) : m_random(seed), m_dir(dir) {}

    void run(int steps)
    {
        const QByteArray bytes = randomFile();
        const QString path = m_dir.file(u"start.txt"_qs);
        testsupport::writeFile(path, bytes);
        m_format = ReadTextFile(m_buffer, path, -1, 1252).format;
        ASSERT_FALSE(m_buffer.IsModified());
        m_model.text = realText(m_buffer);
        m_model.states = {m_model.text};
        m_model.savedText = m_model.text;
        m_loaded = m_model.text;
        // Written back unedited, the file is the same bytes.
        ASSERT_TRUE(WriteTextFile(m_buffer, m_dir.file(u"same.txt"_qs), -1, m_format));
        ASSERT_EQ(testsupport::readFile(m_dir.file(u"same.txt"_qs)), bytes);

        const int limits[] = {CSlateTextBuffer::kDefaultUndoLimit, 5, 12};
        m_model.limit = limits[below(3)];
        m_buffer.SetUndoLimit(m_model.limit);

        for (int step = 0; step < steps; ++step) {
            SCOPED_TRACE(step);
            doStep();
            if (testing::Test::HasFatalFailure())
                return;
            check();
            if (testing::Test::HasFatalFailure())
                return;
        }
        if (m_model.groupOpen)
            closeGroup();
        TextPosition position;
        while (m_buffer.CanUndo())
            ASSERT_TRUE(m_buffer.Undo(nullptr, position));
        ASSERT_EQ(realText(m_buffer), m_model.states.front());
        if (!m_model.trimmed) {
            ASSERT_EQ(realText(m_buffer), m_loaded);
        }
        while (m_buffer.CanRedo())
            ASSERT_TRUE(m_buffer.Redo(nullptr, position));
        ASSERT_EQ(realText(m_buffer), m_model.states.back());
    }

private:
    int below(int n) { return int(m_random() % unsigned(n)); }

    QString randomText(int maxPieces)
    {
        static const char16_t* const pieces[] = {u"a", u"b", u"xy", u" ", u"\u00e9", u"\r", u"\n", u"\r\n"};
        QString text;
        const int n = below(maxPieces + 1);
        for (int k = 0; k < n; ++k)
            text += QString::fromUtf16(pieces[below(8)]);
        return text;
    }

    QByteArray randomFile()
    {
        QString text;
        const int lines = below(12);
        for (int k = 0; k < lines; ++k)
            text += QStringLiteral("line %1").arg(k) + QString::fromUtf16((const char16_t*[]){u"\r\n", u"\n", u"\r"}[below(3)]);
        if (below(2) == 0)
            text += QStringLiteral("tail");
        QByteArray bytes = text.toUtf8();
        if (below(2) == 0)
            bytes.prepend("\xEF\xBB\xBF");
        return bytes;
    }

    /// A random position on a real line.
    TextPosition realPosition(int& real)
    {
        real = below(m_buffer.GetRealLineCount());
        const int line = m_buffer.RealToApparentLine(real);
        return {below(m_buffer.GetLineLength(line) + 1), line};
    }

    /// Offset in the model's text of a position on a real line.
    int offsetOf(TextPosition position) const
    {
        int offset = 0;
        for (int line = 0; line < position.y; ++line) {
            if (!m_buffer.IsGhostLine(line))
                offset += m_buffer.GetFullLineLength(line);
        }
        return offset + position.x;
    }

    void insert()
    {
        int real = 0;
        const TextPosition at = realPosition(real);
        const QString text = randomText(4);
        const int offset = offsetOf(at);
        int endLine = 0;
        int endChar = 0;
        ASSERT_TRUE(m_buffer.InsertText(nullptr, at.y, at.x, text, endLine, endChar, UndoActionTyping));
        m_model.text.insert(offset, text);
        m_model.addRecord();
    }

    /// A range between two positions on real lines at most three real lines apart.
    void range(TextPosition& start, TextPosition& end)
    {
        int real = 0;
        start = realPosition(real);
        const int endReal = std::min(m_buffer.GetRealLineCount() - 1, real + below(4));
        const int endLine = m_buffer.RealToApparentLine(endReal);
        end = {below(m_buffer.GetLineLength(endLine) + 1), endLine};
        if (endLine == start.y && end.x < start.x)
            std::swap(start, end);
    }

    void remove()
    {
        TextPosition start;
        TextPosition end;
        range(start, end);
        const int from = offsetOf(start);
        const int to = offsetOf(end);
        ASSERT_TRUE(m_buffer.DeleteText(nullptr, start.y, start.x, end.y, end.x, UndoActionDelete));
        m_model.text.remove(from, to - from);
        m_model.addRecord();
    }

    void replace()
    {
        const bool opened = !m_model.groupOpen;
        if (opened) {
            m_buffer.BeginUndoGroup(false);
            m_model.beginGroup(false);
        }
        TextPosition start;
        TextPosition end;
        range(start, end);
        const int from = offsetOf(start);
        const int to = offsetOf(end);
        ASSERT_TRUE(m_buffer.DeleteText(nullptr, start.y, start.x, end.y, end.x, UndoActionReplace));
        m_model.text.remove(from, to - from);
        m_model.addRecord();
        const QString text = randomText(3);
        int endLine = 0;
        int endChar = 0;
        // The start may have become a line further down when the removal joined lines: it
        // stays the same character of the same real line.
        ASSERT_TRUE(m_buffer.InsertText(nullptr, start.y, start.x, text, endLine, endChar, UndoActionReplace));
        m_model.text.insert(from, text);
        m_model.addRecord();
        if (opened)
            closeGroup();
    }

    void closeGroup()
    {
        m_buffer.CloseUndoGroup(nullptr);
        m_model.groupOpen = false;
    }

    void save()
    {
        const QString first = m_dir.file(u"saved.txt"_qs);
        ASSERT_TRUE(WriteTextFile(m_buffer, first, -1, m_format));
        m_buffer.MarkSaved();
        m_model.saved = m_model.position;
        m_model.savedText = m_model.text;
        // Read back, the text is the same; written again unedited, so are the bytes.
        CGhostTextBuffer reread;
        const TextFileLoad load = ReadTextFile(reread, first, -1, 1252);
        ASSERT_GT(load.result, 0);
        ASSERT_EQ(realText(reread), m_model.text);
        const QString second = m_dir.file(u"again.txt"_qs);
        ASSERT_TRUE(WriteTextFile(reread, second, -1, load.format));
        ASSERT_EQ(testsupport::readFile(second), testsupport::readFile(first));
    }

    void doStep()
    {
        const int kind = below(100);
        if (kind < 25) {
            insert();
        } else if (kind < 40) {
            remove();
        } else if (kind < 48) {
            replace();
        } else if (kind < 55) {
            if (m_model.groupOpen) {
                closeGroup();
            } else {
                const bool merge = below(2) == 0;
                m_buffer.BeginUndoGroup(merge);
                m_model.beginGroup(merge);
            }
        } else if (kind < 70) {
            if (m_model.groupOpen || !m_buffer.CanUndo())
                return;
            TextPosition position;
            ASSERT_TRUE(m_buffer.Undo(nullptr, position));
            --m_model.position;
            m_model.text = m_model.states[size_t(m_model.position)];
        } else if (kind < 80) {
            if (m_model.groupOpen || !m_buffer.CanRedo())
                return;
            TextPosition position;
            ASSERT_TRUE(m_buffer.Redo(nullptr, position));
            ++m_model.position;
            m_model.text = m_model.states[size_t(m_model.position)];
        } else if (kind < 90) {
            ASSERT_TRUE(m_buffer.AddGhostLines(nullptr, below(m_buffer.GetLineCount() + 1)));
        } else if (kind < 94) {
            m_buffer.DeleteGhostLines();
        } else if (!m_model.groupOpen) {
            save();
        }
    }

    void check()
    {
        ASSERT_EQ(realText(m_buffer), m_model.text);
        ASSERT_EQ(m_buffer.CanUndo(), m_model.position > 0);
        ASSERT_EQ(m_buffer.CanRedo(), m_model.position < int(m_model.records.size()));
        const bool expectedModified = !(m_model.saved >= 0 && m_model.position == m_model.saved);
        ASSERT_EQ(m_buffer.IsModified(), expectedModified);
        if (!m_buffer.IsModified()) {
            ASSERT_EQ(m_model.text, m_model.savedText);
        }
        ASSERT_EQ(m_buffer.GetUndoRecordCount(), m_buffer.GetGhostUndoRecordCount());
        // The line-end rule, and the mapping against a plain count.
        const int lastReal = m_buffer.GetApparentLastRealLine();
        int real = 0;
        for (int line = 0; line < m_buffer.GetLineCount(); ++line) {
            ASSERT_EQ(m_buffer.ApparentToRealLine(line), real);
            if (m_buffer.IsGhostLine(line)) {
                ASSERT_EQ(m_buffer.GetFullLineLength(line), 0) << line;
                continue;
            }
            ASSERT_EQ(m_buffer.GetLineEol(line).isEmpty(), line == lastReal) << line;
            ++real;
        }
        ASSERT_EQ(real, m_buffer.GetRealLineCount());
        ASSERT_GT(real, 0);
    }

    std::mt19937 m_random;
    const TempDir& m_dir;
    CGhostTextBuffer m_buffer;
    TextFileFormat m_format;
    Model m_model;
    QString m_loaded;
};

TEST(BufferProperty, RandomEditSequencesAgreeWithAPlainModel)
{
    TempDir dir;
    const int sequences = envNumber("ZANDREL_EDIT_SEQUENCES", 300);
    const int steps = envNumber("ZANDREL_EDIT_STEPS", 80);
    const int firstSeed = envNumber("ZANDREL_EDIT_SEED", 1);
    for (int k = 0; k < sequences; ++k) {
        const unsigned seed = unsigned(firstSeed + k);
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Sequence sequence(seed, dir);
        sequence.run(steps);
        if (testing::Test::HasFatalFailure())
            return;
    }
}

} // namespace
