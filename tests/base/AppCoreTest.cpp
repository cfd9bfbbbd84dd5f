#include "base/ApplicationTitle.h"
#include "base/Cp1252.h"
#include "base/ErrorReportText.h"

#include <gtest/gtest.h>

TEST(ApplicationTitle, NameWithoutItsLastExtension) {
    EXPECT_EQ(ApplicationTitle("/opt/x/racetimer"), "racetimer");
    EXPECT_EQ(ApplicationTitle("C:\\Prog\\T.exe"), "T");
    EXPECT_EQ(ApplicationTitle("/a.dir/a.b.exe"), "a.b");
    EXPECT_EQ(ApplicationTitle("/a.dir/Timer"), "Timer");
    EXPECT_EQ(ChangeFileExt("/a.dir/Timer", ".hlp"), "/a.dir/Timer.hlp");
    EXPECT_EQ(ChangeFileExt("C:\\T.exe", ".doc"), "C:\\T.doc");
}

TEST(ErrorReport, FullStopAppendedOnlyWhenMissing) {
    EXPECT_EQ(ErrorReportText("Rowsize too small"), "Rowsize too small.");
    EXPECT_EQ(ErrorReportText("Done."), "Done.");
    EXPECT_EQ(ErrorReportText(""), ".");
}

TEST(Cp1252, RoundTripsEveryByteAndMarksWhatItCannotHold) {
    std::string all;
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    EXPECT_EQ(ToCp1252(FromCp1252(all)), all);
    EXPECT_EQ(FromCp1252("gel\xF6scht \x80"), QString::fromUtf8("gelöscht €"));
    EXPECT_EQ(ToCp1252(QString::fromUtf8("Ω€")), "?\x80");
}
