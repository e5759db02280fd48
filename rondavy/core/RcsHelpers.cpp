/*
 * Makes the date texts, suffixed paths and trimmed strings used by the resource compare. Both date
 * functions take their time from NowOr, which falls back on the one fixed time held in FixedTime,
 * so a single SetDateTimeForTests call changes both until it is given an invalid time.
 */
#include "rondavy/core/RcsHelpers.h"

#include "Common/log/ProgramLog.h"

#include <QtCore/QLocale>

static QDateTime& FixedTime()
{
    static QDateTime fixed;
    return fixed;
}

void SetDateTimeForTests(const QDateTime& fixed)
{
    FixedTime() = fixed;
}

// A valid argument wins over the fixed time, and that over the clock.
static QDateTime NowOr(const QDateTime& now)
{
    if (now.isValid())
        return now;
    return FixedTime().isValid() ? FixedTime() : QDateTime::currentDateTime();
}

QString GetDateTimeText(const QDateTime& when)
{
    const QDateTime now = NowOr(when);
    // The first ten characters of the C library's asctime text: "Www Mmm dd".
    const QLocale c = QLocale::c();
    const QString head = c.toString(now.date(), QStringLiteral("ddd MMM ")) + QString::asprintf("%2d", now.date().day());
    int hour = now.time().hour();
    // Taken before hour is changed below: 0 gives 12 AM, 12 stays 12 PM, 15 gives 3 PM.
    const bool pm = hour >= 12;
    if (hour > 12)
        hour -= 12;
    else if (hour == 0)
        hour = 12;
    return QString::asprintf("%s, %.4d %.2d:%.2d:%.2d %s", qPrintable(head), now.date().year(), hour,
                             now.time().minute(), now.time().second(), pm ? "PM" : "AM");
}

QString GetDateTimeStamp(const QDateTime& when)
{
    const QDateTime now = NowOr(when);
    return QString::asprintf("%02d%02d_%02d%02d%02d", now.date().month(), now.date().day(), now.time().hour(),
                             now.time().minute(), now.time().second());
}

QString InsertBeforeExtension(const QString& path, const QString& suffix)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    // A dot in a folder name does not count: "/a.b/file" with "_1" gives "/a.b/file_1", while
    // "/a/out.rc" gives "/a/out_1.rc". Without a slash, slash + 1 is 0, which still catches a
    // leading dot.
    if (dot < 0 || dot < slash || dot == slash + 1)
        return path + suffix;   // no extension in the file name (or a dot-file's leading dot)
    return path.left(dot) + suffix + path.mid(dot);
}

void WriteLogLineStamped(const QString& text)
{
    WriteLogLine(text, true);
}

void TrimLeadingSpace(QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    text.remove(0, i);
}

void TrimTrailingSpace(QString& text)
{
    qsizetype n = text.size();
    while (n > 0 && text[n - 1].isSpace())
        --n;
    text.truncate(n);
}

void TrimSpace(QString& text)
{
    TrimTrailingSpace(text);
    TrimLeadingSpace(text);
}
