#pragma once
// Fixtures of the text compare program's tests: a fresh registry, a temporary folder with text
// files, scripted dialog answers; and a forked peer that talks to a hand-over socket with raw
// system calls, as this user or as another one.
#include "testsupport/DialogAnswers.h"
#include "testsupport/TempDir.h"
#include "testsupport/TempRegistry.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <gtest/gtest.h>

#include <sys/types.h>

namespace tabrithtest {

/// How a forked peer fared.
enum class PeerOutcome { Taken, Refused, NoConnection, NoUserSwitch, Lost };

/// Forks a child that connects to the socket at path (as user asUser when it is not -1, which
/// needs root; that one from inside the socket's folder), sends message and reads the one-byte
/// answer. The parent handles its own events while it waits, so a server in this process
/// answers.
PeerOutcome RunPeer(const QString& path, const QByteArray& message, int asUser = -1);

/// Handles events until done() holds or timeoutMs passed; returns done().
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000);

class TabrithFixture : public ::testing::Test {
protected:
    TabrithFixture();
    QString Write(const QString& name, const QByteArray& content) const;
    static QByteArray Read(const QString& path);
    /// The texts of the message boxes seen, in order.
    QStringList Messages() const;

    testsupport::TempRegistry registry;
    testsupport::TempDir dir;
    testsupport::DialogAnswers answers;
    /// Two files with differences at the second and the fourth line.
    QString left;
    QString right;
};

} // namespace tabrithtest
