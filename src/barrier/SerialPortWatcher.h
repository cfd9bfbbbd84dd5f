#pragma once

#include "barrier/LineEdge.h"
#include "barrier/SerialLine.h"
#include "base/PostedCalls.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

class ErrorReport;
class TickCounter;

// The light barrier's serial component. While the port is open an event thread waits for
// changes of DSR (the finish line, or the only line) and of the start line if one is set,
// records each one as an edge (the tick of the moment it was seen, the line and its new
// state), queues it and waits again at once: it never waits for the UI thread. The UI thread
// (the thread that created the component) takes the queue in order. All handlers run on the UI
// thread, so nothing they touch needs a lock.
class SerialPortWatcher : public QObject {
    Q_OBJECT
public:
    // ticks: read on the event thread the moment a line change is seen; the reading is the
    // edge's tick. errors: where an error of a handler goes. The handlers run from posted events
    // and from close(), and an error must unwind through neither Qt's event dispatch nor the
    // shutdown.
    SerialPortWatcher(SerialLine& line, const TickCounter& ticks, ErrorReport& errors);
    ~SerialPortWatcher();
    SerialPortWatcher(const SerialPortWatcher&) = delete;
    SerialPortWatcher& operator=(const SerialPortWatcher&) = delete;

    // "COM" n: the port the next open opens.
    std::uint8_t port() const { return port_; }
    void setPort(std::uint8_t port) { port_ = port; }
    const SerialLineSettings& settings() const { return settings_; }

    // Closes first when open, then watches DSR and startLine, if one is given, until the next
    // close. Raises RaceTimerError "Unable to open com port: " or "Unable to set com state: "
    // with the system error number; a failed open leaves the port closed and signals neither
    // opened nor closed.
    void open(std::optional<ModemLine> startLine = std::nullopt);
    // Ends the event thread, releases the device and handles the edges still queued. Nothing
    // happens when the port is closed. Raises nothing: a handler's error goes to the error report.
    void close();
    bool connected() const { return session_ != nullptr; }

    // What the event thread's priority request brought, while open. The open waits for the
    // answer at most kPriorityWait; one that comes later is announced by waitPriorityKnown.
    std::optional<SerialLine::WaitPriority> waitPriority() const;
    static constexpr std::chrono::milliseconds kPriorityWait{2000};

    SerialLine& line() { return line_; }

signals:
    // One edge of a watched line, in the order the edges happened.
    void edgeSeen(const LineEdge& edge);
    void opened();
    void closed();
    // The open port failed (device gone, wait failed). By then the port is closed, closed has
    // been signalled and every edge seen before the failure has been handled; error tells which
    // call failed and why.
    void failed(const SerialLineError& error);
    // The event thread's priority request was answered after opened: waitPriority tells now.
    void waitPriorityKnown();

private:
    struct Session;

    void run(std::shared_ptr<Session> session);
    void relay(std::shared_ptr<Session> session);
    void priorityAnswered(const std::shared_ptr<Session>& session);
    void deliver(const std::shared_ptr<Session>& session);
    void handle(const LineEdge& edge);
    void portFailed(const std::shared_ptr<Session>& session, const SerialLineError& error);

    SerialLine& line_;
    const TickCounter& ticks_;
    ErrorReport& errors_;
    SerialLineSettings settings_;
    std::uint8_t port_ = 0;
    PostedCalls toUiThread_;           // hand-overs run on the UI thread
    std::shared_ptr<Session> session_; // set while open
    std::thread thread_;               // waits for the line, stamps and queues each edge
    std::thread relay_;                // posts the hand-over of queued edges to the UI thread
    bool delivering_ = false; // an edge's handler runs; a nested event loop must not take the next
    bool closing_ = false;
};
