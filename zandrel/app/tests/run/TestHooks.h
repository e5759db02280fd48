#pragma once
// A run of the program's test variant (ZandrelTestRun) under a test: with ZANDREL_TESTING set
// and ZANDREL_TEST_DUMP naming a file, it answers its message boxes with their first button,
// writes what its start-up did (result, title, roots, message boxes, rows) to that file and ends
// instead of running its event loop. Without both variables nothing here does anything. Only
// the test variant links this; the installed program has no such hook.
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "platform/DialogHook.h"

class CZandrelApp;

/// The dump file of a test run; empty in every other run.
QString TestDumpFile();

/// While it lives, message boxes are recorded and answered (IDOK) for the dump.
class CTestDumpRecorder {
public:
    CTestDumpRecorder();
    ~CTestDumpRecorder();
    CTestDumpRecorder(const CTestDumpRecorder&) = delete;
    CTestDumpRecorder& operator=(const CTestDumpRecorder&) = delete;

    const QStringList& Lines() const { return m_lines; }

private:
    QStringList m_lines;
    plat::DialogAnswerHook m_previous;
};

/// The lines of the dump: "result:", "title:", "left:", "right:", one "dialog:" per recorded
/// box and one "row:" per list row (indent, kind, status, left text, right text, left and right
/// image, separated by tabs).
QStringList TestDumpLines(const CZandrelApp& app, bool initResult, const QStringList& dialogs);

/// Writes the lines to file; false when it cannot be written.
bool WriteTestDump(const QString& file, const QStringList& lines);
