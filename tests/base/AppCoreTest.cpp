/*
 * Checks that the title and a changed extension depend only on the last dot of the file name
 * itself, so the dot in /a.dir/Timer is left alone, and that an error text ends in a full stop,
 * even an empty one.
 */
#include "base/ApplicationTitle.h"
#include "base/ErrorReportText.h"

#include <gtest/gtest.h>

TEST(applicationTitle, NameWithoutItsLastExtension) {
    EXPECT_EQ(applicationTitle("/opt/x/racetimer"), "racetimer");
    EXPECT_EQ(applicationTitle("C:\\Prog\\T.exe"), "T");
    EXPECT_EQ(applicationTitle("/a.dir/a.b.exe"), "a.b");
    EXPECT_EQ(applicationTitle("/a.dir/Timer"), "Timer");
    EXPECT_EQ(changeFileExt("/a.dir/Timer", ".hlp"), "/a.dir/Timer.hlp");
    EXPECT_EQ(changeFileExt("C:\\T.exe", ".doc"), "C:\\T.doc");
}

TEST(ErrorReport, FullStopAppendedOnlyWhenMissing) {
    EXPECT_EQ(errorReportText("Rowsize too small"), "Rowsize too small.");
    EXPECT_EQ(errorReportText("Done."), "Done.");
    EXPECT_EQ(errorReportText(""), ".");
}
