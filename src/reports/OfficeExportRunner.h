#pragma once

#include "base/PostedCalls.h"

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <thread>

class QObject;
class ScreenCursor;

// Runs one office export at a time on a thread of its own: starting the office takes seconds,
// and the window must go on timing meanwhile. How the export ended (its error, or none) comes
// back on the receiver's thread, through the receiver's event queue.
class OfficeExportRunner {
public:
    // How long the end of the program waits for a running export before it goes on without it.
    static constexpr std::chrono::milliseconds kShutdownWait{5000};

    // receiver: a QObject of the thread that starts the exports (the main window); it outlives
    // the runner.
    explicit OfficeExportRunner(QObject& receiver,
                                std::chrono::milliseconds shutdownWait = kShutdownWait);
    // Waits up to shutdownWait for a running export; one that is still running then is left to
    // end on its own. Nothing reaches the receiver any more.
    ~OfficeExportRunner();
    OfficeExportRunner(const OfficeExportRunner&) = delete;
    OfficeExportRunner& operator=(const OfficeExportRunner&) = delete;

    // From the start of an export until its end has been handed back.
    bool running() const;
    // Runs job on the export thread and then hands its end to finished (nullptr: no error) on
    // the receiver's thread. While an export runs it does nothing and returns false.
    bool start(std::function<void()> job, std::function<void(std::exception_ptr)> finished);
    // Waits up to bound for the running export; when it has ended, hands its end over at once.
    // true when no export runs any more.
    bool waitFor(std::chrono::milliseconds bound);
    // A cursor for the export thread: each change is carried out by real on the receiver's
    // thread, in order. It may outlive the runner; changes after the runner has gone are dropped.
    std::shared_ptr<ScreenCursor> queuedCursor(ScreenCursor& real) const;

private:
    struct Shared;
    // First: it ends last, and with it every hand-over still on its way.
    PostedCalls toReceiver_;
    std::shared_ptr<Shared> shared_;
    std::chrono::milliseconds shutdownWait_;
    std::thread thread_;
};
