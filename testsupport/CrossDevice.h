#pragma once
// A second file system for the moves of a test: the platform's stand-in, under which every move
// of an entry crosses file systems while the object lives (with a function run before each
// move, as another program writing meanwhile would), and the real one where the machine has it.
#include "platform/RenameNoReplace.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>

namespace testsupport {

class CrossDevice {
public:
    /// beforeMove (may be empty) runs before each move, with the source as the move has it.
    explicit CrossDevice(std::function<void(const QByteArray& source)> beforeMove = {});
    ~CrossDevice();
    CrossDevice(const CrossDevice&) = delete;
    CrossDevice& operator=(const CrossDevice&) = delete;

    /// The moves asked so far.
    int moves() const { return m_moves; }

private:
    std::function<void(const QByteArray&)> m_beforeMove;
    int m_moves = 0;
    plat::CrossDeviceHook m_previous;
};

/// A folder that the test may write to on another file system than here ("/dev/shm" where it
/// is one), or empty when the machine has none.
QString OtherFileSystemFolder(const QString& here);

} // namespace testsupport
