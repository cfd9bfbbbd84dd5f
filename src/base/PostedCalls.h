#pragma once

#include <functional>
#include <memory>

class QThread;

// Hands calls from any thread to one thread, the receiver's, whose event loop runs them in the
// order they were posted. The calls wait in a queue under a mutex that the posting and the
// running side both take, so a thread sanitizer sees every call made before it runs (it does not
// see the order Qt's own event queue gives). Calls still waiting when the receiver ends are
// dropped, never run.
class PostedCalls {
public:
    using Call = std::function<void()>;
    // A post that may outlive the receiver: once the receiver has ended, it drops every call.
    using Poster = std::function<void(Call)>;

    // thread: where the calls run; the thread that makes the receiver when null.
    explicit PostedCalls(QThread* thread = nullptr);
    // On the receiver's thread, or once that thread has ended.
    ~PostedCalls();
    PostedCalls(const PostedCalls&) = delete;
    PostedCalls& operator=(const PostedCalls&) = delete;

    // From any thread.
    void post(Call call) const;
    Poster poster() const;

private:
    struct Queue;
    class Receiver;
    std::shared_ptr<Queue> queue_;
    std::unique_ptr<Receiver> receiver_;
};
