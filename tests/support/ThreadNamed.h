#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/types.h>

// The kernel id of this process's thread named name (its "comm", as pthread_setname_np set it);
// 0 when there is none.
inline pid_t threadNamed(const std::string& name) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name)
            return static_cast<pid_t>(std::stol(task.path().filename().string()));
    }
    return 0;
}
