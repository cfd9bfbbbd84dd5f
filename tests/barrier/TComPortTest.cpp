/*
 * Checks a serial port class that waits for line events on its own thread and runs plain callbacks
 * on the UI thread. The hand-over is strictly one at a time: the event thread stays with an event
 * until its handler has run, so handlers need a running event loop or a Close that runs the
 * pending one. The tests push events or errors into a fake line, wait on its counters and then
 * either process events or close. Errors thrown by handlers end up in the application's error
 * shower.
 */
#include "barrier/TComPort.h"
#include "EventLoopGuard.h"
#include "app/RaceTimerApplication.h"
#include "app/RaceTimerError.h"
#include "support/FakeSerialLine.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

namespace {
// Redirects the application-wide error shower into a list. The line is declared before the port so
// that it outlives the port and its thread.
class ComPort : public ::testing::Test {
protected:
    ComPort() {
        RaceTimerApplication::setErrorShower(
            [this](const std::string& t) { reports.push_back(t); });
        port.OnOpen = [this] { ++opens; };
        port.OnClose = [this] { ++closes; };
        port.OnFailure = [this](int e) { failures.push_back(e); };
        port.SetPort(5);
    }
    // The shower is global and captures this fixture, so it must be taken out before the members
    // go; this body runs ahead of their destruction.
    ~ComPort() override { RaceTimerApplication::setErrorShower(nullptr); }

    std::string openError() {
        try {
            port.Open();
        } catch (const RaceTimerError& e) {
            return e.what();
        }
        return "opened";
    }

    bool threadWaiting() {
        return line.waitUntil([](const FakeSerialLine& l) { return l.waiting; });
    }

    FakeSerialLine line;
    TComPort port{line};
    int opens = 0;
    int closes = 0;
    std::vector<int> failures;
    std::vector<std::string> reports;
};
} // namespace

TEST_F(ComPort, OpenAppliesTheLineSettingsThenStartsWaiting) {
    port.Open();
    EXPECT_EQ(line.opened, std::vector<int>{5});
    EXPECT_EQ(line.applied.baudRate, 9600);
    EXPECT_EQ(line.applied.dataBits, 5);
    EXPECT_EQ(line.applied.parity, Parity::prNone);
    EXPECT_EQ(line.applied.stopBits, StopBits::sbOneStopBit);
    EXPECT_FALSE(line.applied.hardwareFlow);
    EXPECT_EQ(line.applied.readBufSize, 64);
    EXPECT_EQ(line.applied.writeBufSize, 64);
    EXPECT_TRUE(line.dtr);
    EXPECT_FALSE(line.rts);
    EXPECT_TRUE(port.Connected());
    EXPECT_EQ(opens, 1);
    EXPECT_TRUE(threadWaiting());

    port.Close();
    EXPECT_FALSE(port.Connected());
    EXPECT_FALSE(line.isOpen);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(line.discards, 1);
    port.Close();
    EXPECT_EQ(closes, 1) << "closing a closed port raises no OnClose";
}

TEST_F(ComPort, FailedOpenLeavesThePortClosedAndSilent) {
    struct Case {
        int FakeSerialLine::*error;
        int value;
        std::string message;
        // 0 if opening failed and nothing is held, 1 if a later step failed and the open line had
        // to be closed again.
        int closes;
    };
    const Case cases[] = {
        {&FakeSerialLine::openError, ENOENT, "Unable to open com port: 2", 0},
        {&FakeSerialLine::openError, EBUSY, "Unable to open com port: 16", 0},
        {&FakeSerialLine::configureError, EINVAL, "Unable to set com state: 22", 1},
        {&FakeSerialLine::dtrError, ENOTTY, "Unable to set com state: 25", 1},
        {&FakeSerialLine::rtsError, EIO, "Unable to set com state: 5", 1},
    };
    for (const Case& c : cases) {
        FakeSerialLine l;
        l.*c.error = c.value;
        TComPort p(l);
        int events = 0;
        p.OnOpen = [&] { ++events; };
        p.OnClose = [&] { ++events; };
        p.SetPort(7);
        std::string message = "opened";
        try {
            p.Open();
        } catch (const RaceTimerError& e) {
            message = e.what();
        }
        EXPECT_EQ(message, c.message);
        EXPECT_FALSE(p.Connected()) << c.message;
        EXPECT_FALSE(l.isOpen) << c.message;
        EXPECT_EQ(l.closes, c.closes) << c.message;
        EXPECT_EQ(l.waitCalls, 0) << c.message;
        // OnClose stays silent even where the line itself was closed, because OnOpen never
        // announced that port.
        EXPECT_EQ(events, 0) << c.message;
    }
}

