#pragma once

#include "app/RaceSession.h"
#include "barrier/LightBarrier.h"
#include "gui/RaceWindow.h"
#include "platform/SystemTickCounter.h"
#include "platform/linux/PosixSerialLine.h"
#include "support/ApplicationErrorsTo.h"
#include "support/CurrentDirScope.h"
#include "support/FakeBootId.h"
#include "support/FakeFileDialogs.h"
#include "support/FakeRegistry.h"
#include "support/FakeShell.h"
#include "support/FakeYesNoQuestion.h"
#include "support/RecordingErrorReport.h"
#include "support/SessionServicesOf.h"
#include "support/SimulatedAdapter.h"
#include "support/WindowControls.h"
#include "timing/ProtocolTable.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>

// A time trial through the real window, the real serial backend and the real tick counter on
// the simulated USB adapter (the test runs with its library preloaded): the start photocell on
// CTS, the finish photocell on DSR. SetUp opens the session with the port open and watched and
// both LEDs green; TearDown ends it by its ordinary shutdown.
class GateWindowFixture : public ::testing::Test {
protected:
    // Every stored value up to the start gate, so that the reading reaches it: COM5 =
    // /dev/ttyUSB0, the finish line "Ein", the start gate on CTS "Ein".
    static FakeRegistry::Values gateSettings() {
        return {{"port", 5},      {"alg", 0},       {"left", 40},        {"top", 30},
                {"width", 792},   {"height", 392},  {"sound", 1},        {"c1", 0},
                {"c2", 0x00FFFF}, {"c3", 0x404040}, {"acc", 2},          {"c4", 0x00FF00},
                {"filterind", 2}, {"startline", 1}, {"startpolarity", 0}};
    }
    // What the registry holds when the session opens; a test fixture adds what follows.
    virtual FakeRegistry::Values storedSettings() const { return gateSettings(); }
    // The beam broken for 20 ms; returns the moment it broke (CLOCK_BOOTTIME, the tick's clock).
    static std::int64_t breakBeam(SimulatedAdapter& adapter, bool startLine) {
        using namespace std::chrono_literals;
        const std::int64_t at = startLine ? adapter.setCts(true) : adapter.setDsr(true);
        std::this_thread::sleep_for(20ms);
        startLine ? adapter.setCts(false) : adapter.setDsr(false);
        return at;
    }

    void SetUp() override {
        if (!SimulatedAdapter::preloaded())
            GTEST_SKIP() << "the simulated adapter's library is not preloaded (run it by ctest)";
        ASSERT_TRUE(dir.isValid());
        inDir = std::make_unique<CurrentDirScope>(dir.path());
        const std::string control = dir.filePath("adapter").toStdString();
        ::setenv("RACETIMER_SIM_ADAPTER", control.c_str(), 1);
        adapter = std::make_unique<SimulatedAdapter>(control);
        registry.keys[{RegistryHive::CurrentUser, "software\\racetimer"}] = storedSettings();
        openSession();
    }
    void TearDown() override {
        if (session)
            session->shutDown();
        ui.reset();
        session.reset();
        adapter.reset();
        ::unsetenv("RACETIMER_SIM_ADAPTER");
    }

    // The session on the adapter, its window shown and its port watched, both lines armed.
    void openSession() {
        using namespace std::chrono_literals;
        SessionServices services = sessionServicesOf(*this, dir.filePath("racetimer"));
        services.recoveryFolder = dir.filePath("recovery");
        services.bootId = &bootId;
        services.wallClock = sessionWallClock;
        services.errorReport = &errors;
        session = std::make_unique<RaceSession>(std::move(services));
        RaceWindow& window = session->window();
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(adapter->isOpen());
        ASSERT_TRUE(adapter->waitForWaiter(10s));
        ui = std::make_unique<WindowControls>(window);
        EXPECT_TRUE(ui->startLed->isVisible());
        EXPECT_EQ(session->barrier().ledKind(BarrierLed::Start), LedKind::Green);
        EXPECT_EQ(session->barrier().ledKind(BarrierLed::Stop), LedKind::Green);
    }

    // The start list, loaded with the window's button.
    void loadStartList(const char* lines) {
        QFile list(dir.filePath("startliste.txt"));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write(lines);
        list.close();
        dialogs.openAnswers.push_back(list.fileName());
        ui->loadListButton->click();
    }
    // How many have started, and how many finished.
    std::pair<int, int> startedAndFinished() const {
        const ProtocolTable& table = session->table();
        int started = 0;
        int finished = 0;
        for (int r = 1; r < table.rowCount(); ++r) {
            started += table.getCell(ProtocolTable::kColTick, r).empty() ? 0 : 1;
            finished += table.getCell(ProtocolTable::kColTime, r).empty() ? 0 : 1;
        }
        return {started, finished};
    }
    std::string selectedNumber() const {
        return session->table().getCell(ProtocolTable::kColNumber, session->table().currentRow());
    }

    // sessionServicesOf reads the parts below by their names.
    template <class Parts>
    friend auto ::sessionServicesOf(Parts&, QString, Registry*) -> SessionServices;
    QTemporaryDir dir;
    std::unique_ptr<CurrentDirScope> inDir;
    std::unique_ptr<SimulatedAdapter> adapter;
    RecordingErrorReport errors;
    ApplicationErrorsTo appErrors{errors};
    SystemTickCounter ticks;
    FakeShell shell;
    FakeHelp help;
    FakeYesNoQuestion question;
    FakeRegistry registry;
    FakeFileDialogs dialogs;
    FakeBootId bootId;
    PosixSerialLine serialLine;
    // The session's wall clock; null for the system's.
    const WallClock* sessionWallClock = nullptr;
    std::unique_ptr<RaceSession> session;
    std::unique_ptr<WindowControls> ui;
};
