#pragma once
// A second file system for the moves of a test: the platform's stand-in, under which every move
// of an entry crosses file systems while the object lives (with a function run before each
// move, and one run while a file's copy is under way, as another program writing meanwhile
// would), and the real one where the machine has it.
#include "platform/RenameNoReplace.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>

namespace testsupport {

class CrossDevice {
public:
    /// beforeMove (may be empty) runs before each move, with the source as the move has it;
    /// whileCopying (may be empty) once a file's content is in its copy on the other side, before
    /// the copy takes its name and the source goes.
    explicit CrossDevice(std::function<void(const QByteArray& source)> beforeMove = {},
                         std::function<void(const QByteArray& source)> whileCopying = {});
    ~CrossDevice();
    CrossDevice(const CrossDevice&) = delete;
    CrossDevice& operator=(const CrossDevice&) = delete;

    /// The moves asked so far.
    int moves() const { return m_moves; }

private:
    std::function<void(const QByteArray&)> m_beforeMove;
    int m_moves = 0;
    plat::CrossDeviceHook m_previous;
    plat::CrossDeviceCopyHook m_previousCopy;
};

/// A folder that the test may write to on another file system than here ("/dev/shm" where it
/// is one), or empty when the machine has none.
QString OtherFileSystemFolder(const QString& here);

} // namespace testsupport
