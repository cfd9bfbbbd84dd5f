#pragma once

#include "support/ChildProcess.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

// A D-Bus daemon of the test's own, listening on a socket in a folder of its own; ended, and
// the folder removed, with the object.
class PrivateBus {
public:
    static constexpr const char* kDaemon = "/usr/bin/dbus-daemon";

    // config: the configuration's elements beside where it listens and how clients authenticate
    // (the bus's type, its policies, folders it includes).
    explicit PrivateBus(const std::string& config) {
        if (::access(kDaemon, X_OK) != 0) {
            failure_ = "dbus-daemon is not installed (Debian package dbus-daemon)";
            return;
        }
        char folder[] = "/tmp/racetimer-bus-XXXXXX";
        if (::mkdtemp(folder) == nullptr || ::chmod(folder, 0755) != 0) {
            failure_ = "cannot make a folder for the bus";
            return;
        }
        folder_ = folder;
        const std::string file = folder_ + "/bus.conf";
        std::ofstream(file)
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
               "1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig>\n"
            << "  <listen>unix:path=" << folder_ << "/socket</listen>\n  <auth>EXTERNAL</auth>\n"
            << config << "\n</busconfig>\n";
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            failure_ = "no pipe for the bus's address";
            return;
        }
        daemon_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{kDaemon, "--config-file=" + file, "--nofork",
                                     "--print-address=1"},
            ends[1]);
        ::close(ends[1]);
        // The daemon prints its address once it listens.
        std::string line;
        char c = 0;
        for (;;) {
            pollfd p{ends[0], POLLIN, 0};
            if (::poll(&p, 1, 10'000) <= 0 || ::read(ends[0], &c, 1) != 1 || c == '\n')
                break;
            line += c;
        }
        ::close(ends[0]);
        if (line.rfind("unix:", 0) != 0) {
            failure_ = "dbus-daemon did not start";
            return;
        }
        address_ = line;
    }
    ~PrivateBus() {
        daemon_.reset();
        if (!folder_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // The bus's D-Bus address; empty when it did not start, and failure says why.
    const std::string& address() const { return address_; }
    const std::string& failure() const { return failure_; }
    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
    std::string address_;
    std::string failure_;
    std::unique_ptr<ChildProcess> daemon_;
};
