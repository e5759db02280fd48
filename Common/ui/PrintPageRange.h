#pragma once
// The page loop of a print job, shared by every printer of the suite: the pages of the range the
// print dialog chose (every page when it chose none, clipped to the document's pages), one after
// the other on the printer's pages.
#include <QtPrintSupport/QPrinter>

#include <algorithm>

/// Prints pages through printPage(page) (1-based), which returns false to stop; a new printer
/// page goes before every page after the first. Returns how many pages were printed.
template <typename PrintPage>
int PrintPageRange(QPrinter& printer, int pageCount, PrintPage&& printPage)
{
    int first = 1;
    int last = pageCount;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = printer.fromPage();
        last = std::min(last, printer.toPage() > 0 ? printer.toPage() : last);
    }
    int printed = 0;
    for (int page = first; page <= last; ++page) {
        if (printed > 0 && !printer.newPage())
            break;
        if (!printPage(page))
            break;
        ++printed;
    }
    return printed;
}
