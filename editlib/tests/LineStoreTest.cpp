/*
 * Checks LineStore against a plain vector that goes through the same random inserts, erases and
 * ghost flag changes. Every so many steps both are walked together, so a wrong text, real-line
 * count or position shows up as a difference. A second test covers how makeLine splits a text into
 * characters and line end, and the room it leaves behind them.
 */
#include "editlib/buffer/LineStore.h"

#include "editlib/buffer/LineFlags.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

struct ModelLine {
    QString text;
    bool ghost;
};

// The line holds raw memory, so it must be handed to a store or given to LineStore::freeLine.
SLineInfo lineOf(const ModelLine& m)
{
    SLineInfo line = LineStore::makeLine(m.text);
    line.flags = m.ghost ? quint32(LineFlagGhost) : 0u;
    return line;
}

/// Every line, and the real-line counts and positions, against a plain list.
void expectSame(const LineStore& store, const std::vector<ModelLine>& model)
{
    // Guards the indexing below. A failed ASSERT leaves only this function, so the calling test
    // runs on.
    ASSERT_EQ(store.size(), int(model.size()));
    int real = 0;
    for (int i = 0; i < int(model.size()); ++i) {
        const SLineInfo& line = store.at(i);
        ASSERT_EQ(QStringView(line.text, line.fullLength()), model[size_t(i)].text) << i;
        // Counts the real lines ahead of i, not i itself: for real, ghost, real the answers are 0,
        // 1, 1, and findReal(1) is 2.
        ASSERT_EQ(store.realBefore(i), real) << i;
        if (!model[size_t(i)].ghost) {
            ASSERT_EQ(store.findReal(real), i) << real;
            ++real;
        }
    }
    ASSERT_EQ(store.realCount(), real);
    ASSERT_EQ(store.realBefore(store.size()), real);
}

// Inserting, erasing and flagging lines in long random runs: chunks split, empty out and join,
// and the counts that index them must follow every step.
TEST(LineStore, FollowsAListThroughRandomChanges)
{
    for (const unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 random(seed);
        LineStore store;
        std::vector<ModelLine> model;
        for (int i = 0; i < 2000; ++i) {
            const QString text = QString::number(i) + QStringLiteral("\n");
            store.appendShared(QString::number(i), u"\n");
            model.push_back({text, false});
        }
        for (int step = 0; step < 1500; ++step) {
            const int size = int(model.size());
            const int kind = int(random() % 10);
            // Kinds 0 to 3 insert, 4 to 7 erase, 8 and 9 flip a flag. An empty list must insert,
            // as the other branches take a remainder by size.
            if (kind < 4 || size == 0) {
                const int at = int(random() % unsigned(size + 1));
                const int count = int(random() % 5) == 0 ? int(random() % 1200) + 1 : int(random() % 3) + 1;
                std::vector<SLineInfo> lines;
                for (int k = 0; k < count; ++k) {
                    const ModelLine m{QStringLiteral("s%1-%2\r\n").arg(step).arg(k), random() % 3 == 0};
                    model.insert(model.begin() + at + k, m);
                    lines.push_back(lineOf(m));
                }
                store.insert(at, std::move(lines));
            } else if (kind < 8) {
                const int at = int(random() % unsigned(size));
                const int count = std::min(size - at, int(random() % 4) == 0 ? int(random() % 2000) + 1 : 1);
                store.erase(at, count);
                model.erase(model.begin() + at, model.begin() + at + count);
            } else {
                const int at = int(random() % unsigned(size));
                model[size_t(at)].ghost = !model[size_t(at)].ghost;
                store.setFlags(at, model[size_t(at)].ghost ? quint32(LineFlagGhost) : 0u);
            }
            if (step % 101 == 0)
                expectSame(store, model);
        }
        expectSame(store, model);
        store.eraseFlagged(LineFlagGhost);
        std::erase_if(model, [](const ModelLine& m) { return m.ghost; });
        expectSame(store, model);
    }
}

TEST(LineStore, LineEndIsTakenFromTheTextsEnd)
{
    struct Case {
        QString text;
        int length;
        int eol;
    };
    // Just the last line end is split off: LF then CR keeps the LF as text, so its length is 1 and
    // its line end 1.
    const Case cases[] = {
        {QStringLiteral(""), 0, 0},       {QStringLiteral("ab"), 2, 0},      {QStringLiteral("ab\r\n"), 2, 2},
        {QStringLiteral("ab\n"), 2, 1},   {QStringLiteral("ab\r"), 2, 1},    {QStringLiteral("\n\r"), 1, 1},
        {QStringLiteral("\r\n"), 0, 2},
    };
    for (const Case& c : cases) {
        SLineInfo line = LineStore::makeLine(c.text);
        EXPECT_EQ(line.length, c.length) << c.text.toStdString();
        EXPECT_EQ(line.eolCount, c.eol) << c.text.toStdString();
        EXPECT_EQ(line.text[line.fullLength()], 0);
        EXPECT_EQ(line.capacity % 16, 0);
        // One place more than the text for the closing NUL: "ab" with CR LF fills 4 and needs 5,
        // so in steps of 16 it gets at least 16.
        EXPECT_GE(line.capacity, line.fullLength() + 1);
        LineStore::freeLine(line);
    }
}

} // namespace
