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
#include <vector>

namespace as_ordinary_user {
// Copies from to to, readable by everybody (executable too when executable); false on failure.
inline bool copyFile(int from, const std::string& to, bool executable) {
    const int out =
        ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, executable ? 0755 : 0644);
    if (out < 0)
        return false;
    bool ok = ::lseek(from, 0, SEEK_SET) == 0;
    char buffer[65536];
    for (ssize_t n = 0; ok && (n = ::read(from, buffer, sizeof buffer)) != 0;) {
        ok = n > 0;
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
            ok = w > 0;
            done += ok ? w : 0;
        }
    }
    return ::close(out) == 0 && ok;
}

// The sanitizers' options (NAME_OPTIONS) for the child: each suppressions= file, whose path the
// child may not reach, is copied into folder, and the option names the copy. Only the options
// that change are returned; ok turns false when a file cannot be copied.
struct Option {
    std::string name;
    std::string value;
};
inline std::vector<Option> sanitizerOptionsFor(const std::string& folder, bool& ok) {
    std::vector<Option> changed;
    ok = true;
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
        const char* options = std::getenv(name);
        if (options == nullptr)
            continue;
        const std::string all = options;
        std::string value;
        bool copied = false;
        // The sanitizers take spaces, commas, colons and line ends between options.
        for (std::size_t begin = 0; begin <= all.size();) {
            std::size_t end = all.find_first_of(" ,:\n\t", begin);
            if (end == std::string::npos)
                end = all.size();
            std::string option = all.substr(begin, end - begin);
            const std::string key = "suppressions=";
            if (option.rfind(key, 0) == 0 && option.size() > key.size()) {
                const std::string copy = folder + "/" + name + ".supp";
                const int in = ::open(option.c_str() + key.size(), O_RDONLY | O_CLOEXEC);
                ok = ok && in >= 0 && copyFile(in, copy, false);
                if (in >= 0)
                    ::close(in);
                option = key + copy;
                copied = true;
            }
            value += option;
            if (end < all.size())
                value += all[end];
            begin = end + 1;
        }
        if (copied)
            changed.push_back({name, value});
    }
    return changed;
}
} // namespace as_ordinary_user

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
//
// The checkout may lie in a folder that only root may enter (/root, a mktemp -d folder): the
// child then cannot reach the test program, nor a file named in the sanitizers' options, by its
// path. The program is opened while the rights are still there and started from that
// descriptor (a copy in the home folder when the user nobody may not execute the file itself);
// the sanitizers' suppression files are copied into the home folder, which is also the child's
// working and temporary folder.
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
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    char home[] = "/tmp/racetimer-nobody-XXXXXX";
    if (::mkdtemp(home) == nullptr || ::chown(home, uid, gid) != 0) {
        ADD_FAILURE() << "cannot make a home folder for the user nobody";
        return true;
    }
    const auto removeHome = [&home] {
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    };

    char path[PATH_MAX] = {};
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    int program = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    struct stat file {};
    if (length <= 0 || program < 0 || ::fstat(program, &file) != 0) {
        ADD_FAILURE() << "cannot open this test program";
        if (program >= 0)
            ::close(program);
        removeHome();
        return true;
    }
    // The user nobody is neither its owner nor in its group.
    if ((file.st_mode & S_IXOTH) == 0) {
        const std::string copy =
            std::string(home) + "/" + std::filesystem::path(path).filename().string();
        const bool copied = as_ordinary_user::copyFile(program, copy, true);
        ::close(program);
        program = copied ? ::open(copy.c_str(), O_RDONLY | O_CLOEXEC) : -1;
        if (program < 0) {
            ADD_FAILURE() << "cannot copy this test program for the user nobody";
            removeHome();
            return true;
        }
    }
    bool copied = false;
    const std::vector<as_ordinary_user::Option> sanitizerOptions =
        as_ordinary_user::sanitizerOptionsFor(home, copied);
    if (!copied) {
        ADD_FAILURE() << "cannot copy the sanitizers' suppression files for the user nobody";
        ::close(program);
        removeHome();
        return true;
    }

    ::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        // Groups first: once the user id is given up, they can no longer be changed.
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0 ||
            ::geteuid() == 0)
            ::_exit(126);
        ::setenv("HOME", home, 1);
        ::setenv("TMPDIR", home, 1);
        ::unsetenv("XDG_RUNTIME_DIR");
        // The parent writes the report of the test program's run, not the child.
        ::unsetenv("GTEST_OUTPUT");
        for (const as_ordinary_user::Option& o : sanitizerOptions)
            ::setenv(o.name.c_str(), o.value.c_str(), 1);
        if (::chdir(home) != 0)
            ::_exit(126);
        char* const argv[] = {path, const_cast<char*>(filter.c_str()), nullptr};
        ::fexecve(program, argv, environ);
        ::_exit(127);
    }
    ::close(program);
    int status = 0;
    const bool waited = child > 0 && ::waitpid(child, &status, 0) == child;
    removeHome();
    EXPECT_TRUE(waited) << "the child could not be started";
    if (waited) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << test->name() << " failed as the user nobody (status " << status
            << "; 126: the user could not be switched, 127: the program could not be started, "
               "1: the test failed, see above)";
    }
    return true;
}
