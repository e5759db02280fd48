#pragma once
// A compare document on files of a temporary folder, with the options of a temporary registry
// and scripted answers for its message boxes.
#include "tabrith/core/doc/TabrithDoc.h"
#include "tabrith/core/options/TabrithOptions.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "testsupport/DialogAnswers.h"
#include "testsupport/TempDir.h"
#include "testsupport/TempRegistry.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

/// Writes beyond limit bytes fail (EFBIG) while it lives, as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = m_saved;
        lower.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    void (*m_handler)(int) = nullptr;
};

inline const QString kBoxKind = QStringLiteral("CMessageBoxDialog");

class DocFixture : public ::testing::Test {
protected:
    DocFixture() { RegisterTabrithOptions(); }

    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.file(name);
        testsupport::writeFile(path, bytes);
        return path;
    }
    static QByteArray read(const QString& path) { return testsupport::readFile(path, "<missing>"); }
    /// Opens the pair; fails the test when it does not open.
    void open(CTabrithDoc& doc, const QString& left, const QString& right)
    {
        ASSERT_EQ(doc.OpenDocuments(left, right, 0, 0, 0, 0), 0);
    }
    /// The real text of a side, each line with its own line end.
    static QString realText(const CTabrithDoc& doc, bool left)
    {
        const CDiffTextBuffer& buffer = doc.GetBuffer(left);
        QString text;
        for (int line = 0; line < buffer.GetLineCount(); ++line)
            if (!buffer.IsGhostLine(line))
                text += buffer.GetFullLineText(line);
        return text;
    }
    /// Names of the files left in the temporary folder.
    QStringList entries() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }

    testsupport::TempRegistry registry;
    testsupport::TempDir dir;
    testsupport::DialogAnswers answers;
};
