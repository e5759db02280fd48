#pragma once
// The document viewer's command line. Each argument is compared whole and without regard to
// case, with "-" or "/" before the switch name:
//   PDF       batch run, output PDF
//   PS        batch run, output PostScript only (whatever the order of PDF and PS)
//   KEEPPS    keep the intermediate PostScript of a PDF run
//   OUT:path  the output file: the text after the first ":" (also a batch switch)
//   TILE_VERT tile the document windows vertically once shown (not a batch switch)
//   Reg/Unreg the program ends at once
// Any other argument is document 1 when there is none yet, else document 2 (a later one
// replaces the earlier document 2); after "--" every argument is a document.
#include <QtCore/QString>
#include <QtCore/QStringList>

struct TolveryCommandLine {
    bool batch = false;
    bool pdf = true;
    bool keepPs = false;
    bool tileVertically = false;
    bool registration = false; ///< "-Reg" or "-Unreg": end at once
    QString out;
    QString document1;
    QString document2;
    /// Every argument followed by one blank, for the question about a missing document.
    QString commandLineCopy;
};

/// Reads args (without the program name).
TolveryCommandLine ParseTolveryCommandLine(const QStringList& args);

/// A path of the command line made absolute against the current folder ("" stays "").
QString AbsoluteArgumentPath(const QString& path);
