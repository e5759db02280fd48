// main() of the test programs without widgets.
#include "testsupport/Sandbox.h"

int main(int argc, char** argv)
{
    return testsupport::runTestsInSandbox(
        argc, argv, [](int& count, char** args) { return std::make_unique<QCoreApplication>(count, args); });
}
