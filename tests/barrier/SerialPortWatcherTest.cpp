/*
 * Drives a SerialPortWatcher over a fake serial line and checks what it announces for opening,
 * closing, line changes, failures and the wait priority. The test thread plays the UI thread: it
 * queues changes or errors on the fake line, and waitUntil blocks it until the watcher's event
 * thread has got to a given point. Changes taken by that thread come back as signals on the test
 * thread, either when a test runs the Qt event loop or inside close(). So many tests first wait
 * for the event thread, then check that nothing or something has arrived, and only then let events
 * run.
 */
#include "barrier/SerialPortWatcher.h"
#include "base/RaceTimerError.h"
#include "support/ApplicationErrorsTo.h"
#include "support/EventLoopGuard.h"
#include "support/FakeSerialLine.h"
#include "support/RecordingErrorReport.h"
#include "timing/TickCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {
// A clock that moves on by step at every reading, as it does between two changes of the line;
// read on the port's event thread.
class SteppingTickCounter : public TickCounter {
public:
    // The compound assignment returns the new value, so the first reading already includes one
    // step: from 1000 with step 7 it gives 1007, then 1014.
    std::int32_t now() const override { return reading += step; }
    // Mutable because now() is const, and atomic because the test thread sets the value that the
    // event thread advances.
    mutable std::atomic<std::int32_t> reading{0};
    // With the default of zero the clock stands still, and every edge of a test carries the same
    // tick.
    std::atomic<std::int32_t> step{0};
};

class ComPort : public ::testing::Test {
protected:
    // These lambdas have no receiver object, so they run directly on the emitting thread. They are
    // connected before those of a test body, so the counters are already updated when a test's own
    // listener for the same signal runs.
    ComPort() {
        QObject::connect(&port, &SerialPortWatcher::opened, [this] { ++opens; });
        QObject::connect(&port, &SerialPortWatcher::closed, [this] { ++closes; });
        QObject::connect(&port, &SerialPortWatcher::failed,
                         [this](const SerialLineError& e) { failures.push_back(e); });
        port.setPort(5);
    }

    std::string openError() {
        try {
            port.open();
        } catch (const RaceTimerError& e) {
            return e.what();
        }
        return "opened";
    }

    bool threadWaiting() {
        return line.waitUntil([](const FakeSerialLine& l) { return l.waiting; });
    }

    // Declared before the port, as are the error report and the clock, so all three still exist
    // while the port's destructor ends its session.
    FakeSerialLine line;
    // Errors of the handlers, reported where they happen.
    RecordingErrorReport handlerErrors;
    SteppingTickCounter ticks;
    SerialPortWatcher port{line, ticks, handlerErrors};
    int opens = 0;
    int closes = 0;
    std::vector<SerialLineError> failures;
    // What reached the application's event boundary: nothing may.
    RecordingErrorReport appReport;
    // Takes appReport, so it has to be declared after it; members are built in declaration order.
    ApplicationErrorsTo appErrors{appReport};
    std::vector<std::string>& reports = appReport.texts;
};
} // namespace

TEST_F(ComPort, OpenAppliesTheLineSettingsThenStartsWaiting) {
    port.open();
    EXPECT_EQ(line.opened, std::vector<int>{5});
    EXPECT_EQ(line.applied.baudRate, 9600);
    EXPECT_EQ(line.applied.dataBits, 5);
    EXPECT_EQ(line.applied.parity, Parity::None);
    EXPECT_EQ(line.applied.stopBits, StopBits::One);
    EXPECT_FALSE(line.applied.hardwareFlow);
    EXPECT_EQ(line.applied.readBufSize, 64);
    EXPECT_EQ(line.applied.writeBufSize, 64);
    EXPECT_TRUE(line.dtr);
    EXPECT_FALSE(line.rts);
    EXPECT_TRUE(port.connected());
    EXPECT_EQ(opens, 1);
    // The wait starts on the event thread at its own pace, so the test waits for it instead of
    // reading the flag at once.
    EXPECT_TRUE(threadWaiting());

    port.close();
    EXPECT_FALSE(port.connected());
    EXPECT_FALSE(line.isOpen);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(line.discards, 1);
    port.close();
    EXPECT_EQ(closes, 1) << "closing a closed port raises no OnClose";
}

