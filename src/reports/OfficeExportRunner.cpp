#include "reports/OfficeExportRunner.h"

#include "reports/ScreenCursor.h"

#include <QObject>

#include <condition_variable>
#include <mutex>
#include <utility>

// What the export thread and the receiver's thread share. The mutex guards ended and error;
// finished and running belong to the receiver's thread alone.
struct OfficeExportRunner::Shared {
    explicit Shared(PostedCalls::Poster p) : post(std::move(p)) {}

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

    // Drops what is posted once the runner has gone.
    PostedCalls::Poster post;
    std::mutex mutex;
    std::condition_variable endedChanged;
    bool ended = false;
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
    : toReceiver_(receiver.thread()), shared_(std::make_shared<Shared>(toReceiver_.poster())),
      shutdownWait_(shutdownWait) {}

OfficeExportRunner::~OfficeExportRunner() {
    const bool ended = waitFor(shutdownWait_);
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
    return std::make_shared<QueuedScreenCursor>(toReceiver_.poster(), real);
}
