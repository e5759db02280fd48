#pragma once
// What the source files of the folder compare model share: the numbered texts its progress
// window shows (with the wording used when the string table lacks them), the limits above which
// a read shows that window and the name of the parent-folder record.
// Private to the model's sources; CFolderCompareModel's header is FolderCompareModel.h.
#include "zandrel/model/ZandrelStrings.h"

#include "Common/text/FileTextFormat.h"
#include "Common/text/StringTable.h"

#include <QtCore/QString>

namespace foldercompare {

inline QString textProcessing() { return LoadResString(9031, QStringLiteral("Processing")); }
inline QString textSkipped() { return LoadResString(9032, QStringLiteral("skipped")); }
inline QString textAssigningDiff() { return LoadResString(9033, QStringLiteral("Assigning Diff status for\n%s")); }
inline QString textReading() { return LoadResString(9034, QStringLiteral("Reading %s...")); }
inline QString textSettingStatus() { return LoadResString(9035, QStringLiteral("Setting Diff status and indent values...")); }
inline QString textAssigningIndent() { return LoadResString(9048, QStringLiteral("Assigning indent for\n%s")); }
inline QString textReadingFolders() { return LoadResString(IDS_READING_FOLDERS, QStringLiteral("Reading folder(s)...")); }
inline QString textSettingGuiAttributes() { return LoadResString(IDS_SETTING_GUI_ATTRIBUTES, QStringLiteral("Setting GUI attributes...")); }

/// A progress window is shown for reads of more entries than this, or of a first root whose
/// files hold more bytes than kProgressSizeThreshold.
inline constexpr qint64 kProgressEntryThreshold = 100;
inline constexpr qint64 kProgressSizeThreshold = 30000000;

/// The name of the record that stands for the roots' parent folders.
inline const QString kDotDot = QStringLiteral("..");

} // namespace foldercompare
