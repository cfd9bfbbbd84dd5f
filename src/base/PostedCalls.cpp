#include "base/PostedCalls.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <deque>
#include <mutex>
#include <utility>

namespace {
QEvent::Type callsWaiting() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// A receiver made for a thread that already runs is read there: its making is ordered before
// that under this lock (Qt orders it too, unseen by the sanitizer).
std::mutex receiversMade;
} // namespace

struct PostedCalls::Queue {
    // Under the mutex. One event on its way serves any number of calls, so Qt's queue never
    // holds more than one per receiver.
    void wakeReceiver() {
        if (eventPosted || !receiver)
            return;
        eventPosted = true;
        QCoreApplication::postEvent(receiver, new QEvent(callsWaiting()));
    }

    void post(Call call) {
        const std::lock_guard lock(mutex);
        // Null once the receiver has ended; the call goes when this returns, outside the lock.
        if (!receiver)
            return;
        calls.push_back(std::move(call));
        wakeReceiver();
    }

    std::mutex mutex;
    QObject* receiver = nullptr;
    std::deque<Call> calls;
    bool eventPosted = false;
};

class PostedCalls::Receiver : public QObject {
public:
    explicit Receiver(std::shared_ptr<Queue> queue) : queue_(std::move(queue)) {}

    bool event(QEvent* e) override {
        if (e->type() != callsWaiting())
            return QObject::event(e);
        // A call may end the receiver: from then on only the local copy holds the queue.
        std::shared_ptr<Queue> queue;
        {
            const std::lock_guard made(receiversMade);
            queue = queue_;
        }
        {
            const std::lock_guard lock(queue->mutex);
            queue->eventPosted = false;
        }
        for (;;) {
            Call call;
            {
                const std::lock_guard lock(queue->mutex);
                // Empty too once a call has ended the receiver.
                if (queue->calls.empty())
                    return true;
                call = std::move(queue->calls.front());
                queue->calls.pop_front();
                // A call that runs a nested event loop (a message box) has the next ones run
                // inside it, as Qt runs its own queued calls.
                if (!queue->calls.empty())
                    queue->wakeReceiver();
            }
            call();
        }
    }

private:
    std::shared_ptr<Queue> queue_;
};

PostedCalls::PostedCalls(QThread* thread) : queue_(std::make_shared<Queue>()) {
    {
        const std::lock_guard made(receiversMade);
        receiver_ = std::make_unique<Receiver>(queue_);
        if (thread)
            receiver_->moveToThread(thread);
    }
    const std::lock_guard lock(queue_->mutex);
    queue_->receiver = receiver_.get();
}

PostedCalls::~PostedCalls() {
    std::deque<Call> dropped;
    {
        const std::lock_guard lock(queue_->mutex);
        queue_->receiver = nullptr;
        dropped.swap(queue_->calls);
    }
    // The event on its way goes with the receiver.
    receiver_.reset();
}

void PostedCalls::post(Call call) const {
    queue_->post(std::move(call));
}

PostedCalls::Poster PostedCalls::poster() const {
    return [queue = queue_](Call call) { queue->post(std::move(call)); };
}
