#pragma once

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// A program a test starts and ends: SIGTERM and a wait when the object goes, and SIGTERM from
// the kernel when the test program dies first. Started by fork and exec, which the thread
// sanitizer follows (a vfork-like spawn, as QProcess does, hides every later lock of the thread
// from it).
class ChildProcess {
public:
    // argv[0] is the program's path. output: where its standard output goes (-1: /dev/null);
    // its standard error goes to /dev/null. inChild runs in the child before the program starts and
    // may only make system calls; false from it ends the child.
    explicit ChildProcess(const std::vector<std::string>& argv, int output = -1,
                          const std::function<bool()>& inChild = {}) {
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ != 0)
            return;
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(125);
        const int none = ::open("/dev/null", O_RDWR);
        const int out = output >= 0 ? output : none;
        if (none < 0 || ::dup2(none, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(none, 2) < 0)
            ::_exit(126);
        if (inChild && !inChild())
            ::_exit(124);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ~ChildProcess() { stop(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // Whether it still runs; false once it has ended (and has been waited for).
    bool running() {
        if (pid_ <= 0)
            return false;
        if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        return true;
    }
    void stop() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, &status_, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int status_ = 0;
};
