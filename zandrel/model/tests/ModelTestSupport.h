#pragma once
// A host for the folder compare model without widgets: the list is a vector of record
// pointers, the progress window a recorder that can press Cancel. Plus a file source that fails
// or counts on request, and an outline of the tree for table comparisons.
#include "zandrel/model/DisplayFilter.h"
#include "zandrel/model/FileChecksum.h"
#include "zandrel/model/FolderCompareHost.h"
#include "zandrel/model/FolderCompareModel.h"
#include "zandrel/model/TreeItem.h"

#include "Common/files/LocalFileSystem.h"
#include "Common/log/ProgramLog.h"

#include "testsupport/TempDir.h"
#include "testsupport/TempRegistry.h"
#include "testsupport/TreeBuilder.h"
#include "testsupport/files/ForwardingFileSystem.h"
#include "testsupport/files/TestSide.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <functional>
#include <atomic>
#include <mutex>
#include <gtest/gtest.h>

namespace modeltest {

// The program log goes to a file of the test's own while it lives.
class ProgramLogToFile {
public:
    explicit ProgramLogToFile(const QString& file)
        : m_file(file), m_savedFile(g_szLogFile), m_savedEnabled(g_bLogEnabled)
    {
        g_szLogFile = file;
        g_bLogEnabled = true;
    }
    ~ProgramLogToFile()
    {
        g_szLogFile = m_savedFile;
        g_bLogEnabled = m_savedEnabled;
    }
    QString Text() const { return QString::fromLocal8Bit(testsupport::readFile(m_file)); }

private:
    QString m_file;
    QString m_savedFile;
    bool m_savedEnabled;
};

class FakeProgress : public LoadProgressWindow {
public:
    struct Log {
        bool begun = false;
        qint64 upper = 0;
        int steps = 0;
        QStringList texts;
        bool cancelEnabled = true;
        bool hidden = false;
        qint64 pos = 0;   ///< where the bar stands: set, then one further at each step
    };
    FakeProgress(Log& log, bool enableCancel, std::function<bool(const Log&)> pressCancel)
        : m_log(log), m_pressCancel(std::move(pressCancel))
    {
        m_log.cancelEnabled = enableCancel;
    }
    void Begin(qint64 upper, const QString& text) override
    {
        m_log.begun = true;
        m_log.upper = upper;
        m_log.pos = 0;
        m_log.texts << text;
    }
    void EnableCancel(bool enable) override { m_log.cancelEnabled = enable; }
    void Hide() override { m_log.hidden = true; }
    void SetRange(qint64, qint64, quint32) override {}
    qint64 SetPos(qint64 pos) override { return std::exchange(m_log.pos, pos); }
    bool SetText(const QString& text) override
    {
        m_log.texts << text;
        return true;
    }
    bool StepIt(const QString&, qint64) override
    {
        ++m_log.steps;
        ++m_log.pos;
        const bool press = m_pressCancel && m_pressCancel(m_log);
        if (press && m_log.cancelEnabled)
            m_cancelled = true;
        return m_cancelled;
    }
    void PumpMessages(bool) override {}
    bool IsCancelled() const override { return m_cancelled; }

private:
    Log& m_log;
    std::function<bool(const Log&)> m_pressCancel;
    bool m_cancelled = false;
};

class FakeHost : public CFolderCompareHost {
public:
    /// The roots, as a document keeps them; the fixture hands them to the model.
    RootFolders folders;
    std::vector<struct_TreeItem*> rows;
    int selected = -1;
    int fills = 0;
    int timerStops = 0, timerRestarts = 0;
    QString panes[3];
    bool rowMismatch = false;   ///< a row deletion named a row that did not show the record
    bool columns = false;     ///< the list has its columns
    int preparedToShow = 0;   ///< PrepareToShowRows calls
    FakeProgress::Log progress;
    bool withProgress = false;
    std::function<bool(const FakeProgress::Log&)> pressCancel;

    void StopTimers() override { ++timerStops; }
    void RestartTimers() override { ++timerRestarts; }
    void SetStatusPaneText(int pane, const QString& text) override { panes[pane] = text; }
    std::unique_ptr<LoadProgressWindow> CreateLoadProgress(bool enableCancel) override
    {
        if (!withProgress)
            return nullptr;
        progress = FakeProgress::Log();
        return std::make_unique<FakeProgress>(progress, enableCancel, pressCancel);
    }
    void ClearListAndColumns() override
    {
        rows.clear();
        selected = -1;
        columns = false;
    }
    void PrepareToShowRows() override
    {
        columns = true;
        ++preparedToShow;
    }
    void FillListFromTree(struct_TreeItem* first, bool createColumns) override
    {
        columns = columns || createColumns;
        rows.clear();
        CollectTreeRows(first, rows);
        ++fills;
    }
    void DeleteListRow(int row, const struct_TreeItem* item) override
    {
        if (row < 0 || row >= static_cast<int>(rows.size()) || rows[row] != item) {
            rowMismatch = true;
            return;
        }
        rows.erase(rows.begin() + row);
    }
    bool ListHasRows() const override { return !rows.empty(); }
    int GetFirstSelectedRow() const override { return selected; }
    void SelectOnlyRow(int row) override { selected = row < 0 ? -1 : qMin(row, static_cast<int>(rows.size()) - 1); }

