#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

// Root may read and write every file, so a test of what a read-only file or folder does proves
// nothing as root. Such a test starts with
//
//     if (rerunAsOrdinaryUser())
//         return;
//
// Run as root, it runs the same test again in a child process of this test program as the user
// nobody, with a home folder of its own, and fails when the child fails (the child's output
// shows why); it returns true, and the caller's body is not run as root. Run as any other user it
// returns false and the body runs.
inline bool rerunAsOrdinaryUser() {
    if (::geteuid() != 0)
        return false;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter =
        std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();

    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) {
        ADD_FAILURE() << "there is no user nobody to run this test as";
        return true;
    }
    char program[PATH_MAX] = {};
    const ssize_t length = ::readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0) {
        ADD_FAILURE() << "cannot find this test program";
        return true;
    }
    if (::access(program, R_OK | X_OK) != 0) {
        ADD_FAILURE() << "cannot find this test program";
        return true;
    }
    char home[] = "/tmp/racetimer-nobody-XXXXXX";
    if (::mkdtemp(home) == nullptr || ::chown(home, nobody->pw_uid, nobody->pw_gid) != 0) {
        ADD_FAILURE() << "cannot make a home folder for the user nobody";
        return true;
    }

    ::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        // Groups first: once the user id is given up, they can no longer be changed.
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
            ::setuid(nobody->pw_uid) != 0 || ::geteuid() == 0)
            ::_exit(126);
        ::setenv("HOME", home, 1);
        ::unsetenv("XDG_RUNTIME_DIR");
        if (::chdir(home) != 0)
            ::_exit(126);
        char* const argv[] = {program, const_cast<char*>(filter.c_str()), nullptr};
        ::execv(program, argv);
        ::_exit(127);
    }
    int status = 0;
    const bool waited = child > 0 && ::waitpid(child, &status, 0) == child;
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    EXPECT_TRUE(waited) << "the child could not be started";
    if (waited) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << test->name() << " failed as the user nobody (status " << status
            << "; 126: the user could not be switched, 127: the program could not be started, "
               "1: the test failed, see above)";
    }
    return true;
}
