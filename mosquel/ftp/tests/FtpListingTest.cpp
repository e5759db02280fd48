/*
 * Feeds written-out LIST replies to the listing code and checks each stage from raw bytes to
 * entries, sizes and dates. Single lines are read both as text and as bytes, and the two readings
 * have to agree. Whole replies are split into lines, added up, or passed in chunks to a collector
 * that keeps the entries and stops at its limits; what it kept must then read back as the same
 * entries. Dates are read against a given current time, so the expected years don't depend on the
 * day the tests run. The tests share no state and need no server.
 */
#include "mosquel/ftp/FtpListing.h"

#include "platform/PathEncoding.h"

#include <gtest/gtest.h>

#include <QtCore/QTimeZone>

#include <ctime>

namespace {

// One line and what the parser must make of it. The result decides what is compared: nothing more
// for NotAnEntry, name and kind for a dot entry or a refused one, and the size too for Entry.
struct LineCase {
    const char* line;
    ListLineResult result;
    ListEntryKind kind;
    const char* name;
    qint64 size;
    const char* why;
};

TEST(FtpListingTest, LinesOfTheUnixLongForm)
{
    // The cases draw the line between NotAnEntry and Refused. A line that lacks the layout is
    // passed over, such as a size of "1x" or a missing name. A line that has the layout but holds
    // an unusable value is refused with a reason, such as day 32 or a size of twenty nines. A dot
    // entry is neither: it is recognised by its name, even when the line is a link.
    const LineCase cases[] = {
        {"drwxr-xr-x   2 owner group     4096 Jan  5  2009 my docs", ListLineResult::Entry, ListEntryKind::Folder, "my docs", 4096,
         "a folder whose name holds a blank"},
        {"lrwxrwxrwx   1 owner group        4 Mar 10 13:45 cur -> /x", ListLineResult::Entry, ListEntryKind::Link, "cur", 4,
         "a link loses its target"},
        {"-rw-r--r--   1 owner group     1234 jan 05 2009 a;b.txt", ListLineResult::Entry, ListEntryKind::File, "a;b.txt", 1234,
         "month in lower case, day with a zero"},
        {"-rw-r--r--   1 owner group 5000000000 Feb 29 2024  two blanks", ListLineResult::Entry, ListEntryKind::File, " two blanks",
         5000000000LL, "a size beyond 32 bits; the name keeps its own leading blank"},
        {"-rw-r--r-- 1 o g 10 12 31 1999 numeric month", ListLineResult::Entry, ListEntryKind::File, "numeric month", 10,
         "a month given as a number"},
        {"-rw-r--r--   1 owner group       10 Jan  5  2009 trailing ", ListLineResult::Entry, ListEntryKind::File, "trailing ", 10,
         "a trailing blank is part of the name"},
        {"total 12", ListLineResult::NotAnEntry, ListEntryKind::File, "", 0, "the summary line"},
        {"12-31-99  10:15PM       <DIR>          folder", ListLineResult::NotAnEntry, ListEntryKind::File, "", 0,
         "another layout is passed over"},
        {"-rw-r--r--   1 owner group       10 Foo  5  2009 x", ListLineResult::NotAnEntry, ListEntryKind::File, "", 0,
         "no month"},
        {"-rw-r--r--   1 owner group       1x Jan  5  2009 x", ListLineResult::NotAnEntry, ListEntryKind::File, "", 0,
         "a size with a letter"},
        {"-rw-r--r--   1 owner group       10 Jan  5  2009", ListLineResult::NotAnEntry, ListEntryKind::File, "", 0,
         "no name"},
        {"drwxr-xr-x   2 owner group     4096 Jan  5  2009 .", ListLineResult::DotEntry, ListEntryKind::Folder, ".", 4096, "this folder"},
        {"drwxr-xr-x   2 owner group     4096 Jan  5  2009 ..", ListLineResult::DotEntry, ListEntryKind::Folder, "..", 4096, "the parent"},
        {"-rw-r--r--   1 owner group       10 Jan  5  2009 ../../.bashrc", ListLineResult::Refused, ListEntryKind::File,
         "../../.bashrc", 10, "a path, not a name"},
        {"-rw-r--r--   1 owner group       10 Jan  5  2009 a/b", ListLineResult::Refused, ListEntryKind::File, "a/b", 10,
         "a name with a slash"},
        {"lrwxrwxrwx   1 owner group       10 Jan  5  2009 .. -> /etc", ListLineResult::DotEntry, ListEntryKind::Link, "..", 10,
         "a link named .. is the parent, never a folder"},
        {"-rw-r--r--   1 owner group       10 Jan 5x  2009 x", ListLineResult::Refused, ListEntryKind::File, "x", 10,
         "a day that is no day"},
        {"-rw-r--r--   1 owner group       10 Jan 32  2009 x", ListLineResult::Refused, ListEntryKind::File, "x", 10,
         "day 32"},
        {"-rw-r--r--   1 owner group 99999999999999999999 Jan 5 2009 x", ListLineResult::Refused, ListEntryKind::File, "x", 0,
         "a size beyond 64 bits"},
        {"-rw-r--r--   1 owner group       10 Jan  5  2009 cr\rname", ListLineResult::Refused, ListEntryKind::File, "cr\rname", 10,
         "a carriage return inside a name"},
    };
    for (const LineCase& c : cases) {
        ListEntry entry;
        QString why;
        const ListLineResult result = ParseListLine(QString::fromUtf8(c.line), &entry, &why);
        EXPECT_EQ(int(result), int(c.result)) << c.why;
        // For a line that is no entry the parser promises no fields, so none are looked at.
        if (result == ListLineResult::NotAnEntry)
            continue;
        // A refused line must still give its name and kind, so a caller can tell which entry was
        // refused.
        EXPECT_EQ(entry.name, QString::fromUtf8(c.name)) << c.why;
        EXPECT_EQ(int(entry.kind), int(c.kind)) << c.why;
        if (result == ListLineResult::Entry) {
            EXPECT_EQ(entry.size, c.size) << c.why;
        }
        // The reason is filled for a refused line and stays empty for an entry or a dot entry, so
        // a caller can't take a leftover text for a refusal.
        EXPECT_EQ(result == ListLineResult::Refused, !why.isEmpty()) << c.why;
    }
}

TEST(FtpListingTest, TheByteParserAgreesWithTheTextParser)
{
    // The cache builder reads listings as bytes; every other caller as decoded text.
    static const char text[] = "drwxr-xr-x   2 owner group     4096 Jan  5  2009 my docs\r\n"
                           "lrwxrwxrwx   1 owner group        4 Mar 10 13:45 cur -> /x\r\n"
                           "lrwxrwxrwx   1 owner group        4 Mar 10 13:45 .. -> /etc\n"
                           "-rw-r--r-- 1 o g 5000000000 FEB 29 2024  two\xFE blanks\r\n"
                           "-rw-r--r-- 1 o g 99999999999999999999 Jan 5 2009 x\r\n"
                           "-rw-r--r-- 1 o g 10 Jan 5 2009 a/b\r\n"
                           "-rw-r--r-- 1 o g 10 Jan 32 2009 x\r\n"
                           "-rw-r--r-- 1 o g 10 12 31 1999 numeric\r\r\n"
                           "-rw-r--r-- 1 o g 10 Jan 5 2009 nul\0inside\n"
                           "-rw-r--r-- 1 o g 10 J\xC3\xA1n 5 2009 x\n"
                           "total 12\n\n\n"
                           "-rw-r--r-- 1 o g 10 Jan 5 2009";
    // The length is given because a plain C string would end at the NUL and lose the lines after
    // it. The 1 taken off is the terminator that the compiler adds.
    const QByteArray listing(text, sizeof text - 1); // with the NUL inside a name
    {
        QStringList texts = SplitListingLines(listing);
        qsizetype index = 0;
        ForEachListingLine(listing, [&](QByteArrayView line) {
            // ASSERT leaves just this lambda, not the test, so it guards the access to texts for
            // each extra line. Too few lines are caught by the count after the loop.
            ASSERT_LT(index, texts.size());
            const QString& text = texts[index++];
            // The line must be the same before it is parsed, so a difference further down comes
            // from the parsers and not from the splitting.
            EXPECT_EQ(plat::decodePath(line.toByteArray()), text);
            ListEntry entry;
            QString why;
            ListLineBytes bytes;
            const char* refusal = nullptr;
            const ListLineResult result = ParseListLine(text, &entry, &why);
            // Asserted, because the fields of two different results can't be compared.
            ASSERT_EQ(int(ParseListLineBytes(line, &bytes, &refusal)), int(result)) << text.toStdString();
            if (result == ListLineResult::NotAnEntry)
                return;
            EXPECT_EQ(plat::decodePath(bytes.name.toByteArray()), entry.name);
            EXPECT_EQ(int(bytes.kind), int(entry.kind));
            // Holds for refused lines too: with a size beyond 64 bits both parsers must leave the
            // same number and the same size text.
            EXPECT_EQ(bytes.size, entry.size);
            EXPECT_EQ(QString::fromLatin1(bytes.sizeText.toByteArray()), entry.sizeText);
            // The byte parser leaves the reason null unless it refuses the line. Null then stands
            // for the empty text of the other parser, and a refusal must have the same wording in
            // both.
            EXPECT_EQ(why, refusal ? QString::fromLatin1(refusal) : QString());
        });
        EXPECT_EQ(index, texts.size());
    }
}

TEST(FtpListingTest, SplittingKeepsBytesAndDropsEmptyLines)
{
    // The first name ends in a byte that is not valid UTF-8, and the blank lines after it come
    // with and without a carriage return.
    const QByteArray reply("-rw-r--r-- 1 o g 1 Jan 5 2009 q\xFE\r\n\r\n\n"
                           "-rw-r--r-- 1 o g 2 Jan 5 2009 b\n");
    const QStringList lines = SplitListingLines(reply);
    ASSERT_EQ(lines.size(), 2);
    ListEntry entry;
    ASSERT_EQ(ParseListLine(lines[0], &entry), ListLineResult::Entry);
    // The byte 0xFE becomes the single code unit 0xDCFE, that is 0xDC80 + 0x7E. Different bytes so
    // stay different in the name, and it can be turned back into what the server sent.
    EXPECT_EQ(entry.name, QStringLiteral("q") + QChar(0xDC80 + 0x7E)) << "a byte that is not UTF-8 keeps its value";
    EXPECT_EQ(GetListingTotalSize(reply), 3);
}

TEST(FtpListingTest, ATotalCountsFilesOnly)
{
    // The total is 100 + 5000000000. The folder's 4096, the link's 7 and the 9 of the summary line
    // must stay out, and the sum doesn't fit in 32 bits.
    const QByteArray reply("drwxr-xr-x 2 o g 4096 Jan 5 2009 dir\r\n"
                           "lrwxrwxrwx 1 o g 7 Jan 5 2009 ln -> x\r\n"
                           "-rw-r--r-- 1 o g 100 Jan 5 2009 a\r\n"
                           "-rw-r--r-- 1 o g 5000000000 Jan 5 2009 b\r\n"
                           "total 9\r\n");
    EXPECT_EQ(GetListingTotalSize(reply), 5000000100LL);
}

// Local time, at noon unless an hour is given, which keeps the current time well away from a
// change of day.
QDateTime localAt(int year, int month, int day, int hour = 12)
{
    return QDateTime(QDate(year, month, day), QTime(hour, 0));
}

// The three date fields of a line, the current time to read them against, and the text expected.
// An empty text means that the fields give no date.
struct DateCase {
    const char* month;
    const char* day;
    const char* yearOrTime;
    QDateTime now;
    const char* text;
    const char* why;
};

TEST(FtpListingTest, TwelveDigitTimeTexts)
{
    // The text is month, day, year, hour and minute: "Jan 5 13:45" read in 2026 gives 01 05 2026
    // 13 45. A time form carries no year, so it has to be chosen. On 2 January 2027 "Dec 31" would
    // lie almost a year ahead and becomes 2026, while on 1 January "Jan 2 9:05" is less than a day
    // ahead and stays in 2027.
    const DateCase cases[] = {
        {"Jan", "5", "2009", localAt(2026, 12, 15), "010520090000", "a year: midnight of that day"},
        {"Jan", "5", "13:45", localAt(2026, 12, 15), "010520261345", "a time keeps its hour, in the current year"},
        {"Dec", "31", "23:59", localAt(2027, 1, 2), "123120262359", "across New Year: last December, not a future one"},
        {"Jan", "1", "00:05", localAt(2027, 1, 1, 0), "010120270005", "midnight keeps hour 0 of today"},
        {"Jan", "2", "9:05", localAt(2027, 1, 1), "010220270905", "tomorrow is still this year; a one-digit hour gets its zero"},
        {"Jun", "10", "10:00", localAt(2027, 1, 1), "061020261000", "a date months ahead was last year"},
        {"10", "7", "2001", localAt(2026, 1, 1), "100720010000", "a numeric month"},
        {"Foo", "7", "2001", localAt(2026, 1, 1), "", "no month, no text"},
        {"Jan", "7", "25:00", localAt(2026, 1, 1), "", "no hour 25"},
        {"Jan", "7", "1:2", localAt(2026, 1, 1), "", "minutes have two digits"},
    };
    for (const DateCase& c : cases) {
        EXPECT_EQ(FormatListDate(c.month, c.day, c.yearOrTime, c.now), QString::fromLatin1(c.text)) << c.why;
        // The reader of whole listings gives the same text and value, also when it read
        // another day just before (it remembers the last day it looked up).
        const ListDateReader reader(c.now);
        // Holds exactly twelve characters without a terminator, so the length is passed when a
        // string is made from it.
        char time12[12];
        qint64 seconds = -1;
        // The first pass reads the date with a fresh reader. The second reads 5 January just
        // before it, so a remembered day that is wrongly used again would show in the text or the
        // seconds.
        for (const char* before : {"", "Jan"}) {
            if (*before)
                reader.read(before, "5", "13:45", time12, &seconds);
            const bool dated = reader.read(c.month, c.day, c.yearOrTime, time12, &seconds);
            EXPECT_EQ(dated ? QString::fromLatin1(time12, 12) : QString(), QString::fromLatin1(c.text)) << c.why;
            // Without a date the reader's seconds have no meaning here, so they are compared just
            // for a date that was read.
            if (dated) {
                EXPECT_EQ(seconds, ParseListDate(c.month, c.day, c.yearOrTime, c.now)) << c.why;
            }
        }
    }
}

// The expected value comes from the C library and not from the code under test. The fields count
// from other bases: 5 January 2026 is year 126, month 0, day 5.
qint64 standardLocal(int year, int month, int day, int hour, int minute)
{
    std::tm broken{};
    broken.tm_year = year - 1900;
    broken.tm_mon = month - 1;
    broken.tm_mday = day;
    broken.tm_hour = hour;
    broken.tm_min = minute;
    // Zero makes mktime take the hour as standard time, where a negative value would let it decide
    // on daylight saving itself.
    broken.tm_isdst = 0;
    return qint64(std::mktime(&broken));
}

TEST(FtpListingTest, TimeValuesAgreeWithTheTexts)
{
    const QDateTime now = localAt(2026, 12, 15);
    EXPECT_EQ(ParseListDate("Jan", "5", "13:45", now), standardLocal(2026, 1, 5, 13, 45)) << "the hour is the listed one";
    EXPECT_EQ(ParseListDate("jan", "5", "2009", now), standardLocal(2009, 1, 5, 0, 0));
    EXPECT_EQ(ParseListDate("Dec", "31", "23:59", localAt(2027, 1, 2)), standardLocal(2026, 12, 31, 23, 59))
        << "the same year as the text across New Year";
    EXPECT_EQ(ParseListDate("Jan", "1", "00:30", localAt(2026, 6, 1)), standardLocal(2026, 1, 1, 0, 30))
        << "00:30 stays on its day";
    // A month that can't be read gives 0, the value for no date.
    EXPECT_EQ(ParseListDate("Xyz", "1", "2009", now), 0);
    // A time form read now in UTC and in local time gives one year for both.
    const QDateTime utcNow = QDateTime(QDate(2027, 1, 1), QTime(0, 30), Qt::UTC);
    // It is half past midnight on 1 January in UTC, but still 31 December in zones west of it.
    // Choosing the year from UTC in one function and from local time in the other could give two
    // different years.
    const QString text = FormatListDate("Dec", "31", "23:00", utcNow);
    // Characters 4 to 7 of the text are the year, here compared with the local year of the time
    // value.
    EXPECT_EQ(text.mid(4, 4).toInt(), QDateTime::fromSecsSinceEpoch(ParseListDate("Dec", "31", "23:00", utcNow)).date().year());
}

TEST(FtpListingTest, SafeNamesAndPaths)
{
    // A name is one step of a path, so a slash, a dot entry or an empty text rules it out, while
    // "..." is an ordinary name. A path may be empty and may have doubled slashes, but no step of
    // it may be "..". Line ends and NUL are out for both: FTP commands end at a line end, so
    // "x\r\nDELE y" would be sent as two.
    struct Case {
        QString text;
        bool name;
        bool path;
    } cases[] = {
        {QStringLiteral("a.txt"), true, true},
        {QStringLiteral(".hidden"), true, true},
        {QStringLiteral("..."), true, true},
        {QStringLiteral(".."), false, false},
        {QStringLiteral("."), false, false},
        {QString(), false, true},
        {QStringLiteral("/pub/a"), false, true},
        {QStringLiteral("/pub/../etc"), false, false},
        {QStringLiteral("/pub//a/"), false, true},
        {QStringLiteral("x\r\nDELE y"), false, false},
        {QStringLiteral("nul") + QChar(0) + QStringLiteral("x"), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSafeRemoteName(c.text), c.name) << c.text.toStdString();
        EXPECT_EQ(IsSafeRemotePath(c.text), c.path) << c.text.toStdString();
    }
}

} // namespace

