#pragma once
// The PDF engine's links to Ghostscript and to the suite's PostScript printer, as free
// functions that log under their own names (the program log) and return int codes.
//
// Ghostscript is the system's console program "gs", found on the program search path. It is
// always started with an argument list (never through a shell) and always with "-dSAFER", so
// the PostScript it reads cannot reach files outside its input and output. Its arguments come
// from a template: the built-in one, or the text of a file "_gsrc" beside the program when that
// file belongs to root or to this user and no one else may write it. The template is split into
// arguments first; the placeholders "%PSFILENAME%" and "%PDFFILENAME%" are then filled inside the
// arguments that hold them, so a path is always one whole argument whatever its characters.
// Ghostscript writes into an exclusive work file of the private temporary folder, which is
// copied to the requested path only when Ghostscript ended with exit code 0 and wrote a PDF.
//
// The suite's PostScript printer is Qt's PDF writer turned into PostScript by Ghostscript: it
// always exists, and the system's default printer is never changed.
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

/// The built-in argument template (arguments separated by blanks; "#" stands for "=").
extern const QString kDefaultGsArgumentTemplate;
/// Placeholders of the template.
inline constexpr char16_t kGsPsFilePlaceholder[] = u"%PSFILENAME%";
inline constexpr char16_t kGsPdfFilePlaceholder[] = u"%PDFFILENAME%";
/// File name of a user's own template, in the folder of the Ghostscript program.
inline constexpr char16_t kGsTemplateFileName[] = u"_gsrc";

/// The full path of the Ghostscript console program, or "" when it is not installed.
QString psu_FindGhostscript();

/// The argument list for a PostScript-to-PDF run: templateText split into arguments, the
/// placeholders filled with psPath and pdfPath (each inside its own argument). A template that
/// cannot be split, lacks a placeholder or turns the sandbox off ("-dNOSAFER", "-dDELAYSAFER",
/// "-dSAFER=false" in any spelling) is replaced by the default, with a log line naming
/// templateSource. The step ".setpdfwrite" (with its "-c"), which current versions refuse, is
/// left out, and "-dSAFER" always comes first.
QStringList GsArgumentsForPdf(const QString& templateText, const QString& templateSource, const QString& psPath,
                              const QString& pdfPath);
/// The template of a PostScript-to-PDF run with the program gsPath: the text of "_gsrc" in its
/// folder when that file may be trusted (a regular file owned by root or this user, writable by
/// no one else) and can be read, else the default. source receives the path of "_gsrc".
QString GsArgumentTemplateFor(const QString& gsPath, QString* source = nullptr);

/// The setting (section "Settings" of the program's key) that bounds every Ghostscript run, in
/// seconds: a PostScript program that never ends is stopped then (code 12).
inline constexpr char16_t kGsTimeLimitSetting[] = u"GhostscriptTimeLimit";
inline constexpr int kGsDefaultTimeLimitSeconds = 120;

/// Converts the PostScript file psPath into the PDF pdfPath with the program gsPath.
/// 1 written; 10 gsPath empty; -1 psPath empty, missing, or pdfPath empty; 11 Ghostscript could
/// not be started; 12 still running after the time limit (it is stopped); 13 the PDF could not
/// be copied to pdfPath; 14 Ghostscript failed (exit code not 0 or no PDF): a copy of the
/// PostScript is then left beside pdfPath with the extension "ps" under a name that was free.
/// Each failure shows its message (AppMessageBox) and logs it.
int xup_PS2PDF(const QString& gsPath, const QString& psPath, const QString& pdfPath);

/// Runs Ghostscript (gsPath) with the output device on the file input and writes the result to
/// output. 1 written; 10 gsPath empty; -1 input empty or missing, or output empty; 11 not
/// started; 12 time limit; 13 the result could not be copied to output; 14 Ghostscript failed
/// (exit code not 0 or nothing written); 15 stopped because pump (when given; called about ten
/// times a second while Ghostscript runs) returned false; 16 (only when pages is given) the
/// input showed no page, so nothing is written (the device alone would write a blank page).
/// pages (when given) receives the pages made, -1 when Ghostscript did not say. Shows no
/// message: errorText (when given) receives the reason, which is also logged.
int GsConvertFile(const QString& gsPath, const QString& device, const QString& input, const QString& output,
                  QString* errorText = nullptr, const std::function<bool()>& pump = {}, int* pages = nullptr);
/// The PDF pdfPath as PostScript (level 2) in psPath: GsConvertFile with the device "ps2write".
int xup_PDF2PS(const QString& gsPath, const QString& pdfPath, const QString& psPath, QString* errorText = nullptr);

/// Runs Ghostscript (gsPath) with the arguments as they stand (the caller puts "-dSAFER" first).
/// 1 ended with exit code 0; 10 gsPath empty; 11 not started; 12 time limit (it is stopped);
/// 14 exit code not 0; 15 stopped because pump (when given, as GsConvertFile's) returned false.
/// output (when given) receives what it wrote, or why it did not start. limitMs: the time
/// limit of this run (0: GhostscriptTimeLimitMs).
int GsRunArguments(const QString& gsPath, const QStringList& arguments, QString* output = nullptr,
                   const std::function<bool()>& pump = {}, int limitMs = 0);

/// The time limit of one Ghostscript run, in milliseconds: the setting kGsTimeLimitSetting
/// (kGsDefaultTimeLimitSeconds when missing).
int GhostscriptTimeLimitMs();

/// The pages of the PDF pdfPath as Ghostscript counts them; -1 when it cannot tell (not
/// installed, not a PDF it can read).
int GsPdfPageCount(const QString& gsPath, const QString& pdfPath);

/// The version Ghostscript reports ("gs --version"), "" when it cannot be run.
QString GhostscriptVersion(const QString& gsPath);

/// Kind 1 "switches" to the PostScript printer, which is always the one the suite prints
/// through: 2 (already the default). Kind 2 has nothing to put back: 0. Any other kind shows
/// string 7017 and gives 0. The system's default printer is never changed.
int psu_SetDefaultPSPrinter(int kind);
/// True: the suite's PostScript printer is always there.
bool psu_IsPSPrinterInstalled();

/// For tests: the time limit of one Ghostscript run in milliseconds (<= 0: the setting's again).
/// Returns the previous value.
int SetGhostscriptTimeLimitForTests(int milliseconds);