TEST_F(ComPort, FailedOpenLeavesThePortClosedAndSilent) {
    struct Case {
        // A pointer to member lets each row choose which step of the open fails; the value is the
        // errno that step gives, and it ends the expected message, as 2 for ENOENT.
        int FakeSerialLine::*error;
        int value;
        std::string message;
        // A line that could not be opened leaves nothing to close. Once it is open, a failure in a
        // later step has to close it again, exactly once.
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
        // A fresh line and watcher for each row, so that the counts start at zero and no earlier
        // error is left set.
        FakeSerialLine l;
        l.*c.error = c.value;
        SerialPortWatcher p(l, ticks, handlerErrors);
        int events = 0;
        QObject::connect(&p, &SerialPortWatcher::opened, [&] { ++events; });
        QObject::connect(&p, &SerialPortWatcher::closed, [&] { ++events; });
        p.setPort(7);
        std::string message = "opened";
        try {
            p.open();
        } catch (const RaceTimerError& e) {
            message = e.what();
        }
        EXPECT_EQ(message, c.message);
        EXPECT_FALSE(p.connected()) << c.message;
        EXPECT_FALSE(l.isOpen) << c.message;
        EXPECT_EQ(l.closes, c.closes) << c.message;
        // No wait was begun, so a failed open leaves no event thread working on the line.
        EXPECT_EQ(l.waitCalls, 0) << c.message;
        EXPECT_EQ(events, 0) << c.message;
    }
}

TEST_F(ComPort, OpenWhileOpenClosesFirst) {
    std::vector<std::string> order;
    QObject::connect(&port, &SerialPortWatcher::opened, [&] { order.push_back("open"); });
    QObject::connect(&port, &SerialPortWatcher::closed, [&] { order.push_back("close"); });
    port.open();
    // Changing the number does not touch the open session; port 6 is used from the next open() on,
    // which first closes port 5.
    port.setPort(6);
    port.open();
    EXPECT_EQ(line.opened, (std::vector<int>{5, 6}));
    EXPECT_EQ(order, (std::vector<std::string>{"open", "close", "open"}));
    port.close();
}

TEST_F(ComPort, EdgesAreQueuedWithTheirOwnTicksWhileTheUiThreadIsBusy) {
    // Each edge must take exactly one clock reading and nothing else may take any, or the expected
    // ticks 1007, 1014, 1021 and 1028 would shift.
    ticks.reading = 1000;
    ticks.step = 7;
    std::vector<LineEdge> seen;
    bool allOnUiThread = true;
    const auto ui = std::this_thread::get_id();
    QObject::connect(&port, &SerialPortWatcher::edgeSeen, [&](const LineEdge& e) {
        allOnUiThread = allOnUiThread && std::this_thread::get_id() == ui;
        seen.push_back(e);
    });
    port.open();
    // The UI thread runs no event loop here: the event thread must take every change anyway.
    for (std::uint32_t s : {0x20u, 0x00u, 0x30u, 0x10u})
        line.pushEvent(s);
    // Four events taken is not enough: the thread must also be back in its wait, so that the count
    // of wait calls at the end is settled.
    ASSERT_TRUE(
        line.waitUntil([](const FakeSerialLine& l) { return l.eventsTaken == 4 && l.waiting; }));
    // The edges are taken but still queued, because this thread has not run its event loop since
    // they came.
    EXPECT_TRUE(seen.empty());

    ASSERT_TRUE(processUntil([&] { return seen.size() == 4; }));
    const std::vector<LineEdge> expected{{1007, 0x20}, {1014, 0x00}, {1021, 0x30}, {1028, 0x10}};
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(allOnUiThread);
    port.close();
    // Four waits that each gave an event, and a fifth that close() ended.
    EXPECT_EQ(line.waitCalls, 5);
}

TEST_F(ComPort, OneWakeUpGivesEveryCountedChangeAndNothingForAnUncountedOne) {
    ticks.reading = 42;
    std::vector<LineEdge> seen;
    QObject::connect(&port, &SerialPortWatcher::edgeSeen,
                     [&](const LineEdge& e) { seen.push_back(e); });
    port.open();
    line.pushEvent(0x10, 2); // DSR went on and off again before the thread got to it
    line.pushEvent(0x10, 0); // a wake-up without a DSR change (CTS went on)
    line.pushEvent(0x20, 3);
    ASSERT_TRUE(line.waitUntil([](const FakeSerialLine& l) { return l.eventsTaken == 3; }));
    port.close();
    // The status read after a wake-up belongs to its last change; earlier ones are rebuilt by
    // flipping the DSR bit 0x20 backwards. Two changes ending in 0x10 give 0x30, 0x10, and three
    // ending in 0x20 give 0x20, 0x00, 0x20. The other bits keep the value read last.
    const std::vector<LineEdge> expected{
        {42, 0x30}, {42, 0x10}, {42, 0x20}, {42, 0x00}, {42, 0x20}};
    EXPECT_EQ(seen, expected);
}