TEST_F(ComPort, OpenWhileOpenClosesFirst) {
    std::vector<std::string> order;
    port.OnOpen = [&] { order.push_back("open"); };
    port.OnClose = [&] { order.push_back("close"); };
    port.Open();
    // Takes effect with the next Open, which first closes the session on port 5.
    port.SetPort(6);
    port.Open();
    EXPECT_EQ(line.opened, (std::vector<int>{5, 6}));
    EXPECT_EQ(order, (std::vector<std::string>{"open", "close", "open"}));
    port.Close();
}

TEST_F(ComPort, EventsReachTheUiThreadInOrderOneAtATime) {
    // The step from 0xB0 to 0x20 leaves bit 0x20 set and still has to give a call: here each
    // pushed event counts, not each change of that bit.
    const std::vector<std::uint32_t> sent{0x20, 0x00, 0x30, 0x10, 0xB0, 0x20};
    std::vector<std::uint32_t> seen;
    std::vector<int> takenWhileHandling;
    bool allOnUiThread = true;
    const auto ui = std::this_thread::get_id();
    port.OnDSR = [&] {
        allOnUiThread = allOnUiThread && std::this_thread::get_id() == ui;
        // The handler reads the status itself and gets the value of its own event, because the
        // thread has not taken the next one yet. 0xDEAD stands for a failed read and is not among
        // the values sent.
        seen.push_back(port.ReadModemStatus().value_or(0xDEAD));
        // The predicate returns true at once, so nothing is waited for; it only serves to look at
        // the fake's counter during the handler.
        line.waitUntil([&](const FakeSerialLine& l) {
            takenWhileHandling.push_back(l.eventsTaken);
            return true;
        });
    };
    port.Open();
    for (std::uint32_t s : sent)
        line.pushEvent(s);

    ASSERT_TRUE(processUntil([&] { return seen.size() == sent.size(); }));
    EXPECT_EQ(seen, sent);
    EXPECT_TRUE(allOnUiThread);
    // The event thread takes the next event only after the handler of the last has run.
    EXPECT_EQ(takenWhileHandling, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(line.waitUntil([](const FakeSerialLine& l) { return l.waiting; }));
    port.Close();
    // Six waits that returned an event and a seventh that Close ended.
    EXPECT_EQ(line.waitCalls, 7);
}

TEST_F(ComPort, CloseEndsABlockedWait) {
    port.Open();
    ASSERT_TRUE(threadWaiting());
    {
        HangGuard guard("Close while the event thread waits");
        port.Close();
    }
    EXPECT_FALSE(port.Connected());
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(line.discards, 1);
    EXPECT_EQ(line.waitCalls, 1);
    EXPECT_TRUE(failures.empty());
}

TEST_F(ComPort, CloseStillHandlesAnEventAlreadyHandedOver) {
    int handled = 0;
    port.OnDSR = [&] { ++handled; };
    port.Open();
    line.pushEvent(0x20);
    // The event is taken but its handler has not run, as no event loop is running. The thread is
    // held until it does, so Close has to run the handler itself or both would wait for each
    // other.
    ASSERT_TRUE(line.waitUntil([](const FakeSerialLine& l) { return l.eventsTaken == 1; }));
    {
        HangGuard guard("Close with an event handed over");
        port.Close();
    }
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(closes, 1);
    // The hand-over posted to the event loop may still be queued; it must notice that the event
    // has been dealt with.
    QCoreApplication::processEvents();
    EXPECT_EQ(handled, 1) << "the posted hand-over ran a second time";
}

TEST_F(ComPort, HandlerErrorIsReportedAndTheThreadGoesOn) {
    int handled = 0;
    port.OnDSR = [&] {
        // The thread waits for this handler, so it has to be released even when the handler
        // throws; otherwise the second event would never arrive.
        if (++handled == 1)
            throw RaceTimerError("'x' is not a valid integer value");
    };
    port.Open();
    line.pushEvent(0x20);
    line.pushEvent(0x00);
    ASSERT_TRUE(processUntil([&] { return handled == 2; }));
    EXPECT_EQ(reports, std::vector<std::string>{"'x' is not a valid integer value."});
    EXPECT_TRUE(port.Connected());
    port.Close();
}

TEST_F(ComPort, FailedWaitClosesThePortOnceWithoutSpinning) {
    int handled = 0;
    port.OnDSR = [&] { ++handled; };
    port.Open();
    line.pushEvent(0x20);
    line.failWait(ENODEV);

    // The port closes itself once the UI thread handles the failure; the test makes no Close call.
    ASSERT_TRUE(processUntil([&] { return !port.Connected(); }));
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(failures, std::vector<int>{ENODEV});
    EXPECT_FALSE(line.isOpen);
    // One wait for the event, one that failed; the thread ended there.
    EXPECT_EQ(line.waitCalls, 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(failures.size(), 1u);
    EXPECT_EQ(closes, 1);
}

TEST_F(ComPort, FailedStatusReadEndsInTheSameFailure) {
    // Can be set before Open because the status is first read after a wake-up: the open succeeds
    // and one wait still takes place.
    line.failStatusRead(EIO);
    bool handled = false;
    port.OnDSR = [&] { handled = true; };
    port.Open();
    line.pushEvent(0x20);
    ASSERT_TRUE(processUntil([&] { return !port.Connected(); }));
    EXPECT_FALSE(handled) << "a change whose status cannot be read decides nothing";
    EXPECT_EQ(failures, std::vector<int>{EIO});
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(line.waitCalls, 1);
}

TEST_F(ComPort, CloseBeforeTheFailureIsHandledDropsIt) {
    port.Open();
    line.failWait(EIO);
    // The thread has met the error, but the UI thread has not run its event loop, so the failure
    // is still pending when Close is called.
    ASSERT_TRUE(line.waitUntil([](const FakeSerialLine& l) { return l.discards == 1; }));
    port.Close();
    EXPECT_EQ(closes, 1);

    // Reopened before the old session's failure is handled: that failure must not close the
    // new session.
    line.failWait(0);
    port.Open();
    QCoreApplication::processEvents();
    EXPECT_TRUE(failures.empty());
    EXPECT_TRUE(port.Connected());
    EXPECT_EQ(closes, 1);
    port.Close();
}

TEST_F(ComPort, CloseFromItsOwnEventIsRefusedNotDeadlocked) {
    // Close would have to wait for the event thread, which itself waits for this handler to
    // return. The call is therefore refused with an error that reaches the shower, and the port
    // stays open.
    port.OnDSR = [&] { port.Close(); };
    port.Open();
    line.pushEvent(0x20);
    ASSERT_TRUE(processUntil([&] { return !reports.empty(); }));
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_TRUE(port.Connected());
    // Without the handler, and called from outside an event, the same Close goes through.
    port.OnDSR = nullptr;
    port.Close();
    EXPECT_EQ(closes, 1);
}

TEST_F(ComPort, DestructionClosesWithoutCallingBack) {
    FakeSerialLine l;
    int events = 0;
    {
        TComPort p(l);
        p.OnClose = [&] { ++events; };
        p.Open();
        // Makes sure that the destructor meets a thread blocked in its wait. The line lives
        // outside the block so that its state can be checked afterwards.
        ASSERT_TRUE(l.waitUntil([](const FakeSerialLine& f) { return f.waiting; }));
    }
    EXPECT_FALSE(l.isOpen);
    EXPECT_EQ(l.closes, 1);
    EXPECT_EQ(events, 0);
}
