#pragma once
// The sandbox every test program runs in (its main() is in testsupport/main/). Before anything
// else runs, the process gets a folder of its own: the registry files, the user's data and
// config folders and the temporary folder all point into it, and it is removed at the end, so
// no test can touch the user's real settings or files even when it forgets a fixture.
//
// The sandbox is set up with plain system calls, before Qt or the platform layer has run at
// all, so nothing can have read the user's folders first.
#include <QtCore/QCoreApplication>

#include <functional>
#include <memory>

namespace testsupport {

/// Makes the program's application object (a QCoreApplication, or a QApplication for a program
/// that tests widgets); argc stays alive as long as the object.
using ApplicationFactory = std::function<std::unique_ptr<QCoreApplication>(int& argc, char** argv)>;

/// Removes path with everything below it, names taken as the bytes they are (QDir and
/// QTemporaryDir leave a name behind that is not UTF-8). A folder left read-only is opened up
/// first; a symbolic link is removed, never followed. For what a test makes outside the sandbox.
void removeTree(const QString& path);

/// Sets up a fresh sandbox, makes the application object in it, runs the tests that the
/// command line selects and removes the sandbox again. Returns the program's exit code.
int runTestsInSandbox(int argc, char** argv, const ApplicationFactory& makeApplication);

} // namespace testsupport
