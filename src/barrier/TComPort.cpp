#include "barrier/TComPort.h"

#include "app/RaceTimerError.h"

#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>

// State shared by the UI thread and one run of the event thread.
struct TComPort::Session {
    std::mutex m;
    std::condition_variable cv;
    bool pending = false; // an event waits for the UI thread
    // The pending event as the event thread saw it.
    std::uint32_t status = 0;
    std::optional<std::int32_t> tick;
    bool ended = false;
    bool failed = false;
    int error = 0;
    std::atomic<bool> stop{false};

    void fail(int e) {
        std::lock_guard lk(m);
        if (!failed) {
            failed = true;
            error = e;
        }
    }
};

TComPort::TComPort(SerialLine& line) : line_(line), receiver_(std::make_unique<QObject>()) {}

TComPort::~TComPort() {
    // The owner's handlers may already be gone.
    OnDSR = nullptr;
    OnOpen = nullptr;
    OnClose = nullptr;
    OnFailure = nullptr;
    Close();
}

void TComPort::refuseInsideHandler(const char* what) const {
    // Joining the event thread from its own hand-over would wait for ever.
    if (inHandler_)
        throw RaceTimerError(std::string("Unable to ") + what + " com port inside its DSR event");
}

void TComPort::Open() {
    refuseInsideHandler("open");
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
    if (!session_)
        return;
    refuseInsideHandler("close");
    const std::shared_ptr<Session> s = session_;
    s->stop = true;
    line_.interruptWait();

    std::exception_ptr handlerError;
    {
        std::unique_lock lk(s->m);
        for (;;) {
            s->cv.wait(lk, [&] { return s->pending || s->ended; });
            if (!s->pending)
                break;
            lk.unlock();
            try {
                runHandler(*s);
            } catch (...) {
                // The close must finish first; the error is raised again below.
                if (!handlerError)
                    handlerError = std::current_exception();
            }
            lk.lock();
        }
    }
    thread_.join();
    line_.close();
    session_.reset();
    if (OnClose)
        OnClose();
    if (handlerError)
        std::rethrow_exception(handlerError);
}

std::optional<std::uint32_t> TComPort::ReadModemStatus() {
    if (inHandler_)
        return eventStatus_;
    if (!session_)
        return std::nullopt;
    std::uint32_t status = 0;
    if (const int e = line_.readModemStatus(status)) {
        session_->fail(e);
        session_->stop = true;
        line_.interruptWait();
        return std::nullopt;
    }
    return status;
}

void TComPort::run(std::shared_ptr<Session> s) {
    for (;;) {
        if (s->stop)
            break;
        const SerialLine::WaitResult r = line_.waitForDsrChange();
        // Only Close and a failed read interrupt, and both mean the end; retrying a wait that
        // keeps failing would spin.
        if (r.kind == SerialLine::Wait::Interrupted)
            break;
        if (r.kind == SerialLine::Wait::Failed) {
            s->fail(r.error);
            break;
        }
        // Tick and status now, not when the UI thread gets to the event: a long export or a
        // dialog there must neither make a finish late nor let a short pulse go unseen.
        const std::optional<std::int32_t> tick =
            StampTick ? std::optional<std::int32_t>(StampTick()) : std::nullopt;
        std::uint32_t status = 0;
        if (const int e = line_.readModemStatus(status)) {
            s->fail(e);
            break;
        }
        {
            std::lock_guard lk(s->m);
            s->pending = true;
            s->status = status;
            s->tick = tick;
        }
        s->cv.notify_all(); // a Close waiting right now handles the event itself
        QMetaObject::invokeMethod(
            receiver_.get(), [this, s] { deliver(s); }, Qt::QueuedConnection);
        std::unique_lock lk(s->m);
        s->cv.wait(lk, [&] { return !s->pending; });
    }
    line_.discardInput();
    bool failed = false;
    {
        std::lock_guard lk(s->m);
        s->ended = true;
        failed = s->failed;
    }
    s->cv.notify_all();
    if (failed)
        QMetaObject::invokeMethod(
            receiver_.get(), [this, s] { portFailed(s); }, Qt::QueuedConnection);
}

void TComPort::deliver(const std::shared_ptr<Session>& s) {
    {
        std::lock_guard lk(s->m);
        if (!s->pending)
            return; // Close has handled it while it waited
    }
    runHandler(*s);
}

void TComPort::runHandler(Session& s) {
    // Releases the event thread also when the handler raises an error.
    struct Done {
        Session& s;
        bool& inHandler;
        ~Done() {
            inHandler = false;
            {
                std::lock_guard lk(s.m);
                s.pending = false;
            }
            s.cv.notify_all();
        }
    } done{s, inHandler_};
    {
        std::lock_guard lk(s.m);
        eventStatus_ = s.status;
        eventTick_ = s.tick;
    }
    inHandler_ = true;
    if (OnDSR)
        OnDSR();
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
    if (OnFailure)
        OnFailure(error);
}
