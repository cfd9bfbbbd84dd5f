#include "barrier/SerialPortWatcher.h"

#include "barrier/EdgeQueue.h"
#include "base/ErrorReport.h"
#include "base/RaceTimerError.h"
#include "timing/TickCounter.h"

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <semaphore>
#include <string>
#include <system_error>
#include <vector>

// State shared by the UI thread, one run of the event thread and its relay.
struct SerialPortWatcher::Session {
    EdgeQueue edges; // seen, not yet handled
    // The event thread counts each new edge here and goes on at once; the relay wakes and posts
    // the hand-over to the UI thread. Posting takes locks the UI thread also takes, and a UI
    // thread preempted on a busy machine must never keep the event thread from the next edge.
    std::counting_semaphore<> newEdges{0};
    std::atomic<bool> handOverPosted{false};
    std::atomic<bool> stop{false};
    // The finish line (DSR) first: of two edges seen at one wake-up, a finish never meets the
    // competitor the start beside it has just sent off. Set before the threads start.
    std::vector<ModemLine> watched;

    std::mutex m; // priority, openGaveUp
    std::optional<SerialLine::WaitPriority> priority;
    // Notified once the thread's priority request is answered: the open tells what it got.
    std::condition_variable priorityKnown;
    // The open stopped waiting for the answer; the thread announces it when it comes.
    bool openGaveUp = false;
};

namespace {
// The texts the operator reads when a port does not open: the step and the system's number.
std::string openErrorText(const SerialLineError& error) {
    const char* what = error.failed == SerialLineError::Failed::Open ? "Unable to open com port: "
                                                                     : "Unable to set com state: ";
    return what + std::to_string(error.reason.value());
}
} // namespace

SerialPortWatcher::SerialPortWatcher(SerialLine& line, const TickCounter& ticks,
                                     ErrorReport& errors)
    : line_(line), ticks_(ticks), errors_(errors) {}

SerialPortWatcher::~SerialPortWatcher() {
    // The listeners may already be gone.
    blockSignals(true);
    close();
}

void SerialPortWatcher::open(std::optional<ModemLine> startLine) {
    close();
    if (const SerialLineError e = line_.open(port_))
        throw RaceTimerError(openErrorText(e));
    SerialLineError e = line_.configure(settings_);
    if (!e)
        e = line_.setDtr(true);
    if (!e)
        e = line_.setRts(false);
    if (e) {
        line_.close();
        throw RaceTimerError(openErrorText(e));
    }
    const auto threadFailed = [](const std::system_error& err) {
        return RaceTimerError(openErrorText({SerialLineError::Failed::Open, err.code()}));
    };
    auto session = std::make_shared<Session>();
    session->watched = {ModemLine::Dsr};
    if (startLine && *startLine != ModemLine::Dsr)
        session->watched.push_back(*startLine);
    try {
        relay_ = std::thread(&SerialPortWatcher::relay, this, session);
    } catch (const std::system_error& err) {
        line_.close();
        throw threadFailed(err);
    }
    try {
        thread_ = std::thread(&SerialPortWatcher::run, this, session);
    } catch (const std::system_error& err) {
        session->stop = true;
        session->newEdges.release();
        relay_.join();
        line_.close();
        throw threadFailed(err);
    }
    {
        // The request may wait for a system service that hangs; the window must not.
        std::unique_lock lk(session->m);
        if (!session->priorityKnown.wait_for(lk, kPriorityWait,
                                             [&] { return session->priority.has_value(); }))
            session->openGaveUp = true;
    }
    session_ = std::move(session);
    emit opened();
}

void SerialPortWatcher::close() {
    if (!session_ || closing_)
        return;
    closing_ = true;
    const std::shared_ptr<Session> s = session_;
    s->stop = true;
    line_.interruptWait();
    thread_.join();
    s->newEdges.release();
    relay_.join();
    line_.close();
    session_.reset();
    closing_ = false;
    // What the thread saw before it ended is still a start or a finish. Inside a handler the
    // delivery under way takes the rest in order.
    if (!delivering_)
        deliver(s);
    emit closed();
}

