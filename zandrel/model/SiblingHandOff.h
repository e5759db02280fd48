#pragma once
// Handing one or two files to the sibling program that shows them: the text compare program for
// text files, the document viewer (tiled vertically) for others. The command line's files and a
// file opened through the document both go this way.
#include <QtCore/QString>
#include <QtCore/QStringList>

/// Starts the program for files (one or two) and does not wait for it. A program path that is
/// empty or does not exist is reported in an error box and nothing is started; a program that
/// cannot be started is logged and reported in an error box. True when the program started.
bool HandFilesToSibling(const QStringList& files, bool binary, const QString& tabrithPath, const QString& tolveryPath);
