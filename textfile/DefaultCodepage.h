#pragma once
// The process-wide code page of 8-bit text, and the quick guess of a file's encoding from its
// first bytes that is made before two files are opened.
#include <QtCore/QByteArray>
#include <QtCore/QString>

/// Sets and returns the default code page. Mode 1: the ANSI code page of the user's locale;
/// mode 2: codePage (0 standing for the system ANSI code page); any other mode: the system
/// ANSI code page. Both come from the locale here (see platform/CodePage.h).
int SetDefaultCodepage(int mode, int codePage = 0);
/// The default code page; 0 until SetDefaultCodepage has run.
int GetDefaultCodepage();

/// Guesses from the first bytes of a file: a byte-order mark gives encoding 3 (EF BB BF),
/// 1 (FF FE) or 2 (FE FF); anything else, and a file that cannot be read, is 8-bit text (0).
/// The code page is the default one unless guessFromContent is on and the file declares a
/// code page of its own (".rc" pragma, ".htm"/".html" meta charset, ".xml"/".xsl" encoding).
void GuessFileEncoding(const QString& path, int& encoding, int& codePage, bool guessFromContent);

/// The code page an 8-bit file declares in its first bytes (by the file's extension, see
/// GuessFileEncoding); 0 when it declares none that can be used.
int GuessCodepageFromContent(const QString& path, const QByteArray& head);
