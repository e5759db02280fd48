#pragma once
// The one reader of integer settings: the programs' profile (GetProfileInt) and the folder
// compare model's settings both read through it. The programs write integer settings as DWORD
// values, so a DWORD reads back as the signed 32-bit number that was written: -11 is stored as
// 0xFFFFFFF5 and reads as -11. Other stored forms are accepted only where they hold an int
// exactly; nothing is cut down to fit.
#include "platform/Registry.h"

#include <QtCore/QString>

/// The integer value name of keyPath below root:
/// - a DWORD: its 32 bits as a signed number;
/// - a QWORD: its 64 bits as a signed number, when that lies within int's range;
/// - a string or expandable string: the decimal integer it holds (blanks around it allowed, a
///   sign allowed), when that lies within int's range.
/// defaultValue when the key or value is missing, of another type, or holds no such number.
int RegReadInt(plat::RegRoot root, const QString& keyPath, const QString& name, int defaultValue);
