#pragma once
// The compare rule of the FTP compare for a file present on both sides. Versions and size
// texts decide what they can; the content decides the rest. A remote file that is only a
// placeholder (its version "UNKNOWN") is never read: a different size text makes the pair
// different, the same one leaves it not compared (status 4). Time stamps never count.
#include <QtCore/QString>

struct struct_TreeItem;

/// STATUS_FILE_DIFF, STATUS_FILE_UNCOMPARED, or -1 when the checksums of the two files decide
/// (STATUS_FILE_SAME or STATUS_FILE_DIFF; a file that cannot be read leaves the pair at
/// STATUS_FILE_UNCOMPARED).
int MosquelFileStatusByListing(const struct_TreeItem* item);

/// Whether the status of a pair depends on the local (left) file's version: not when the
/// remote side is a placeholder, whose pair its sizes decide. The local version is then read
/// only when shown.
bool MosquelVersionCounts(const struct_TreeItem* item, int side);

/// The image rule of one side's name cell in the FTP form: as the folder compare's, and a pair
/// that is not compared shows ICON_UNKNOWN_FILE on both cells with its name.
QString MosquelItemImageRule(struct_TreeItem* item, int side);
