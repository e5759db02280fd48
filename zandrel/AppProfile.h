#pragma once
// The program's profile: values in sections below HKCU "Software\<organisation>\<application>"
// (AppProfileKeyPath), read and written the way the framework's profile calls do. Integers are
// DWORD values; a missing value, or one that holds no number, reads as the default.
#include <QtCore/QString>

/// The integer value entry of section; defaultValue when it is missing or not a number.
int GetProfileInt(const QString& section, const QString& entry, int defaultValue);
/// Writes entry as a DWORD. False when the registry refused the write.
bool WriteProfileInt(const QString& section, const QString& entry, int value);
/// The text value entry of section; defaultValue when it is missing or holds no text.
QString GetProfileString(const QString& section, const QString& entry, const QString& defaultValue = QString());
/// Writes entry as a string value. False when the registry refused the write.
bool WriteProfileString(const QString& section, const QString& entry, const QString& value);
/// The registry path of a section (profile key + "\" + section).
QString ProfileSectionPath(const QString& section);