std::optional<SerialLine::WaitPriority> SerialPortWatcher::waitPriority() const {
    if (!session_)
        return std::nullopt;
    std::lock_guard lk(session_->m);
    return session_->priority;
}

void SerialPortWatcher::run(std::shared_ptr<Session> s) {
    std::uint32_t lines = 0;
    for (const ModemLine line : s->watched)
        lines |= modemBit(line);
    // The level the lines are at now is where the first edge starts from. Read before the
    // priority request, which may take a while: a change meanwhile ends the first wait at once.
    SerialLine::LineChanges last;
    SerialLineError failure = line_.readLineChanges(last);
    const SerialLine::WaitPriority priority = line_.raiseWaitPriority();
    bool late = false;
    {
        std::lock_guard lk(s->m);
        s->priority = priority;
        late = s->openGaveUp;
    }
    s->priorityKnown.notify_all();
    if (late)
        toUiThread_.post([this, s] { priorityAnswered(s); });
    while (!s->stop && !failure) {
        const SerialLine::WaitResult r = line_.waitForLineChange(lines);
        // Only Close and a failed read interrupt, and both mean the end; retrying a wait that
        // keeps failing would spin.
        if (r.kind == SerialLine::Wait::Interrupted)
            break;
        if (r.kind == SerialLine::Wait::Failed) {
            failure = {SerialLineError::Failed::Wait, r.reason};
            break;
        }
        // The tick first: everything after it would make the edge late.
        const std::int32_t tick = ticks_.now();
        SerialLine::LineChanges now;
        if ((failure = line_.readLineChanges(now)))
            break;
        const WakeEdges seen = lineEdges(last.status, now.status, now, s->watched);
        last = now;
        for (int i = 0; i < seen.count; ++i) {
            const WakeEdges::Edge& e = seen.edges[static_cast<std::size_t>(i)];
            s->edges.push({tick, e.status, e.line});
        }
        if (seen.count > 0)
            s->newEdges.release();
    }
    line_.discardInput();
    if (failure) {
        // A backend that gives no reason has still failed.
        if (!failure.reason)
            failure.reason = std::make_error_code(std::errc::io_error);
        toUiThread_.post([this, s, failure] { portFailed(s, failure); });
    }
}

void SerialPortWatcher::priorityAnswered(const std::shared_ptr<Session>& s) {
    if (session_ != s)
        return; // closed or reopened since
    try {
        emit waitPriorityKnown();
    } catch (const RaceTimerError& e) {
        errors_.report(e.what());
    }
}

void SerialPortWatcher::relay(std::shared_ptr<Session> s) {
    for (;;) {
        s->newEdges.acquire();
        if (s->stop)
            return;
        // One hand-over takes every edge queued by the time it runs.
        if (!s->handOverPosted.exchange(true))
            toUiThread_.post([this, s] { deliver(s); });
    }
}

void SerialPortWatcher::deliver(const std::shared_ptr<Session>& s) {
    // A handler that opens a nested event loop (a message box) must not have the next edge
    // handled inside it: the loop below takes it when the handler is done.
    if (delivering_) {
        // The loop under way takes the edges; a later one needs a hand-over of its own.
        s->handOverPosted = false;
        return;
    }
    delivering_ = true;
    // Cleared before the queue is read: an edge queued from here on gets a hand-over of its own.
    s->handOverPosted = false;
    while (const std::optional<LineEdge> edge = s->edges.pop())
        handle(*edge);
    // A handler may have reopened the port; what the new session queued meanwhile found this
    // loop busy.
    if (session_ && session_ != s) {
        session_->handOverPosted = false;
        while (const std::optional<LineEdge> edge = session_->edges.pop())
            handle(*edge);
    }
    delivering_ = false;
}

void SerialPortWatcher::handle(const LineEdge& edge) {
    try {
        emit edgeSeen(edge);
    } catch (const RaceTimerError& e) {
        errors_.report(e.what());
    }
}

void SerialPortWatcher::portFailed(const std::shared_ptr<Session>& s,
                                   const SerialLineError& error) {
    if (session_ != s)
        return; // closed or reopened since; the operator closed it on purpose
    close();
    try {
        emit failed(error);
    } catch (const RaceTimerError& e) {
        errors_.report(e.what());
    }
}
