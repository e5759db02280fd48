#pragma once
// Starting the suite's sibling programs and outside tools from the folder view. Every start is a
// program path and an argument list (never a joined command line, never a shell): each file is
// one argument, and the sibling programs get their files after "--", so no file name is ever
// taken for a switch. The decisions (which program a file pair goes to, which messages show on
// the way) are pure functions here; the view shows the messages and runs the starts.
#include "Common/text/TextEncoding.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

/// One program start: the program's path (or a bare name looked up in PATH) and its arguments.
struct ProgramStart {
    QString program;
    QStringList arguments;
    bool IsEmpty() const { return program.isEmpty(); }
    bool operator==(const ProgramStart&) const = default;
};

/// A file as the text probe (GetTextEncoding) saw it.
struct ProbedFile {
    QString path;
    int result = 0;
    TextEncoding encoding = TE_UNDETERMINED;
};

enum class PairRoute {
    OpenFailed,   // message: the error box text; nothing starts
    TextCompare,  // message: the encoding warning, empty when the encodings agree
    AskBinary,    // message: the question; Yes goes to the text compare, No to the non-text road
    NonText,      // the document viewer, the hex program or the checksum verdict
};

struct PairDecision {
    PairRoute route = PairRoute::NonText;
    QString message;
};

/// What happens to a file pair (left, right) opened from the list.
PairDecision DecideFilePair(const ProbedFile& left, const ProbedFile& right);
/// The name of an encoding in the warning: "ASCII", "Unicode", "Unicode Big Endian", "UTF8",
/// else "Unknown".
QString EncodingName(int encoding);

enum class NonTextRoute { Viewer, Hex, Checksum };
/// The non-text road: the chosen viewer (0 the document viewer, 1 the hex program) when it is
/// registered, else the checksum verdict.
NonTextRoute ChooseNonTextRoute(int viewNonTextWith, const QString& tolveryPath, const QString& brisnalPath);
/// The error box of the checksum verdict: the refusal followed by the checksums' comparison.
QString ChecksumVerdictText(bool leftOk, quint32 leftCrc, bool rightOk, quint32 rightCrc);

// ---- The starts ---------------------------------------------------------------------------
/// The text compare program (or another sibling with the same arguments) on the non-empty ones
/// of left and right, in that order.
ProgramStart SiblingPairStart(const QString& program, const QString& left, const QString& right);
/// The "View with" start of the document viewer: the pair in order, tiled vertically.
ProgramStart ViewerViewWithStart(const QString& tolveryPath, const QString& left, const QString& right);
/// A non-text pair in the document viewer: right file first, tiled vertically.
ProgramStart ViewerPairStart(const QString& tolveryPath, const QString& left, const QString& right);
/// A non-text pair in the hex program: right file first.
ProgramStart HexPairStart(const QString& brisnalPath, const QString& left, const QString& right);
/// The search program on a folder or file.
ProgramStart SearchStart(const QString& pelluskPath, const QString& path);
/// A new folder compare window on two folders.
ProgramStart NewFolderCompareStart(const QString& modulePath, const QString& first, const QString& second);
/// The desktop's opener (xdg-open) on a file (its associated program) or a folder (the file
/// manager).
ProgramStart DesktopOpenStart(const QString& path);

/// Starts the program and does not wait for it. False with errorText (the system's reason) when
/// it could not be started.
bool StartProgram(const ProgramStart& start, QString* errorText = nullptr);
/// The start as one line for the log (arguments quoted); never used to start anything.
QString StartLogText(const ProgramStart& start);

// ---- Executables --------------------------------------------------------------------------
/// True when handing the file to the desktop's opener may run code: an executable bit, an ELF
/// or PE header, "#!" at the start, or the extension .desktop, .exe, .msi, .scr, .com, .bat or
/// .cmd (any case). Folders are never executables here.
bool IsExecutableToOpen(const QString& path);
/// The question asked before such a file is opened.
QString LaunchQuestionText(const QString& path);