    // Expanding as the view does: the folder opens and its children's rows follow its row.
    CFolderCompareModel* model = nullptr;
    int expansions = 0;
    bool timersRunningAtInsert = false;   ///< rows were inserted while the auto refresh could run
    FakeProgress::Log progressAtInsert;
    int ExpandFolderItem(struct_TreeItem* item, int& row, bool recursive) override
    {
        const bool closedSide =
            (item->bHasChildren[0] && !item->bExpanded[0]) || (item->bHasChildren[1] && !item->bExpanded[1]);
        if (!closedSide)
            return row;
        ++expansions;
        timersRunningAtInsert = timersRunningAtInsert || timerRestarts >= timerStops;
        progressAtInsert = progress;
        if (row < 0 || row >= static_cast<int>(rows.size()) || rows[row] != item) {
            rowMismatch = true;
            return row;
        }
        if (model)
            model->MarkFolderItemOpen(item, recursive);
        std::vector<struct_TreeItem*> children;
        CollectTreeRows(item->pFirstChild, children);
        rows.insert(rows.begin() + row + 1, children.begin(), children.end());
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i]->nItem = static_cast<int>(i);
        row += static_cast<int>(children.size());
        return row;
    }
};

/// Reads through the real file system, counting opens and content reads, with failures on
/// request. The model reads through it from several threads at once.
class TestFileSource : public testsupport::ForwardingFileSystem {
public:
    explicit TestFileSource(FileSystem& inner = LocalFileSystem::Instance()) : ForwardingFileSystem(inner) {}
    /// Files (by name) whose read fails after this many bytes (0: the open fails).
    QHash<QString, qint64> failAfter;
    int opens = 0;
    int reads = 0;          ///< reads of file content
    int versionReads = 0;   ///< for sources that give versions of their own
    std::atomic<int> listings{0};   ///< folders listed
    /// Folders (full paths) whose listing fails with EACCES, as one without read permission does.
    QSet<QString> unreadableFolders;

    std::unique_ptr<OpenedFile> OpenForRead(const QString& path, int& error) override;
    /// Counted and failed as OpenForRead, opened as the inner file system opens listed files.
    std::unique_ptr<OpenedFile> OpenListedFile(const QString& path, bool listedRegular, int& error) override;
    int ListFolder(const QString& folder, bool followLink, std::vector<FolderEntry>& entries,
                   bool* sawDotDot) override;
    bool FolderHasItems(const QString& folder, int& error) override;
    /// Counts one read of content.
    void CountRead();

private:
    std::unique_ptr<OpenedFile> open(const QString& path, int& error,
                                     const std::function<std::unique_ptr<OpenedFile>(int&)>& opener);
    std::mutex m_countMutex;
};

/// One line per record in tree order: indent (two blanks each), name, "/" for a folder,
/// then " s<status>".
/// Has the model read both sides through fs (null: the local disk).
inline void UseFileSystem(CFolderCompareModel& model, FileSystem* fs)
{
    model.SetFileSystem(0, fs);
    model.SetFileSystem(1, fs);
}

QStringList Outline(const struct_TreeItem* root);
/// The record below root with that name (depth first), null when none.
struct_TreeItem* FindByName(struct_TreeItem* root, const QString& name);
/// True when every row shows a record that is in the tree, and the rows are the tree's rows.
bool RowsMatchTree(const std::vector<struct_TreeItem*>& rows, struct_TreeItem* root);

/// A model over two folders "L" and "R", in a temporary folder on the disk or in memory, with a
/// fresh registry.
class ModelFixture : public ::testing::Test {
protected:
    explicit ModelFixture(testsupport::FsKind kind = testsupport::FsKind::Disk);
    ~ModelFixture() override;

    /// Opens both roots (right may be empty) as the document would, and loads.
    bool Load(bool right = true, bool cancelAllowed = true);
    struct_TreeItem* Item(const QString& name) { return FindByName(model.m_pRoot, name); }
    int Status(const QString& name)
    {
        struct_TreeItem* item = Item(name);
        return item ? item->nStatus : -99;
    }

    /// The file system both sides are on.
    FileSystem& Fs() { return source.inner(); }
    /// Removes a file that is there.
    bool RemoveFile(const QString& path) { return Fs().Kind(path) == 1 && Fs().RemoveFile(path) == 0; }
    /// Removes a folder and everything in it.
    bool RemoveTree(const QString& path) { return Fs().RemoveTree(path) == 0; }

    testsupport::TempRegistry registry;
    testsupport::TempDir dir;   ///< on the disk either way (logs)
    std::unique_ptr<testsupport::MemoryFileSystem> memory;
    testsupport::TreeBuilder left;
    testsupport::TreeBuilder right;
    DisplayFilter filter;
    FakeHost host;
    TestFileSource source;
    CFolderCompareModel model;
};

/// ModelFixture on the disk and in memory: TEST_P, and INSTANTIATE_TEST_SUITE_P with
/// testsupport::BothFileSystems().
class ModelOnBoth : public ModelFixture, public ::testing::WithParamInterface<testsupport::FsKind> {
protected:
    ModelOnBoth() : ModelFixture(GetParam()) {}
};

} // namespace modeltest