TEST(FtpListingTest, TheCollectorKeepsTheEntriesOfAReplyWithinItsLimits)
{
    // Far longer than the owner below, yet its line is kept: a link's target is cut off and does
    // not count towards the length of the kept entry. The owner stays in the line, so 700
    // characters of it are too many.
    const QByteArray longTarget(3000, 't');
    const QByteArray longOwner(700, 'o');
    struct Case {
        const char* why;
        QByteArray reply;
        // No byte limit if -1. Bytes count as they arrive, kept or not: the last case sends two
        // junk lines of 101 bytes each, 202 in all, and so passes its limit of 150.
        qint64 maxBytes;
        QByteArray kept;       ///< the lines kept
        qint64 longLines;
        const char* limit;     ///< part of limitError(); empty: within the limits
    } cases[] = {
        {"entries, dot entries and refused names stay; a summary line goes",
         "total 3\r\n-rw-r--r-- 1 o g 5 Jan 5 2009 a b\r\ndrwxr-xr-x 2 o g 1 Jan 5 2009 .\r\n"
         "-rw-r--r-- 1 o g 5 Jan 5 2009 x/y\r\n",
         -1, "-rw-r--r-- 1 o g 5 Jan 5 2009 a b\ndrwxr-xr-x 2 o g 1 Jan 5 2009 .\n-rw-r--r-- 1 o g 5 Jan 5 2009 x/y\n", 0, ""},
        {"a link keeps no target, however long",
         "lrwxrwxrwx 1 o g 4 Mar 10 13:45 cur -> " + longTarget + "\n", -1, "lrwxrwxrwx 1 o g 4 Mar 10 13:45 cur\n", 0, ""},
        {"the last line may come without its line end", "-rw-r--r-- 1 o g 5 Jan 5 2009 last", -1,
         "-rw-r--r-- 1 o g 5 Jan 5 2009 last\n", 0, ""},
        {"a line longer than is read at all is refused unread",
         QByteArray(kMaxRawListingLine + 10, 'z') + "\n-rw-r--r-- 1 o g 5 Jan 5 2009 after\n", -1,
         "-rw-r--r-- 1 o g 5 Jan 5 2009 after\n", 1, ""},
        {"an entry too long to keep is refused",
         "-rw-r--r-- 1 " + longOwner + " g 5 Jan 5 2009 n\n-rw-r--r-- 1 o g 5 Jan 5 2009 m\n", -1,
         "-rw-r--r-- 1 o g 5 Jan 5 2009 m\n", 1, ""},
        {"a reply longer than the byte limit stops", QByteArray(100, 'j') + "\n" + QByteArray(100, 'j') + "\n", 150, "",
         0, "longer than 150 bytes"},
    };
    for (const Case& c : cases) {
        // Whole, and byte by byte: chunks end anywhere.
        for (const bool bytewise : {false, true}) {
            SCOPED_TRACE(std::string(c.why) + (bytewise ? " (byte by byte)" : ""));
            ListingCollector collector(c.maxBytes);
            bool within = true;
            if (bytewise) {
                // Stops at the first refusal, as a caller would, so that the limit reported is the
                // one that was met first.
                for (qsizetype i = 0; i < c.reply.size() && within; ++i)
                    within = collector.add(c.reply.constData() + i, 1);
            } else {
                within = collector.add(c.reply.constData(), size_t(c.reply.size()));
            }
            // A last line without a line end is still held back at this point. Finish completes
            // it, so it has to come before kept is read.
            collector.finish();
            EXPECT_EQ(within, *c.limit == 0);
            EXPECT_TRUE(collector.limitError().contains(QLatin1String(c.limit))) << collector.limitError().toStdString();
            // Once a limit was passed the reply counts as failed, and what was kept up to then is
            // not compared.
            if (*c.limit == 0) {
                EXPECT_EQ(collector.kept(), c.kept);
                EXPECT_EQ(collector.longLines(), c.longLines);
            }
        }
    }
}

