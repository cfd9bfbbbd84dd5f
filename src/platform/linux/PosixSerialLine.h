#pragma once

#include "barrier/SerialLine.h"
#include "platform/linux/RealtimeKitClient.h"
#include "platform/linux/WaitInterrupter.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>

// Serial ports through termios and the modem-control ioctls. "COM" n is found in the device
// folder by comDevicePath; the probe looks it up in the kernel's list of terminals (ttyClassFolder,
// /sys/class/tty) and never opens it: opening a tty raises DTR and RTS and closing drops them,
// which resets boards and hangs up modems that other programs use. DSR changes come from the
// kernel's modem-status wait (TIOCMIWAIT) and are counted by the driver's change counter
// (TIOCGICOUNT); drivers without the wait (ENOTTY or EINVAL, as CP210x adapters answer) are polled
// every 1 ms. Each wait watches the lines it is given (DSR, and the start gate's line).
class PosixSerialLine : public SerialLine {
public:
    explicit PosixSerialLine(std::string deviceFolder = "/dev",
                             std::string ttyClassFolder = "/sys/class/tty");
    ~PosixSerialLine() override;
    PosixSerialLine(const PosixSerialLine&) = delete;
    PosixSerialLine& operator=(const PosixSerialLine&) = delete;

    // A device the kernel lists with hardware behind it (a device link; a built-in port ttyS
    // whose UART type reads 0 has none) and a character device in the device folder.
    bool probe(int port) override;
    SerialLineError open(int port) override;
    SerialLineError configure(const SerialLineSettings& settings) override;
    SerialLineError setDtr(bool on) override;
    SerialLineError setRts(bool on) override;
    void close() override;
    SerialLineError readModemStatus(std::uint32_t& status) override;
    SerialLineError readLineChanges(LineChanges& changes) override;
    WaitResult waitForLineChange(std::uint32_t lines) override;
    void interruptWait() override;
    void discardInput() override;
    // SCHED_FIFO at kWaitPriority, or at the highest RLIMIT_RTPRIO allows; where the limit
    // allows none, SCHED_RR from RealtimeKit; none when the environment has
    // RACETIMER_REALTIME=0.
    WaitPriority raiseWaitPriority() override;
    static constexpr int kWaitPriority = 20;
    // Where raiseWaitPriority finds RealtimeKit; the system bus unless set.
    void setRealtimeKit(RealtimeKitClient client) { realtimeKit_ = std::move(client); }

    bool isOpen() const { return fd_ >= 0; }
    // Whether the driver lacked the modem-status wait and the lines are polled.
    bool pollsModemLines() const { return pollModem_; }

private:
    SerialLineError setLine(int bit, bool on, SerialLineError::Failed failed);
    WaitResult waitByKernel(std::uint32_t lines);
    WaitResult pollLines(std::uint32_t lines);

    std::string folder_;
    std::string ttyClass_;
    int fd_ = -1;
    bool pollModem_ = false;
    bool kernelWoke_ = false;         // the last wait was ended by the kernel's modem-status wait
    std::uint32_t lastWaitLines_ = 0; // the lines the last wait watched
    // By ModemLine: the level readLineChanges reported last, and the driver's change counter
    // then; -1 before the first read.
    std::array<int, 4> lastLevel_{-1, -1, -1, -1};
    std::array<long, 4> lastCount_{-1, -1, -1, -1};
    WaitInterrupter interrupter_;
    RealtimeKitClient realtimeKit_;
};
