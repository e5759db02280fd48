// main() of the test programs that show widgets: the same sandbox with a QApplication, on the
// offscreen platform.
#include "testsupport/Sandbox.h"

#include <QtWidgets/QApplication>

int main(int argc, char** argv)
{
    return testsupport::runTestsInSandbox(
        argc, argv, [](int& count, char** args) { return std::make_unique<QApplication>(count, args); });
}
