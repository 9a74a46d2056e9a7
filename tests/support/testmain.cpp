// Entry of every test program. The settings below hold whoever starts the program (./run test, ctest or a
// developer by hand), so a test never depends on the shell it was started from.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#ifndef ZARN_LSAN_SUPPRESSIONS
#define ZARN_LSAN_SUPPRESSIONS ""
#endif

// Extra options of one program (ZARN_ASAN_EXTRA_OPTIONS, starting with ':').
#ifndef ZARN_ASAN_EXTRA_OPTIONS
#define ZARN_ASAN_EXTRA_OPTIONS ""
#endif

extern "C" const char* __asan_default_options() { return "detect_leaks=1:strict_string_checks=1" ZARN_ASAN_EXTRA_OPTIONS; }
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
// Leaks inside third-party libraries only; see the file for the list.
extern "C" const char* __lsan_default_options() { return "suppressions=" ZARN_LSAN_SUPPRESSIONS ":print_suppressions=0"; }

int main(int argc, char** argv)
{
    // Headless Qt; the web engine's sandbox cannot start as root, which CI is.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
