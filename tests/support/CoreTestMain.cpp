#include <QCoreApplication>

#include <gtest/gtest.h>

// Tests of parts that need the application object but no window (QtDBus).
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
