#pragma once

#include <array>
#include <cstdint>
#include <system_error>

// Modem-status word bits, as the Windows serial API reports them. DSR carries the finish line
// (or the only line), one of the others the start gate; the whole word is compared to tell a
// real change from a repeated event.
namespace ModemStatus {
inline constexpr std::uint32_t kCtsOn = 0x10;
inline constexpr std::uint32_t kDsrOn = 0x20;
inline constexpr std::uint32_t kRingOn = 0x40;
inline constexpr std::uint32_t kRlsdOn = 0x80;
} // namespace ModemStatus

// The four input lines of a serial port.
enum class ModemLine { Dsr, Cts, Dcd, Ring };
inline constexpr std::array<ModemLine, 4> kModemLines{ModemLine::Dsr, ModemLine::Cts,
                                                      ModemLine::Dcd, ModemLine::Ring};

constexpr std::uint32_t modemBit(ModemLine line) {
    switch (line) {
    case ModemLine::Dsr:
        return ModemStatus::kDsrOn;
    case ModemLine::Cts:
        return ModemStatus::kCtsOn;
    case ModemLine::Dcd:
        return ModemStatus::kRlsdOn;
    case ModemLine::Ring:
        return ModemStatus::kRingOn;
    }
    return 0;
}

// "DSR", "CTS", "DCD", "RI": as the operator finds them on the connector.
const char* modemLineName(ModemLine line);

enum class Parity { None, Odd, Even, Mark, Space };
enum class StopBits { One, OneAndHalf, Two };

// Line format and buffers applied when a port opens. Nothing travels on the data lines; the
// light barrier only switches DSR, fed from DTR.
struct SerialLineSettings {
    int baudRate = 9600;
    int dataBits = 5;
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
    bool hardwareFlow = false;
    int readBufSize = 64;
    int writeBufSize = 64;
};

// What a call on the serial line failed at, with the system's reason; none when it worked.
// The messages the operator reads are made by SerialPortWatcher and LightBarrier.
struct SerialLineError {
    enum class Failed { Nothing, Open, Configure, SetDtr, SetRts, ReadLines, Wait };

    Failed failed = Failed::Nothing;
    // The system's error (errno): value() its number, message() its text.
    std::error_code reason;

    static SerialLineError of(Failed failed, int systemError) {
        return {failed, std::error_code(systemError, std::generic_category())};
    }
    explicit operator bool() const { return failed != Failed::Nothing; }
    bool operator==(const SerialLineError&) const = default;
};

// The operating system's serial port, reduced to what the light barrier needs. Every call but
// interruptWait comes from one thread at a time: the UI thread, or the port's event thread
// while it waits.
class SerialLine {
public:
    enum class Wait { Changed, Interrupted, Failed };
    struct WaitResult {
        Wait kind;
        std::error_code reason; // with Failed
    };

    virtual ~SerialLine() = default;

    // Whether "COM" port exists. The probe never opens the device, so it cannot tell whether
    // another program holds it: the open says so.
    virtual bool probe(int port) = 0;

    // Opens "COM" port for this program alone and clears an earlier interruptWait.
    virtual SerialLineError open(int port) = 0;
    virtual SerialLineError configure(const SerialLineSettings& settings) = 0;
    virtual SerialLineError setDtr(bool on) = 0;
    virtual SerialLineError setRts(bool on) = 0;
    // Releases the device; harmless when it is not open.
    virtual void close() = 0;

    virtual SerialLineError readModemStatus(std::uint32_t& status) = 0;

    // The modem-status word and how many times each input line changed since the last call (or
    // since the open), read so that they agree. Where the driver counts no changes, the count is
    // the backend's best estimate: 1 when the line differs from the level it reported last,
    // otherwise 2 for the one line the last wait watched when the driver ended that wait (a
    // pulse), 0 after a poll.
    struct LineChanges {
        std::uint32_t status = 0;
        std::array<int, 4> changes{}; // by ModemLine

        int& of(ModemLine line) { return changes[static_cast<std::size_t>(line)]; }
        int of(ModemLine line) const { return changes[static_cast<std::size_t>(line)]; }
    };
    virtual SerialLineError readLineChanges(LineChanges& changes) = 0;

    // Blocks the event thread until one of the lines (ModemStatus bits) changes, interruptWait
    // is called or the wait fails. A change that came after the last readLineChanges, while
    // nobody waited, ends it at once.
    virtual WaitResult waitForLineChange(std::uint32_t lines) = 0;
    // Callable from any thread. Wakes a blocked wait and makes every later wait return
    // Interrupted at once, until the next open.
    virtual void interruptWait() = 0;

    // Drops whatever the receive buffer holds.
    virtual void discardInput() = 0;

    // Called once by the waiting thread itself before its first wait: raises that thread's
    // scheduling priority where the system allows it, so that a change is stamped the moment
    // it happens also on a busy machine. Tells what is in force.
    struct WaitPriority {
        // Who granted it: the process's own limit (RLIMIT_RTPRIO, or root) or RealtimeKit.
        enum class Grant { Limit, RealtimeKit };
        bool realtime = false;
        int priority = 0;        // the real-time priority, when realtime
        std::error_code refused; // why, when the request was made and refused
        Grant grantedBy = Grant::Limit;
    };
    virtual WaitPriority raiseWaitPriority() { return {}; }
};
