#pragma once
// The system ANSI code page set for the life of a test.
#include "platform/CodePage.h"

namespace testsupport {

/// Makes codePage the ANSI code page while it lives; the locale's comes back after.
class ScopedAnsiCodePage {
public:
    explicit ScopedAnsiCodePage(int codePage) { plat::setSystemAnsiCodePage(codePage); }
    ~ScopedAnsiCodePage() { plat::setSystemAnsiCodePage(plat::kCpAcp); }
    ScopedAnsiCodePage(const ScopedAnsiCodePage&) = delete;
    ScopedAnsiCodePage& operator=(const ScopedAnsiCodePage&) = delete;
};

} // namespace testsupport
