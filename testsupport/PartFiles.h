#pragma once
// Part files as a writer that was killed leaves them (platform/PartFile.h), for the tests of the
// clean-up: made and marked by the suite, half written, held by no one.
#include <QtCore/QString>

namespace testsupport {

/// Plants a stale part file in folder (without removing the stale ones there first, as a writer
/// started at once would), and with link the link it guarded too (its path given back there).
/// Returns the part file's path.
QString PlantStalePartFile(const QString& folder, QString* link = nullptr);

} // namespace testsupport
