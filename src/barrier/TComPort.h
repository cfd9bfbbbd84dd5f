#pragma once

#include "barrier/SerialLine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class QObject;

// The light barrier's serial component. While the port is open an event thread waits for DSR
// changes and hands each one to the UI thread (the thread that created the component), then
// blocks until OnDSR has run there. All handlers run on the UI thread, so nothing they touch
// needs a lock.
class TComPort {
public:
    explicit TComPort(SerialLine& line);
    ~TComPort();
    TComPort(const TComPort&) = delete;
    TComPort& operator=(const TComPort&) = delete;

    // "COM" n; 0 = no light barrier.
    std::uint8_t Port() const { return port_; }
    void SetPort(std::uint8_t port) { port_ = port; }
    // Free value kept for the owner; the light barrier keeps its polarity here.
    std::int32_t Tag() const { return tag_; }
    void SetTag(std::int32_t tag) { tag_ = tag; }
    const SerialLineSettings& Settings() const { return settings_; }

    // Called on the event thread the moment a line change is seen; what it returns is the
    // event's tick (EventTick). Set before Open.
    std::function<std::int32_t()> StampTick;

    std::function<void()> OnDSR;
    std::function<void()> OnOpen;
    std::function<void()> OnClose;
    // The open port failed (device gone, wait failed). By then the port is closed and OnClose
    // has run; the argument is the system error number.
    std::function<void(int error)> OnFailure;

    // Closes first when open. Raises RaceTimerError "Unable to open com port: " or "Unable to
    // set com state: " with the system error number; a failed open leaves the port closed and
    // raises neither OnOpen nor OnClose.
    void Open();
    // Ends the event thread and releases the device. An event already handed over is still
    // handled here, before the thread is joined. Nothing happens when the port is closed.
    void Close();
    bool Connected() const { return session_ != nullptr; }

    // The modem-status word of the open port. While OnDSR runs, the word read on the event
    // thread when the change was seen: the line may have changed back since, while the UI thread
    // was busy. Empty when closed or when the read fails; a failed read is a port failure and
    // ends in OnFailure after the current event.
    std::optional<std::uint32_t> ReadModemStatus();
    // While OnDSR runs: what StampTick gave when the change was seen. Empty otherwise.
    std::optional<std::int32_t> EventTick() const { return inHandler_ ? eventTick_ : std::nullopt; }

    SerialLine& line() { return line_; }

private:
    struct Session;

    void run(std::shared_ptr<Session> session);
    void deliver(const std::shared_ptr<Session>& session);
    void runHandler(Session& session);
    void portFailed(const std::shared_ptr<Session>& session);
    void refuseInsideHandler(const char* what) const;

    SerialLine& line_;
    SerialLineSettings settings_;
    std::uint8_t port_ = 0;
    std::int32_t tag_ = 0;
    std::unique_ptr<QObject> receiver_; // lives in the UI thread; hand-overs are posted to it
    std::shared_ptr<Session> session_;  // set while open
    std::thread thread_;
    bool inHandler_ = false;
    std::uint32_t eventStatus_ = 0;         // while OnDSR runs
    std::optional<std::int32_t> eventTick_; // while OnDSR runs
};
