#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

#include <unistd.h>

// A folder that stands in for /sys/class/tty, the kernel's list of terminals: each terminal
// with hardware behind it has a device link, a built-in port (ttyS) also its UART type.
class FakeTtyClass {
public:
    FakeTtyClass() {
        std::random_device rd;
        root_ = std::filesystem::temp_directory_path() /
                ("racetimer-sys-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(root_ / "class");
        std::filesystem::create_directories(root_ / "devices");
    }
    ~FakeTtyClass() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    FakeTtyClass(const FakeTtyClass&) = delete;
    FakeTtyClass& operator=(const FakeTtyClass&) = delete;

    // What stands for /sys/class/tty.
    std::string path() const { return (root_ / "class").string(); }

    // A port with hardware behind it; uartType, when given, is its type file's text.
    void port(const std::string& name, const char* uartType = nullptr) const {
        const auto entry = root_ / "class" / name;
        std::filesystem::create_directories(entry);
        std::filesystem::create_directories(root_ / "devices" / name);
        std::filesystem::create_directory_symlink(root_ / "devices" / name, entry / "device");
        if (uartType)
            std::ofstream(entry / "type") << uartType;
    }
    // A terminal without hardware, as a virtual console or a pseudo terminal is listed.
    void virtualTerminal(const std::string& name) const {
        std::filesystem::create_directories(root_ / "class" / name);
    }

private:
    std::filesystem::path root_;
};
