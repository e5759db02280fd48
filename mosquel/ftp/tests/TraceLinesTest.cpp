/*
 * Drives TraceLines through its public calls and checks what AddTraceLine returns against what
 * lines() then holds. The return value is the bare text with line breaks taken out, while the
 * stored line also carries a prefix chosen by kind, a bracketed part and a colour. The last test
 * fills the trace from three threads to check its limit of 256 lines.
 */
#include "mosquel/ftp/TraceLines.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(TraceLinesTest, KindsGivePrefixAndColour)
{
    // Kinds 0, 5 and -1 stand for everything outside 1 to 4: blank prefix, colour 0. Kind 4 has
    // the same blank prefix, so its colour alone sets it apart.
    struct Case {
        int kind;
        const char* prefix;
        quint32 color;
    } cases[] = {
        {1, "command> ", 0x00FF0000},
        {2, "status>       ", 0x00008200},
        {3, "error>         ", 0x000000FF},
        {4, "                  ", 0x0000FF00},
        {0, "                  ", 0},
        {5, "                  ", 0},
        {-1, "                  ", 0},
    };
    for (const Case& c : cases) {
        // A fresh trace per case keeps the line under test the only one, so first() is sure to be
        // it.
        TraceLines trace;
        const QString returned = trace.AddTraceLine(c.kind, QStringLiteral("text"));
        EXPECT_EQ(returned, QStringLiteral("text")) << "no prefix and no thread id in the result";
        ASSERT_EQ(trace.lines().size(), 1);
        const TraceLine line = trace.lines().first();
        // Appending the bracket to the expected prefix pins the padding exactly: one space more or
        // less fails.
        EXPECT_TRUE(line.text.startsWith(QString::fromLatin1(c.prefix) + u'[')) << c.kind << line.text.toStdString();
        EXPECT_TRUE(line.text.endsWith(QStringLiteral("] text")));
        EXPECT_EQ(line.color, c.color) << c.kind;
    }
}

TEST(TraceLinesTest, LineBreaksJoinAndPercentStays)
{
    TraceLines trace;
    EXPECT_EQ(trace.AddTraceLine(3, QStringLiteral("one\r\ntwo")), QStringLiteral("onetwo"));
    EXPECT_EQ(trace.AddTraceLine(0, QStringLiteral("550 %s%n %d")), QStringLiteral("550 %s%n %d")) << "a reply is no format";
    EXPECT_TRUE(trace.lines()[0].text.endsWith(QStringLiteral("] onetwo")));
}

TEST(TraceLinesTest, KeepsTheLast256LinesFromAnyThread)
{
    TraceLines trace;
    int dropped = 0;
    QObject::connect(&trace, &TraceLines::lineAdded, [&](const TraceLine&, bool removedFirst) { dropped += removedFirst ? 1 : 0; });
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; ++t)
        writers.emplace_back([&trace, t] {
            for (int i = 0; i < 100; ++i)
                trace.AddTraceLine(0, QStringLiteral("w%1 %2").arg(t).arg(i));
        });
    for (std::thread& w : writers)
        w.join();
    // 3 threads times 100 lines make 300; 256 stay, so 300 - 256 = 44 were pushed out. The order
    // between threads is open, which is why no text is checked here.
    EXPECT_EQ(trace.lines().size(), 256);
    EXPECT_EQ(dropped, 44);
    for (int i = 0; i < 300; ++i)
        trace.AddTraceLine(1, QStringLiteral("line %1").arg(i));
    EXPECT_EQ(trace.lines().size(), 256);
    // The 300 new lines displace all the earlier ones and then their own first 44, numbers 0 to
    // 43, so the oldest left is 44.
    EXPECT_TRUE(trace.lines().first().text.endsWith(QStringLiteral("] line 44")));
    EXPECT_TRUE(trace.lines().last().text.endsWith(QStringLiteral("] line 299")));
    trace.ClearTrace();
    EXPECT_TRUE(trace.lines().isEmpty());
}

} // namespace
