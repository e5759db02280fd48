#pragma once
// A real comparison of two small folder trees for the report tests: the folder compare model
// reads and compares them (in memory, so that the roots and the report texts are the same on
// every machine), with the whole tree shown. The trees hold every status: identical, different
// and newer files, files and folders on one side only, folders on both sides three levels deep,
// and a name that is not valid UTF-8.
#include "zandrel/report/ReportSource.h"

#include "zandrel/model/tests/ModelTestSupport.h"

namespace reporttest {

class ComparisonFixture : public modeltest::ModelFixture {
protected:
    ComparisonFixture() : ModelFixture(testsupport::FsKind::Memory) {}

    /// Builds both trees and loads them whole; false when the load failed.
    bool LoadEveryStatus();
    /// The rows the list shows after the load, with the roots.
    ReportSource Source() const;
};

/// A record for hand-made rows: a file (status 0 to 3) or a folder (status 0 to 2) at indent,
/// present on the sides its paths name ("" for absent).
struct HandRow {
    int type;
    int status;
    int indent;
    QString name;
    QString leftFolder;
    QString rightFolder;
    QString time[2] = {QStringLiteral("01/02/2026 10:30"), QStringLiteral("03/04/2026 11:45")};
    QString size[2] = {QStringLiteral("1,234"), QStringLiteral("56")};
};

/// Owns hand-made records and hands them out as report rows.
class HandRows {
public:
    HandRows() = default;
    HandRows(const HandRows&) = delete;
    HandRows& operator=(const HandRows&) = delete;
    ~HandRows();
    HandRows& add(const HandRow& row);
    ReportSource Source() const;

private:
    std::vector<struct_TreeItem*> m_items;
};

} // namespace reporttest
