#pragma once

#include "barrier/SerialLine.h"
#include "barrier/WaitInterrupter.h"

#include <string>

// Serial ports through termios and the modem-control ioctls. "COM" n is found in the device
// folder by ComDevicePath. DSR changes come from the kernel's modem-status wait (TIOCMIWAIT);
// drivers without it (ENOTTY or EINVAL, as CP210x adapters answer) are polled every 1 ms.
class PosixSerialLine : public SerialLine {
public:
    explicit PosixSerialLine(std::string deviceFolder = "/dev");
    ~PosixSerialLine() override;
    PosixSerialLine(const PosixSerialLine&) = delete;
    PosixSerialLine& operator=(const PosixSerialLine&) = delete;

    bool probe(int port) override;
    int open(int port) override;
    int configure(const SerialLineSettings& settings) override;
    int setDtr(bool on) override;
    int setRts(bool on) override;
    void close() override;
    int readModemStatus(std::uint32_t& status) override;
    WaitResult waitForDsrChange() override;
    void interruptWait() override;
    void discardInput() override;

    bool isOpen() const { return fd_ >= 0; }
    // Whether the driver lacked the modem-status wait and the lines are polled.
    bool pollsModemLines() const { return pollModem_; }

private:
    int setLine(int bit, bool on);
    WaitResult waitByKernel();
    WaitResult pollLines();

    std::string folder_;
    int fd_ = -1;
    bool pollModem_ = false;
    int lastDsr_ = -1;       // DSR level the poll saw last
    long lastDsrCount_ = -1; // the driver's DSR change counter at the last change
    WaitInterrupter interrupter_;
};
