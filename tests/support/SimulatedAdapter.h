#pragma once

#include <chrono>
#include <cstdint>
#include <string>

struct SimAdapterPage;

// The far end of the simulated USB serial adapter (/dev/ttyUSB0 = "COM5") that the library
// racetimer_simadapter provides to a program started with it in LD_PRELOAD and
// RACETIMER_SIM_ADAPTER naming the control file. A test, a benchmark or simadapter-ctl
// switches the adapter's input lines, pulls it out and reads what the program set, from any
// thread or process. Every call is thread-safe.
class SimulatedAdapter {
public:
    enum class Mode {
        Create, // a fresh adapter: lines low, nothing open; replaces what the file held
        Attach, // the adapter the file already holds
    };

    // Throws std::runtime_error when the file cannot be made or holds no adapter.
    explicit SimulatedAdapter(std::string controlFile, Mode mode = Mode::Create);
    ~SimulatedAdapter();
    SimulatedAdapter(const SimulatedAdapter&) = delete;
    SimulatedAdapter& operator=(const SimulatedAdapter&) = delete;

    const std::string& controlFile() const { return path_; }

    // Switch an input line. Each returns the CLOCK_BOOTTIME stamp (ns) taken right before the
    // switch: the edge's time at its source. Setting the level a line has is no edge.
    std::int64_t setDsr(bool on);
    std::int64_t setCts(bool on);
    std::int64_t setDcd(bool on);
    std::int64_t setRing(bool on);

    bool dsr() const;
    bool cts() const;
    // How often DSR changed, as the driver's counter (TIOCGICOUNT) tells it.
    std::uint32_t dsrChanges() const;

    // Pulled out: every call on an open descriptor fails with EIO, a blocked modem-status
    // wait wakes with EIO, and the device is gone from the device folder.
    void unplug();
    // Plugged in again: a new device. Descriptors of the old one stay dead.
    void plugIn();

    // What the program did to the device. DTR and RTS drop when the device closes, unless
    // the program cleared HUPCL.
    bool dtr() const;
    bool rts() const;
    bool isOpen() const;
    bool exclusive() const;
    bool lowLatencyRequested() const; // ever asked for since the adapter was made
    bool lowLatency() const;          // in force now
    // Threads blocked in a modem-status wait on the device now.
    int waiters() const;
    // Waits until a thread blocks in the modem-status wait; false when none did in time.
    bool waitForWaiter(std::chrono::milliseconds timeout) const;

    // Whether the library is loaded in this process (tests skip without it).
    static bool preloaded();
    static std::int64_t bootTimeNs();
    // A stamp as the program's tick counter reads it: milliseconds since boot, cut to 32 bits.
    static std::int32_t tickOf(std::int64_t bootTimeNs) {
        return static_cast<std::int32_t>(
            static_cast<std::uint32_t>(static_cast<std::uint64_t>(bootTimeNs) / 1000000u));
    }

private:
    std::int64_t setLine(int line, bool on);
    std::uint32_t outputs() const;

    std::string path_;
    SimAdapterPage* page_ = nullptr;
    int fd_ = -1;
};
