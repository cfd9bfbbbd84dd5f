#include "barrier/TComPort.h"

#include "base/RaceTimerError.h"

#include <QMetaObject>
#include <QObject>

#include <deque>
#include <mutex>
#include <string>
#include <system_error>

// State shared by the UI thread and one run of the event thread.
struct TComPort::Session {
    std::mutex m;
    std::deque<LineEdge> edges; // seen, not yet handled
    bool failed = false;
    int error = 0;
    std::optional<SerialLine::WaitPriority> priority;
    std::atomic<bool> stop{false};

    void fail(int e) {
        std::lock_guard lk(m);
        if (!failed) {
            failed = true;
            error = e;
        }
    }
    std::optional<LineEdge> next() {
        std::lock_guard lk(m);
        if (edges.empty())
            return std::nullopt;
        LineEdge e = edges.front();
        edges.pop_front();
        return e;
    }
};

TComPort::TComPort(SerialLine& line) : line_(line), receiver_(std::make_unique<QObject>()) {}

TComPort::~TComPort() {
    // The owner's handlers may already be gone.
    OnEdge = nullptr;
    OnOpen = nullptr;
    OnClose = nullptr;
    OnFailure = nullptr;
    ReportError = nullptr;
    Close();
}

void TComPort::Open() {
    Close();
    if (const int e = line_.open(port_))
        throw RaceTimerError("Unable to open com port: " + std::to_string(e));
    int e = line_.configure(settings_);
    if (e == 0)
        e = line_.setDtr(true);
    if (e == 0)
        e = line_.setRts(false);
    if (e != 0) {
        line_.close();
        throw RaceTimerError("Unable to set com state: " + std::to_string(e));
    }
    auto session = std::make_shared<Session>();
    try {
        thread_ = std::thread(&TComPort::run, this, session);
    } catch (const std::system_error& err) {
        line_.close();
        throw RaceTimerError("Unable to open com port: " + std::to_string(err.code().value()));
    }
    session_ = std::move(session);
    if (OnOpen)
        OnOpen();
}

void TComPort::Close() {
    if (!session_ || closing_)
        return;
    closing_ = true;
    const std::shared_ptr<Session> s = session_;
    s->stop = true;
    line_.interruptWait();
    thread_.join();
    line_.close();
    session_.reset();
    closing_ = false;
    // What the thread saw before it ended is still a start or a finish. Inside a handler the
    // delivery under way takes the rest in order.
    if (!delivering_)
        deliver(s);
    if (OnClose)
        OnClose();
}

std::optional<SerialLine::WaitPriority> TComPort::waitPriority() const {
    if (!session_)
        return std::nullopt;
    std::lock_guard lk(session_->m);
    return session_->priority;
}

void TComPort::run(std::shared_ptr<Session> s) {
    const SerialLine::WaitPriority priority = line_.raiseWaitPriority();
    {
        std::lock_guard lk(s->m);
        s->priority = priority;
    }
    // The level the line is at now is where the first edge starts from.
    SerialLine::LineChanges last;
    if (const int e = line_.readLineChanges(last))
        s->fail(e);
    while (!s->failed && !s->stop) {
        const SerialLine::WaitResult r = line_.waitForDsrChange();
        // Only Close and a failed read interrupt, and both mean the end; retrying a wait that
        // keeps failing would spin.
        if (r.kind == SerialLine::Wait::Interrupted)
            break;
        if (r.kind == SerialLine::Wait::Failed) {
            s->fail(r.error);
            break;
        }
        // The tick first: everything after it would make the edge late.
        const std::int32_t tick = StampTick ? StampTick() : 0;
        SerialLine::LineChanges now;
        if (const int e = line_.readLineChanges(now)) {
            s->fail(e);
            break;
        }
        const std::vector<std::uint32_t> statuses =
            DsrEdgeStatuses(last.status, now.status, now.dsrChanges);
        last = now;
        if (statuses.empty())
            continue;
        bool wasEmpty = false;
        {
            std::lock_guard lk(s->m);
            wasEmpty = s->edges.empty();
            for (std::uint32_t status : statuses)
                s->edges.push_back({tick, status});
        }
        // One hand-over takes every edge queued by then; the thread goes straight back to
        // waiting, however long the UI thread takes to get to it.
        if (wasEmpty)
            QMetaObject::invokeMethod(
                receiver_.get(), [this, s] { deliver(s); }, Qt::QueuedConnection);
    }
    line_.discardInput();
    bool failed = false;
    {
        std::lock_guard lk(s->m);
        failed = s->failed;
    }
    if (failed)
        QMetaObject::invokeMethod(
            receiver_.get(), [this, s] { portFailed(s); }, Qt::QueuedConnection);
}

void TComPort::deliver(const std::shared_ptr<Session>& s) {
    // A handler that opens a nested event loop (a message box) must not have the next edge
    // handled inside it: the loop below takes it when the handler is done.
    if (delivering_)
        return;
    delivering_ = true;
    while (const std::optional<LineEdge> edge = s->next())
        handle(*edge);
    // A handler may have reopened the port; what the new session queued meanwhile found this
    // loop busy.
    if (session_ && session_ != s) {
        while (const std::optional<LineEdge> edge = session_->next())
            handle(*edge);
    }
    delivering_ = false;
}

void TComPort::handle(const LineEdge& edge) {
    if (!OnEdge)
        return;
    try {
        OnEdge(edge);
    } catch (const RaceTimerError& e) {
        if (ReportError)
            ReportError(e.what());
    }
}

void TComPort::portFailed(const std::shared_ptr<Session>& s) {
    if (session_ != s)
        return; // closed or reopened since; the operator closed it on purpose
    int error = 0;
    {
        std::lock_guard lk(s->m);
        error = s->error;
    }
    Close();
    if (OnFailure) {
        try {
            OnFailure(error);
        } catch (const RaceTimerError& e) {
            if (ReportError)
                ReportError(e.what());
        }
    }
}
