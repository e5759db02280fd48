#pragma once
// The search program's settings in its profile (HKCU "Software\Varrick\Pellusk"): the options
// of the search dialog, its five input histories, the exclusion history, the move of the settings
// of the program's older key, and the remembered answer that each start forgets.
#include "pellusk/core/walk/FileCriteria.h"

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace pellusk {

inline const QString kOptionsSection = QStringLiteral("SearchStringOperation");
inline const QString kDefaultSkipExtensions = QStringLiteral(
    "dll,exe,ocx,ppam,lib,obj,pdb,pch,ipch,res,aps,ncb,user,dep,obj,exp,ilk,idb,cod,trg,tlb,dbg,inx,map,sdf,suo,snk,"
    "msi,msm,wixobj,wixmst,wixpdb,pdf");

/// The input histories below "SearchStringOperation".
enum class History { Folder, Search, Replace, FileSpec, FolderException };
/// "MRU_folder", "MRU_search", "MRU_replace", "MRU_filespec", "MRU_folderException".
QString HistoryName(History history);
/// The entries, newest first, empty ones left out.
QStringList LoadHistory(History history);
/// Stores entry as the newest (an equal entry, case ignored, moves there); at most 20 are kept.
void SaveHistory(History history, const QString& entry);

/// The stored options of the search dialog.
struct SearchOptions {
    QString strRecursionLevel = QStringLiteral("all");
    bool bRecursive = true;
    bool bMatchWholeWords = false;
    bool bMatchCase = false;
    bool bRegularExpression = false;
    bool bBackupBeforeReplace = true;
    bool bSkipBinaryFiles = true;
    bool bIncludeDirnames = true;
    QString strSkipFileExtensions = kDefaultSkipExtensions;
    bool bExclImmedOnly = false;
    bool bEnablePerforceMenu = true;

    /// Reads every value with its default and writes each back at once, so that all exist after
    /// the first start. A stored level "*" reads as "all"; "EnablePerforceMenu" is forced to 0
    /// when HKLM "Software\Perforce" does not exist.
    static SearchOptions LoadAndWriteBack();
    /// Writes the options Find saves (all but "EnablePerforceMenu").
    void Save() const;
};

/// nRecursionLevel of a level text: 999 for "all" (and for anything that is no number 1 to 7).
int RecursionLevelNumber(const QString& level);

/// The newest entry of the exclusion history ("" when there is none).
QString GetLatestExclusionEntry();
/// An exclusion entry's folder names: split at ";", trimmed, empty ones dropped.
QStringList SplitExclusionEntry(const QString& entry);

/// Moves HKCU "SOFTWARE\Varrick\Search" to "SOFTWARE\Varrick\Pellusk" when the older key exists.
/// True when it was moved.
bool MigrateLegacySettings();
/// Deletes the remembered answer of the backup-folder question ("Ask_keep_backupdir").
void ForgetBackupFolderAnswer();
/// "Settings"/"LogEnabled" is not 0.
bool LoggingEnabled();

/// The file criteria as the File Criteria dialog keeps them (the typed sizes and their units
/// beside the byte counts the search uses).
struct CriteriaChoice {
    int nDateMode = 0;        ///< 0 any, 1 today, 2 range, 3 start date, 4 end date
    QDate stFrom;
    QDate stTo;
    int nSizeMode = 0;        ///< 0 any size, 1 range
    qint64 nMinSize = 0;      ///< as typed
    qint64 nMaxSize = -1;     ///< as typed; negative: no maximum
    int nMinSizeUnit = 1;     ///< 0 Byte, 1 KB, 2 MB, 3 GB
    int nMaxSizeUnit = 1;
    int nAttributeMode = 0;   ///< 0 any, 1 read-only only, 2 not read-only only

    /// The search's criteria: dates as local file times (from 00:00:00.000, to 23:59:59.999),
    /// sizes scaled by their units (a value of 0 or less stays as typed; a negative maximum is -1).
    FileCriteria ToFileCriteria() const;
};

/// The text of the summary static: "(Date: %s, Size: %s)" or "(Date: %s, Size: %s, Attrib: %s)".
QString FormatCriteriaSummary(const CriteriaChoice& criteria);

/// What OK of the File Criteria dialog meets before it stores anything.
enum class CriteriaCheck {
    Ok,
    MaxSizeZero,     ///< "Maximum filesize cannot be 0..."; the dialog stays open
    RangeIsAnySize,  ///< the question whether to specify the range; No sets "Any size"
    DatesReversed,   ///< "'From' date is later than 'To' date..."; the dialog stays open
};
CriteriaCheck CheckCriteria(const CriteriaChoice& criteria);
inline const QString kMaxSizeZeroText = QStringLiteral("Maximum filesize cannot be 0.\n\nPlease try again.");
inline const QString kRangeIsAnySizeText = QStringLiteral(
    "Although you chose \"Specify Size Range\",\nthe current range, i.e. 0 min and no max, is same as \"Any size\" "
    "choice.\n\nDo you want to specify its range?\n\nIf you answer No, 'File size' selection will be set back to "
    "\"Any size\".");
inline const QString kDatesReversedText = QStringLiteral("'From' date is later than 'To' date.\n\nPlease try again.");

} // namespace pellusk
