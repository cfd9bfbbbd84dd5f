#include "base/ApplicationTitle.h"
#include "base/Cp1252.h"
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

TEST(Cp1252, RoundTripsEveryByteAndMarksWhatItCannotHold) {
    std::string all;
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    EXPECT_EQ(toCp1252(fromCp1252(all)), all);
    EXPECT_EQ(fromCp1252("gel\xF6scht \x80"), QString::fromUtf8("gelöscht €"));
    EXPECT_EQ(toCp1252(QString::fromUtf8("Ω€")), "?\x80");
}
