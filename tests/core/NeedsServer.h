#pragma once
// Tests that need a real server or reader (an FTP server, LibreOffice) which is not installed here: under
// CI (CI set in the environment) that fails the test, since CI installs everything the tests need;
// elsewhere the test is reported as skipped, never as passed.
#include <cstdlib>
#include <gtest/gtest.h>

namespace tarnix::test {

inline bool underCi() {
    const char* ci = std::getenv("CI");
    return ci && *ci;
}

} // namespace tarnix::test

// Ends the test (from the test or its SetUp) because `what` is missing.
#define TARNIX_MISSING_SERVER(what)                                                                          \
    do {                                                                                                     \
        if (::tarnix::test::underCi())                                                                       \
            FAIL() << what << " is missing, and CI needs it";                                                \
        GTEST_SKIP() << what << " is missing";                                                               \
    } while (false)
