#include "platform/linux/PosixSerialLine.h"
#include "support/AsOrdinaryUser.h"
#include "support/ChildProcess.h"
#include "support/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sched.h>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {
constexpr const char* kPolkitd = "/usr/lib/polkit-1/polkitd";
constexpr const char* kRtkitDaemon = "/usr/libexec/rtkit-daemon";
constexpr const char* kRtkitBusPolicy =
    "/usr/share/dbus-1/system.d/org.freedesktop.RealtimeKit1.conf";
constexpr const char* kPolkitRules = "/etc/polkit-1/rules.d";
// Set for the run as an ordinary user: the private system bus is up.
constexpr const char* kBusUp = "RACETIMER_TEST_RTKIT_BUS";

// The system bus's policy (every user may connect; services punch their own holes), with the
// policies the installed services bring, RealtimeKit's and polkit's among them. No service is
// started by the bus itself: the test starts each one.
const char* const kSystemBus = R"(<type>system</type>
  <policy context="default">
    <allow user="*"/>
    <deny own="*"/>
    <deny send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus"/>
    <allow send_destination="org.freedesktop.DBus"
           send_interface="org.freedesktop.DBus.Introspectable"/>
    <allow send_destination="org.freedesktop.DBus"
           send_interface="org.freedesktop.DBus.Properties"/>
  </policy>
  <includedir>/usr/share/dbus-1/system.d</includedir>)";

// polkit says no to a caller outside a login session, and a test has none: this rule stands in
// for the desktop session.
const char* const kAllowRealtimeKit = R"(polkit.addRule(function(action, subject) {
    if (action.id.indexOf("org.freedesktop.RealtimeKit1.") == 0)
        return polkit.Result.YES;
});
)";

// Waits until somebody owns name on the bus at address, while the program that is to own it
// runs.
bool waitForName(const std::string& address, const QString& name, ChildProcess& owner) {
    const QString connection = QStringLiteral("watcher ") + QString::fromStdString(address);
    QDBusConnection bus =
        QDBusConnection::connectToBus(QString::fromStdString(address), connection);
    bool owned = false;
    for (int i = 0; i < 200 && bus.isConnected() && owner.running() && !owned; ++i) {
        owned = bus.interface()->isServiceRegistered(name).value();
        if (!owned)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    QDBusConnection::disconnectFromBus(connection);
    return owned;
}

std::string readText(const std::string& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the test needs and this machine lacks; empty when nothing.
std::string missingPart() {
    if (::access(PrivateBus::kDaemon, X_OK) != 0)
        return "dbus-daemon is not installed (Debian package dbus-daemon)";
    if (::access(kPolkitd, X_OK) != 0)
        return "polkitd is not installed (Debian package polkitd)";
    if (::access(kRtkitDaemon, X_OK) != 0 || ::access(kRtkitBusPolicy, R_OK) != 0)
        return "rtkit-daemon is not installed (Debian package rtkit)";
    if (::access(kPolkitRules, F_OK) != 0)
        return std::string("polkit has no rules folder ") + kPolkitRules;
    return {};
}
} // namespace

// The real RealtimeKit, on a system bus of the test's own, with polkit: an ordinary user whose
// limit allows no real-time priority gets SCHED_RR for the port's thread. Root starts the bus,
// polkitd (its rules folder replaced by the test's in a mount namespace of its own, so the
// machine's rules stay as they are) and rtkit-daemon; the request runs as the user nobody.
TEST(RealtimeKitDaemon, GrantsTheThreadRoundRobinWithoutAnAdministrator) {
    if (::geteuid() != 0) {
        if (std::getenv(kBusUp) == nullptr)
            GTEST_SKIP() << "only root can start a system bus, polkitd and rtkit-daemon";
        rlimit rtprio{};
        ASSERT_EQ(::getrlimit(RLIMIT_RTPRIO, &rtprio), 0);
        ASSERT_EQ(rtprio.rlim_cur, 0u);
        PosixSerialLine line;
        SerialLine::WaitPriority granted;
        int policy = -1;
        sched_param param{};
        std::thread port([&] {
            granted = line.raiseWaitPriority();
            policy = ::sched_getscheduler(0);
            ::sched_getparam(0, &param);
        });
        port.join();
        EXPECT_TRUE(granted.realtime) << granted.refused.message();
        EXPECT_EQ(granted.grantedBy, SerialLine::WaitPriority::Grant::RealtimeKit);
        EXPECT_GE(granted.priority, 1);
        EXPECT_LE(granted.priority, PosixSerialLine::kWaitPriority);
        // RealtimeKit also sets SCHED_RESET_ON_FORK, so that a child never inherits it.
        EXPECT_EQ(policy & ~SCHED_RESET_ON_FORK, SCHED_RR);
        EXPECT_EQ(param.sched_priority, granted.priority);
        rlimit rtTime{};
        ::getrlimit(RLIMIT_RTTIME, &rtTime);
        EXPECT_LE(rtTime.rlim_max, static_cast<rlim_t>(RealtimeKitClient::kRtTimeUSec));
        return;
    }
    if (const std::string missing = missingPart(); !missing.empty())
        GTEST_SKIP() << missing;

    PrivateBus bus(kSystemBus);
    if (bus.address().empty())
        GTEST_SKIP() << bus.failure();
    // polkitd and rtkit-daemon find the bus where every client of the system bus looks first.
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
    const std::string rules = bus.folder() + "/rules.d";
    ASSERT_TRUE(std::filesystem::create_directory(rules));
    std::ofstream(rules + "/49-racetimer-test.rules") << kAllowRealtimeKit;

    ChildProcess polkitd({kPolkitd, "--no-debug"}, -1, [&rules] {
        return ::unshare(CLONE_NEWNS) == 0 &&
               ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               ::mount(rules.c_str(), kPolkitRules, nullptr, MS_BIND, nullptr) == 0;
    });
    if (!waitForName(bus.address(), QStringLiteral("org.freedesktop.PolicyKit1"), polkitd))
        GTEST_SKIP() << "polkitd did not start here: it needs a mount namespace of its own, "
                        "which this machine may refuse";
    // rtkit-daemon limits itself to three processes of its user (RLIMIT_NPROC), and the kernel
    // counts the user's threads over the whole machine: where the machine's own daemon runs (its
    // three threads are the user rtkit's), or another checkout's, a second one cannot make its
    // first thread and ends. Without the limits on its own resources it serves as every other
    // one does: it still drops to the user rtkit, enters its chroot and runs its canary. What it
    // says goes to a file of the test's (with the limits, it may write none).
    const std::string log = bus.folder() + "/rtkit-daemon.log";
    const int logFile = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(logFile, 0);
    ChildProcess rtkit({kRtkitDaemon, "--stderr", "--no-limit-resources"}, logFile,
                       [] { return ::dup2(1, 2) == 2; });
    ::close(logFile);
    ASSERT_TRUE(waitForName(bus.address(), QStringLiteral("org.freedesktop.RealtimeKit1"), rtkit))
        << "rtkit-daemon did not start: " << readText(log);

    // The user's limit allows no real-time priority: only RealtimeKit can grant it.
    const rlimit none{0, 0};
    ASSERT_EQ(::setrlimit(RLIMIT_RTPRIO, &none), 0);
    ::setenv(kBusUp, "1", 1);
    rerunAsOrdinaryUser();
}