TEST_F(ComPort, CloseEndsABlockedWait) {
    port.open();
    // Without this the close could come before the thread has blocked, and the test would pass
    // without trying the case it is named for.
    ASSERT_TRUE(threadWaiting());
    {
        HangGuard guard("Close while the event thread waits");
        port.close();
    }
    EXPECT_FALSE(port.connected());
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(line.discards, 1);
    // The wait that close() ended is not begun again, and it does not count as a failure of the
    // line.
    EXPECT_EQ(line.waitCalls, 1);
    EXPECT_TRUE(failures.empty());
}

TEST_F(ComPort, CloseStillHandlesTheEdgesAlreadySeenInOrder) {
    std::vector<std::uint32_t> handled;
    QObject::connect(&port, &SerialPortWatcher::edgeSeen,
                     [&](const LineEdge& e) { handled.push_back(e.status); });
    // The close writes a marker into the same list as the edges, so one comparison checks that
    // both edges come before it. The marker is larger than a status byte and cannot be mistaken
    // for one.
    QObject::connect(&port, &SerialPortWatcher::closed, [&] { handled.push_back(0xC105E); });
    port.open();
    line.pushEvent(0x20);
    line.pushEvent(0x00);
    ASSERT_TRUE(line.waitUntil([](const FakeSerialLine& l) { return l.eventsTaken == 2; }));
    {
        HangGuard guard("Close with edges queued");
        port.close();
    }
    EXPECT_EQ(handled, (std::vector<std::uint32_t>{0x20, 0x00, 0xC105E}));
    // Taking the edges also posted an event to this thread, and close() handled them first. When
    // that event runs now it must find the queue empty.
    QCoreApplication::processEvents();
    EXPECT_EQ(handled.size(), 3u) << "the posted hand-over handled an edge a second time";
}

TEST_F(ComPort, HandlerErrorIsReportedWhereItHappensAndTheNextEdgeIsHandled) {
    const std::vector<std::string>& reported = handlerErrors.texts;
    int handled = 0;
    QObject::connect(&port, &SerialPortWatcher::edgeSeen, [&](const LineEdge&) {
        // Throws for the first edge only, so the second shows that handling goes on. The reported
        // text has a full stop that the thrown one lacks.
        if (++handled == 1)
            throw RaceTimerError("'x' is not a valid integer value");
    });
    port.open();
    line.pushEvent(0x20);
    line.pushEvent(0x00);
    ASSERT_TRUE(processUntil([&] { return handled == 2; }));
    EXPECT_EQ(reported, std::vector<std::string>{"'x' is not a valid integer value."});
    EXPECT_TRUE(reports.empty()) << "the error unwound through Qt's event dispatch";
    EXPECT_TRUE(port.connected());

    // An error while Close handles the last edges does not stop the close either.
    handled = 0;
    line.pushEvent(0x20);
    // The count runs on from the two events before, so 3 means this one is taken. No event loop
    // runs in between, which leaves the edge for close() to handle, and the handler throws again
    // there.
    ASSERT_TRUE(line.waitUntil([](const FakeSerialLine& l) { return l.eventsTaken == 3; }));
    EXPECT_NO_THROW(port.close());
    EXPECT_EQ(reported.size(), 2u);
    EXPECT_FALSE(port.connected());
    EXPECT_EQ(closes, 1);
}

TEST_F(ComPort, ANestedEventLoopInAHandlerDoesNotTakeTheNextEdgeOutOfTurn) {
    std::vector<std::string> order;
    QObject::connect(&port, &SerialPortWatcher::edgeSeen, [&](const LineEdge& e) {
        order.push_back("begin " + std::to_string(e.status));
        if (e.status == 0x20) {
            // A message box in the handler runs the event loop while the next edge comes.
            line.pushEvent(0x00);
            // The second edge must already be queued before the event loop runs below; otherwise
            // there would be nothing that could be handled too early.
            line.waitUntil([](const FakeSerialLine& l) { return l.eventsTaken == 2; });
            for (int i = 0; i < 20; ++i)
                QCoreApplication::processEvents();
        }
        order.push_back("end " + std::to_string(e.status));
    });
    port.open();
    line.pushEvent(0x20);
    ASSERT_TRUE(processUntil([&] { return order.size() == 4; }));
    // Statuses print in decimal, so 0x20 appears as 32. A nested hand-over would have put "begin
    // 0" before "end 32".
    EXPECT_EQ(order, (std::vector<std::string>{"begin 32", "end 32", "begin 0", "end 0"}));
    port.close();
}

