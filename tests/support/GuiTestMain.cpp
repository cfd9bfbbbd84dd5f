#include "gui/RaceTimerApplication.h"

#include <gtest/gtest.h>

// GUI tests run inside the program's own application object, so errors escaping a handler
// take the same path as in the program.
int main(int argc, char** argv) {
    // Also when ctest lists the tests, which happens without the test's environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    RaceTimerApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
