#include "app/RaceTimerApplication.h"

#include <gtest/gtest.h>

// GUI tests run inside the program's own application object, so errors escaping a handler
// take the same path as in the program.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    RaceTimerApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