TEST_F(ComPort, FailedWaitHandlesTheEdgesBeforeItThenClosesOnce) {
    int handled = 0;
    QObject::connect(&port, &SerialPortWatcher::edgeSeen, [&](const LineEdge&) { ++handled; });
    // The fixture's listener collects the failures.
    QObject::connect(&port, &SerialPortWatcher::failed, [&] {
        EXPECT_EQ(handled, 1) << "the failure came before the edge seen before it";
    });
    port.open();
    line.pushEvent(0x20);
    line.failWait(ENODEV);

    // The test does not call close() here: handling the failure is what closes the port.
    ASSERT_TRUE(processUntil([&] { return !port.connected(); }));
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(failures, std::vector{SerialLineError::of(SerialLineError::Failed::Wait, ENODEV)});
    EXPECT_FALSE(line.isOpen);
    // One wait for the event, one that failed; the thread ended there.
    EXPECT_EQ(line.waitCalls, 2);
    // Another turn of the event loop must not report the failure or the close a second time.
    QCoreApplication::processEvents();
    EXPECT_EQ(failures.size(), 1u);
    EXPECT_EQ(closes, 1);
}

TEST_F(ComPort, FailedStatusReadEndsInTheSameFailure) {
    bool handled = false;
    QObject::connect(&port, &SerialPortWatcher::edgeSeen, [&](const LineEdge&) { handled = true; });
    port.open();
    // The thread reads the level once before its first wait. The read error is set only after
    // that, so it hits the read that follows the change.
    ASSERT_TRUE(threadWaiting());
    line.failStatusRead(EIO);
    line.pushEvent(0x20);
    ASSERT_TRUE(processUntil([&] { return !port.connected(); }));
    EXPECT_FALSE(handled) << "a change whose status cannot be read decides nothing";
    const SerialLineError readFailed = SerialLineError::of(SerialLineError::Failed::ReadLines, EIO);
    EXPECT_EQ(failures, std::vector{readFailed});
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(line.waitCalls, 1);

    // Also when the read fails before the first wait.
    port.open();
    // The read error is still set, so the session ends at its first read. The open itself
    // succeeds, the failure arrives through the event loop, and the wait count stays at 1.
    ASSERT_TRUE(processUntil([&] { return !port.connected(); }));
    EXPECT_EQ(failures, (std::vector{readFailed, readFailed}));
    EXPECT_EQ(line.waitCalls, 1);
}

TEST_F(ComPort, CloseBeforeTheFailureIsHandledDropsIt) {
    port.open();
    line.failWait(EIO);
    // The discard shows that the event thread has got past the failed wait, so its failure is now
    // pending on this thread, which has run no events yet.
    ASSERT_TRUE(line.waitUntil([](const FakeSerialLine& l) { return l.discards == 1; }));
    port.close();
    EXPECT_EQ(closes, 1);

    // Reopened before the old session's failure is handled: that failure must not close the
    // new session.
    line.failWait(0);
    // With the error cleared the new session can wait normally, so only the leftover failure of
    // the old one could close it.
    port.open();
    QCoreApplication::processEvents();
    EXPECT_TRUE(failures.empty());
    EXPECT_TRUE(port.connected());
    EXPECT_EQ(closes, 1);
    port.close();
}

TEST_F(ComPort, CloseFromAnEdgeHandlerClosesAndTheQueuedEdgesFollowInOrder) {
    std::vector<std::uint32_t> handled;
    QObject::connect(&port, &SerialPortWatcher::edgeSeen, [&](const LineEdge& e) {
        if (handled.empty()) {
            // Holds the first handler until both edges are taken, so that close() is called with
            // one still queued.
            ASSERT_TRUE(line.waitUntil([](const FakeSerialLine& l) { return l.eventsTaken == 2; }));
        }
        handled.push_back(e.status);
        port.close();
    });
    port.open();
    line.pushEvent(0x20);
    line.pushEvent(0x00);
    {
        HangGuard guard("Close from an edge handler");
        ASSERT_TRUE(processUntil([&] { return handled.size() == 2; }));
    }
    EXPECT_EQ(handled, (std::vector<std::uint32_t>{0x20, 0x00}));
    EXPECT_FALSE(port.connected());
    // The handler calls close() for the second edge too, when the port is already closed, and that
    // call announces nothing.
    EXPECT_EQ(closes, 1);
}