TEST(FtpListingTest, TheCollectorStopsPastTheMostEntries)
{
    ListingCollector collector(-1);
    QByteArray block;
    // Blocks of 1000 entries keep the number of calls low. Each block ends with a full line, so
    // nothing is carried over between calls.
    for (int i = 0; i < 1000; ++i)
        block += "-rw-r--r-- 1 o g 5 Jan 5 2009 f" + QByteArray::number(i) + "\r\n";
    qint64 blocks = 0;
    // The second condition ends the loop if the collector should fail to stop by itself.
    while (collector.add(block.constData(), size_t(block.size())) && blocks < kMaxListingEntries)
        ++blocks;
    // Just blocks that were taken whole are counted, hence the division that rounds down. A block
    // that reaches the most exactly is still taken, and the first entry of the next one ends it.
    EXPECT_EQ(blocks, kMaxListingEntries / 1000) << "the entry past the most ends it";
    EXPECT_TRUE(collector.limitError().contains(QStringLiteral("more than %1 entries").arg(kMaxListingEntries)));
    // This line is no entry and would not be kept anyway, so the refusal comes from the limit met
    // before.
    EXPECT_FALSE(collector.add("x\n", 2)) << "nothing is taken after a limit";
}

TEST(FtpListingTest, AKeptLinkLineReadsAsTheLinkItWas)
{
    // The collector keeps a link's line up to the end of its name; a name that ends in a blank
    // needs what follows it to be read back as the same entry.
    const QByteArray lines[] = {
        "lrwxrwxrwx   1 o g   4 Mar 20 2009 link -> target",
        "lrwxrwxrwx   1 o g   4 Mar 20 2009 ends  -> / docs",
        "lrwxrwxrwx   1 o g   4 Mar 20 2009 two  blanks   -> x",
        "lrwxrwxrw5   1 or group        4 Mar 20  gur  -> / 133245672y docs",
    };
    for (const QByteArray& line : lines) {
        SCOPED_TRACE(line.toStdString());
        ListLineBytes original;
        const ListLineResult result = ParseListLineBytes(line, &original);
        // Refused lines are allowed here, since the collector keeps them too; they must then come
        // back as refused.
        ASSERT_NE(result, ListLineResult::NotAnEntry);
        ListingCollector collector(-1);
        collector.add(line.constData(), size_t(line.size()));
        collector.finish();
        int read = 0;
        ForEachListingLine(collector.kept(), [&](QByteArrayView kept) {
            ListLineBytes back;
            EXPECT_EQ(ParseListLineBytes(kept, &back), result) << kept.toByteArray().toStdString();
            // In "ends  -> / docs" the name is "ends " with its blank. Had that blank been lost in
            // the kept line, the entry would name another file on the server.
            EXPECT_EQ(back.name.toByteArray(), original.name.toByteArray());
            ++read;
        });
        // The checks above run once for each kept line, so without this count a collector that
        // kept nothing would pass.
        EXPECT_EQ(read, 1);
    }
}
