#include "platform/SystemAutomation.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <unistd.h>

// A local user who could guess the pipe's name could open it before the office and be handed
// the protocol.
TEST(officePipeName, TheUsersIdAndARandomPartNewForEachRun) {
    const QString first = officePipeName();
    const QString second = officePipeName();
    const QRegularExpression form(
        QStringLiteral("^racetimer_office_%1_[0-9a-f]{16}$").arg(getuid()));
    EXPECT_TRUE(form.match(first).hasMatch()) << first.toStdString();
    EXPECT_TRUE(form.match(second).hasMatch()) << second.toStdString();
    EXPECT_NE(first, second);
}