TEST_F(ComPort, TheEventThreadAsksForItsPriorityOnceAPortOpens) {
    EXPECT_FALSE(port.waitPriority().has_value());
    line.grantedPriority = {true, 20, {}};
    // Known when the open is announced, so that the operator can be told at once.
    std::optional<SerialLine::WaitPriority> atOpen;
    // The answer is copied inside the signal, because reading it after open() returns would not
    // show that it was known by then.
    QObject::connect(&port, &SerialPortWatcher::opened, [&] { atOpen = port.waitPriority(); });
    port.open();
    ASSERT_TRUE(atOpen.has_value());
    EXPECT_TRUE(atOpen->realtime);
    ASSERT_TRUE(threadWaiting());
    EXPECT_EQ(line.priorityRequests, 1);
    ASSERT_TRUE(port.waitPriority().has_value());
    EXPECT_TRUE(port.waitPriority()->realtime);
    EXPECT_EQ(port.waitPriority()->priority, 20);
    port.close();
    // The answer belongs to one session and is gone once the port closes.
    EXPECT_FALSE(port.waitPriority().has_value());
}

// A priority request that does not come back in time (a system service that hangs) holds
// neither the open nor an edge: the line's level was read before it, so an edge meanwhile is
// taken once it is answered, and the answer is announced when it comes.
TEST_F(ComPort, AnOpenDoesNotWaitForALatePriorityAnswer) {
    int announced = 0;
    std::optional<SerialLine::WaitPriority> whenAnnounced;
    QObject::connect(&port, &SerialPortWatcher::waitPriorityKnown, [&] {
        ++announced;
        whenAnnounced = port.waitPriority();
    });
    std::vector<LineEdge> edges;
    QObject::connect(&port, &SerialPortWatcher::edgeSeen,
                     [&](const LineEdge& e) { edges.push_back(e); });
    line.grantedPriority = {true, 20, {}, SerialLine::WaitPriority::Grant::RealtimeKit};
    line.holdPriority(true);
    {
        HangGuard guard("Open while the priority request hangs", std::chrono::seconds(30));
        port.open();
    }
    EXPECT_TRUE(port.connected());
    EXPECT_EQ(opens, 1);
    EXPECT_FALSE(port.waitPriority().has_value());
    int readsAtRequest = -1;
    // The read count is copied in the same look at the line that finds the request, while the
    // thread is still held there; read later, it could include the reads that follow.
    ASSERT_TRUE(line.waitUntil([&](const FakeSerialLine& l) {
        readsAtRequest = l.statusReads;
        return l.priorityRequests == 1;
    }));
    EXPECT_EQ(readsAtRequest, 1) << "the level is read before the priority request";

    // The change comes before the answer is let go, so it waits on the line while the event thread
    // is still held in its request.
    line.pushEvent(0x20);
    line.holdPriority(false);
    ASSERT_TRUE(processUntil([&] { return announced == 1 && edges.size() == 1; }));
    ASSERT_TRUE(whenAnnounced.has_value());
    EXPECT_TRUE(whenAnnounced->realtime);
    EXPECT_EQ(whenAnnounced->grantedBy, SerialLine::WaitPriority::Grant::RealtimeKit);
    EXPECT_EQ(edges[0].status, 0x20u);
    port.close();
    EXPECT_EQ(announced, 1);
}

// An answer that comes after the port has been closed tells nobody about a port that is gone.
TEST_F(ComPort, ALateAnswerForAClosedPortIsNotAnnounced) {
    int announced = 0;
    QObject::connect(&port, &SerialPortWatcher::waitPriorityKnown, [&] { ++announced; });
    line.holdPriority(true);
    port.open();
    // The answer has to come while this thread is inside close(), so another thread releases it.
    // The 50 ms give close() time to begin first.
    std::thread release([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        line.holdPriority(false);
    });
    port.close();
    // Joined before the checks, since destroying a thread that is still joinable ends the program.
    // The event loop then runs once, to deliver an announcement if one had been posted.
    release.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(announced, 0);
    EXPECT_FALSE(port.waitPriority().has_value());
}

TEST_F(ComPort, DestructionClosesWithoutCallingBack) {
    // Declared outside the block, so that it outlives the watcher and can be examined after the
    // watcher is destroyed.
    FakeSerialLine l;
    int events = 0;
    {
        SerialPortWatcher p(l, ticks, handlerErrors);
        QObject::connect(&p, &SerialPortWatcher::closed, [&] { ++events; });
        p.open();
        // The watcher is destroyed while its thread is blocked in a wait, so the destructor has to
        // end that wait itself.
        ASSERT_TRUE(l.waitUntil([](const FakeSerialLine& f) { return f.waiting; }));
    }
    EXPECT_FALSE(l.isOpen);
    EXPECT_EQ(l.closes, 1);
    // A listener may already be partly gone when the watcher is destroyed, as in this fixture,
    // whose failure list is destroyed before the port.
    EXPECT_EQ(events, 0);
}
