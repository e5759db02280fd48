#pragma once
// The program's profile: values in sections below HKCU "Software\<organisation>\<application>"
// (AppProfileKeyPath). Integers are written as DWORD values and read by RegReadInt
// (Common/registry/RegistryInt.h); a missing value, or one that holds no int, reads as the
// default.
#include <QtCore/QString>

/// The integer value entry of section (RegReadInt); defaultValue when it is missing or holds no
/// int.
int GetProfileInt(const QString& section, const QString& entry, int defaultValue);
/// Writes entry as a DWORD. False when the registry refused the write.
bool WriteProfileInt(const QString& section, const QString& entry, int value);
/// The text value entry of section; defaultValue when it is missing or holds no text.
QString GetProfileString(const QString& section, const QString& entry, const QString& defaultValue = QString());
/// Writes entry as a string value. False when the registry refused the write.
bool WriteProfileString(const QString& section, const QString& entry, const QString& value);
/// The registry path of a section (profile key + "\" + section).
QString ProfileSectionPath(const QString& section);
