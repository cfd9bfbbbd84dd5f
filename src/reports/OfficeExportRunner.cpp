#include "reports/OfficeExportRunner.h"

#include "reports/ScreenCursor.h"

#include <QMetaObject>
#include <QObject>

#include <condition_variable>
#include <mutex>
#include <utility>

// What the export thread and the receiver's thread share. The mutex guards ended, error and
// abandoned; finished and running belong to the receiver's thread alone.
struct OfficeExportRunner::Shared {
    explicit Shared(QObject& r) : receiver(&r) {}

    // Posts f to the receiver's thread unless the runner has gone. Under the mutex, so that the
    // runner's end and a post never cross.
    void post(std::function<void()> f) {
        const std::lock_guard lock(mutex);
        if (abandoned)
            return;
        QMetaObject::invokeMethod(receiver, std::move(f), Qt::QueuedConnection);
    }

    // On the receiver's thread: the export's end, once.
    void deliver() {
        if (!finished)
            return;
        std::exception_ptr e;
        {
            const std::lock_guard lock(mutex);
            // A hand-over posted by an earlier export, delivered late, while this one runs.
            if (!ended)
                return;
            e = error;
        }
        auto f = std::move(finished);
        finished = nullptr;
        running = false;
        f(e);
    }

    QObject* receiver;
    std::mutex mutex;
    std::condition_variable endedChanged;
    bool ended = false;
    bool abandoned = false;
    std::exception_ptr error;
    std::function<void(std::exception_ptr)> finished;
    bool running = false;
};

namespace {
class QueuedScreenCursor : public ScreenCursor {
public:
    QueuedScreenCursor(std::function<void(std::function<void()>)> post, ScreenCursor& real)
        : post_(std::move(post)), real_(real) {}
    void setScreenCursor(ScreenCursorShape shape) override {
        post_([&real = real_, shape] { real.setScreenCursor(shape); });
    }

private:
    std::function<void(std::function<void()>)> post_;
    ScreenCursor& real_;
};
} // namespace

OfficeExportRunner::OfficeExportRunner(QObject& receiver, std::chrono::milliseconds shutdownWait)
    : shared_(std::make_shared<Shared>(receiver)), shutdownWait_(shutdownWait) {}

OfficeExportRunner::~OfficeExportRunner() {
    const bool ended = waitFor(shutdownWait_);
    {
        // Queued cursors and a late export may outlive the receiver.
        const std::lock_guard lock(shared_->mutex);
        shared_->abandoned = true;
    }
    shared_->finished = nullptr;
    if (ended) {
        if (thread_.joinable())
            thread_.join();
    } else {
        // The export keeps the shared state alive until it ends.
        thread_.detach();
    }
}

bool OfficeExportRunner::running() const {
    return shared_->running;
}

bool OfficeExportRunner::start(std::function<void()> job,
                               std::function<void(std::exception_ptr)> finished) {
    if (shared_->running)
        return false;
    // The last export has handed its end back, so its thread is ending or has ended.
    if (thread_.joinable())
        thread_.join();
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->ended = false;
        shared_->error = nullptr;
    }
    shared_->finished = std::move(finished);
    shared_->running = true;
    thread_ = std::thread([shared = shared_, job = std::move(job)] {
        std::exception_ptr error;
        try {
            job();
        } catch (...) {
            error = std::current_exception();
        }
        {
            const std::lock_guard lock(shared->mutex);
            shared->error = error;
            shared->ended = true;
        }
        shared->endedChanged.notify_all();
        shared->post([shared] { shared->deliver(); });
    });
    return true;
}

bool OfficeExportRunner::waitFor(std::chrono::milliseconds bound) {
    if (!shared_->running)
        return true;
    {
        std::unique_lock lock(shared_->mutex);
        if (!shared_->endedChanged.wait_for(lock, bound, [this] { return shared_->ended; }))
            return false;
    }
    thread_.join();
    // The posted hand-over finds nothing left to do.
    shared_->deliver();
    return true;
}

std::shared_ptr<ScreenCursor> OfficeExportRunner::queuedCursor(ScreenCursor& real) const {
    return std::make_shared<QueuedScreenCursor>(
        [shared = shared_](std::function<void()> f) { shared->post(std::move(f)); }, real);
}
