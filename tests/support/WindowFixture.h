#pragma once

#include "app/RaceSession.h"
#include "gui/RaceTimerApplication.h"
#include "gui/RaceWindow.h"
#include "support/ApplicationErrorsTo.h"
#include "support/CurrentDirScope.h"
#include "support/FakeFileDialogs.h"
#include "support/FakeRegistry.h"
#include "support/FakeSerialLine.h"
#include "support/FakeShell.h"
#include "support/FakeTickCounter.h"
#include "support/FakeWallClock.h"
#include "support/FakeYesNoQuestion.h"
#include "support/RecordingErrorReport.h"
#include "support/SessionServicesOf.h"
#include "support/WindowControls.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Tests of the real main window: its outside parts as fakes, the error report collected in
// errors, and a folder of the test's own as the current folder (the autosave and the report
// land there).
class WindowFixture : public ::testing::Test {
protected:
    explicit WindowFixture(std::int32_t startTicks) : ticks(startTicks) {}

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        inDir = std::make_unique<CurrentDirScope>(dir.path());
        appErrors = std::make_unique<ApplicationErrorsTo>(errorReport);
    }
    void TearDown() override {
        closeSession();
        appErrors.reset();
        inDir.reset();
    }

    // Starts a session; form is its window, ui the window's controls.
    void startSession(SessionServices s) {
        session = std::make_unique<RaceSession>(std::move(s));
        form = &session->window();
        ui = std::make_unique<WindowControls>(*form);
    }
    // A session whose window shows and is active, as the operator finds it.
    void startActiveSession(SessionServices s) {
        startSession(std::move(s));
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    }
    // A key to the window, as the operator's keys come: it reaches the focused control or a
    // shortcut. A dialog that just closed may still be on its way out, so this waits for it to
    // go and for the window to be active again.
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        ASSERT_TRUE(QTest::qWaitFor([] { return !QApplication::activeModalWidget(); }, 5000));
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        QTest::keyClick(form->windowHandle(), k, m);
    }
    // A key straight to the control that has the focus (the window when none has), such as the
    // number box's open list.
    void keyToFocus(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form, k, m);
    }
    // The number typed into the empty number box through the window, then Enter.
    void type(const char* number) {
        ui->startNumberBox->setFocus();
        ui->startNumberBox->setText("");
        for (const char* c = number; *c; ++c)
            QTest::keyClick(form->windowHandle(), *c);
        QTest::keyClick(form->windowHandle(), Qt::Key_Return);
    }
    // Ends the session without its shutdown, as a crash would (what was written stays).
    void closeSession() {
        ui.reset();
        form = nullptr;
        session.reset();
    }

    // The settings of an earlier run of the program "T" with the light barrier off and the live
    // pages on livePort, read in their order up to the first missing one; a test adds the
    // values that follow.
    FakeRegistry::Values& storeSettingsWithLivePort(quint16 livePort) {
        return registry.keys[{RegistryHive::CurrentUser, "software\\t"}] = {
                   {"port", 0},          {"alg", 0},
                   {"left", 40},         {"top", 30},
                   {"width", 800},       {"height", 500},
                   {"sound", 1},         {"c1", 0},
                   {"c2", 0x00FFFF},     {"c3", 0x404040},
                   {"acc", 2},           {"c4", 0x0000FF},
                   {"filterind", 2},     {"startline", 0},
                   {"startpolarity", 0}, {"liveport", static_cast<std::int32_t>(livePort)}};
    }

    SessionServices services(QString executablePath, Registry* otherRegistry = nullptr) {
        SessionServices s = sessionServicesOf(*this, std::move(executablePath), otherRegistry);
        s.wallClock = &wallClock;
        s.errorReport = &errorReport;
        s.liveOnLoopbackOnly = true;
        return s;
    }

    // sessionServicesOf reads the parts below by their names.
    template <class Parts>
    friend auto ::sessionServicesOf(Parts&, QString, Registry*) -> SessionServices;
    QTemporaryDir dir;
    std::unique_ptr<CurrentDirScope> inDir;
    FakeTickCounter ticks;
    FakeWallClock wallClock{QDateTime({2024, 5, 1}, {9, 5, 59})};
    FakeShell shell;
    FakeHelp help;
    FakeYesNoQuestion question;
    FakeRegistry registry;
    FakeFileDialogs dialogs;
    FakeSerialLine serialLine;
    RecordingErrorReport errorReport;
    std::vector<std::string>& errors = errorReport.texts;
    std::unique_ptr<ApplicationErrorsTo> appErrors;
    std::unique_ptr<RaceSession> session;
    RaceWindow* form = nullptr;
    std::unique_ptr<WindowControls> ui;
};
