#pragma once
// The FTP options of the compare program kept in section "Settings" of its profile:
//  - "CacheDownloadSizeKB" (default 10): files listed below this many KB are downloaded into
//    the cache at once;
//  - "WebTextExtsAdditional" (default empty): web text-file extensions added to the built-in
//    list, ";" before each one and after the last (";xml;txt;"; an empty list is ";"); web
//    text files are downloaded whatever their size;
//  - "DeleteRowOfGoodXfer" (default 1): a completed transfer row leaves the queue.
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace ftpoptions {

/// The built-in web text-file extensions, in the stored form.
extern const QString kWebTextExtensions;

int CacheDownloadSizeKB();
/// False when the registry refused the write.
bool WriteCacheDownloadSizeKB(int kilobytes);

QString WebTextExtsAdditional();
bool WriteWebTextExtsAdditional(const QString& list);

bool DeleteRowOfGoodXfer();
bool WriteDeleteRowOfGoodXfer(bool clean);

/// The extensions of a stored list, in order, empty parts left out.
QStringList SplitExtensions(const QString& list);
/// The stored form of extensions: ";" + each + ";" (";" for none).
QString JoinExtensions(const QStringList& extensions);
/// The built-in list as a reader sees it: "asp, vbs, css, ..., phtml".
QString DefaultExtensionsText();

} // namespace ftpoptions
