#pragma once
// Variants of the encoding probe and of the text-file opener (TextEncoding.h, TextFile.h) that
// report more to the caller.
#include "Common/text/TextEncoding.h"
#include "Common/text/TextFile.h"

#include <QtCore/QString>

/// The result of DetectTextEncoding for the path (a TextProbeResult); the encoding and the
/// mark it finds are not reported.
int ProbeTextFile(const QString& path);
/// -4 for an empty path; -2 when the path is not a file (a folder or nothing); 1 when the
/// probe established no text encoding and found binary content; else 0.
int IsBinaryFileEx(const QString& path);
/// OpenTextFile with the encoding and the mark flag passed back: in read mode they receive
/// what the probe found; in write and append mode they are what OpenTextFile is given.
TextFilePtr OpenTextFileEx(const QString& path, const QString& mode, TextEncoding& encoding, bool& hasBom);
TextFilePtr OpenTextFileEx(const QString& path, const QString& mode, TextEncoding& encoding);
