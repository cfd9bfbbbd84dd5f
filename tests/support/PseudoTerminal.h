#pragma once

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

// A pseudo terminal: a character device that behaves like a serial port without modem lines.
// Tests reach it under serial-port names in a temporary device folder, never in /dev.
class PseudoTerminal {
public:
    PseudoTerminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            return;
        char name[128];
        if (ptsname_r(master_, name, sizeof name) == 0)
            slave_ = name;
    }
    ~PseudoTerminal() {
        if (master_ >= 0)
            ::close(master_);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool ok() const { return !slave_.empty(); }
    const std::string& slavePath() const { return slave_; }

private:
    int master_ = -1;
    std::string slave_;
};

// A fresh folder that stands in for /dev, removed with everything in it.
class DeviceFolder {
public:
    DeviceFolder() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() /
                ("racetimer-dev-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~DeviceFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    DeviceFolder(const DeviceFolder&) = delete;
    DeviceFolder& operator=(const DeviceFolder&) = delete;

    std::string path() const { return path_.string(); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

    void link(const std::string& name, const std::string& target) const {
        std::filesystem::create_symlink(target, path_ / name);
    }
    void regularFile(const std::string& name) const {
        std::ofstream(path_ / name) << "not a device\n";
    }

private:
    std::filesystem::path path_;
};
