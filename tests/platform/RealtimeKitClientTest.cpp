#include "platform/linux/RealtimeKitClient.h"
#include "platform/linux/PosixSerialLine.h"
#include "platform/linux/RealtimeTickAlarm.h"
#include "support/AsOrdinaryUser.h"
#include "support/PrivateBus.h"
#include "support/ThreadNamed.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
const QString kService = QStringLiteral("org.freedesktop.RealtimeKit1");
const QString kPath = QStringLiteral("/org/freedesktop/RealtimeKit1");

// A bus of the session kind that lets every client own any name and call anyone.
const char* const kOpenBus = R"(<type>session</type>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>)";

// RealtimeKit's interface, answering as its script says. It changes no thread's scheduling;
// what it received is what the tests look at.
class StandIn : public QDBusVirtualObject {
public:
    struct Script {
        int maxPriority = 20;
        qlonglong rtTimeUSecMax = 200'000;
        QString refusal;     // the error a request gets; empty: granted
        bool answers = true; // false: requests get no answer at all
    };
    struct Request {
        qulonglong thread = 0;
        uint priority = 0;
        rlimit rtTime{}; // this process's RLIMIT_RTTIME when the request came
    };

    explicit StandIn(Script script) : script_(std::move(script)) {}

    std::vector<Request> requests() const {
        std::lock_guard lk(m_);
        return requests_;
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QVariantList args = message.arguments();
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties") &&
            message.member() == QLatin1String("Get") && args.size() == 2 && args[0] == kService) {
            QVariant value;
            if (args[1] == QLatin1String("MaxRealtimePriority"))
                value = QVariant::fromValue(script_.maxPriority);
            else if (args[1] == QLatin1String("RTTimeUSecMax"))
                value = QVariant::fromValue(script_.rtTimeUSecMax);
            else
                return false;
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
            return true;
        }
        if (message.interface() != kService ||
            message.member() != QLatin1String("MakeThreadRealtime") ||
            message.signature() != QLatin1String("tu"))
            return false;
        Request r;
        r.thread = args[0].toULongLong();
        r.priority = args[1].toUInt();
        ::getrlimit(RLIMIT_RTTIME, &r.rtTime);
        {
            std::lock_guard lk(m_);
            requests_.push_back(r);
        }
        if (!script_.answers)
            return true;
        connection.send(script_.refusal.isEmpty()
                            ? message.createReply()
                            : message.createErrorReply(script_.refusal, QStringLiteral("no")));
        return true;
    }

private:
    const Script script_;
    mutable std::mutex m_;
    std::vector<Request> requests_;
};

// The stand-in under RealtimeKit's name on a bus, on a connection and a thread of its own: the
// test's thread waits for the caller meanwhile.
class StandInService {
public:
    StandInService(const std::string& address, StandIn::Script script)
        : name_(QStringLiteral("stand-in ") + QString::fromStdString(address)),
          object_(new StandIn(std::move(script))) {
        thread_.start();
        object_->moveToThread(&thread_);
        QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(address), name_);
        serving_ = bus.isConnected() && bus.registerService(kService) &&
                   bus.registerVirtualObject(kPath, object_, QDBusConnection::SingleNode);
    }
    ~StandInService() {
        QDBusConnection bus(name_);
        bus.unregisterObject(kPath);
        bus.unregisterService(kService);
        QDBusConnection::disconnectFromBus(name_);
        thread_.quit();
        thread_.wait();
        delete object_;
    }
    StandInService(const StandInService&) = delete;
    StandInService& operator=(const StandInService&) = delete;

    bool serving() const { return serving_; }
    std::vector<StandIn::Request> requests() const { return object_->requests(); }

private:
    QString name_;
    QThread thread_;
    StandIn* object_;
    bool serving_ = false;
};

// What a call on a thread of its own brought, as the port's event thread makes it (a plain
// thread, not Qt's), and that thread's kernel id.
template <class Result> struct OnThread {
    Result result{};
    pid_t thread = 0;
};

template <class F> auto onOwnThread(F f) {
    OnThread<decltype(f())> r;
    std::thread t([&] {
        r.thread = ::gettid();
        r.result = f();
    });
    t.join();
    return r;
}

rlim_t hardRtTime() {
    rlimit l{};
    ::getrlimit(RLIMIT_RTTIME, &l);
    return l.rlim_max;
}

class RealtimeKitOnPrivateBus : public ::testing::Test {
protected:
    void SetUp() override {
        privateBus = std::make_unique<PrivateBus>(kOpenBus);
        if (privateBus->address().empty())
            GTEST_SKIP() << privateBus->failure();
    }
    const PrivateBus& bus() const { return *privateBus; }

private:
    std::unique_ptr<PrivateBus> privateBus;
};

struct ServiceCase {
    const char* name;
    StandIn::Script script;
    bool granted;
    int priority; // asked for and granted
    std::errc refused;
    int requests;
    long long rtTimeCap; // RLIMIT_RTTIME at most, in microseconds
};

void PrintTo(const ServiceCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr std::errc kNone{};

const ServiceCase kServiceCases[] = {
    {"Grants", {20, 200'000, {}, true}, true, 20, kNone, 1, 200'000},
    {"GrantsAtMostItsMaximum", {7, 200'000, {}, true}, true, 7, kNone, 1, 200'000},
    {"LimitsTheTimeToItsOwnMaximum", {20, 50'000, {}, true}, true, 20, kNone, 1, 50'000},
    {"LimitsTheTimeToOursWhenItAllowsMore", {20, 5'000'000, {}, true}, true, 20, kNone, 1, 200'000},
    {"Refuses",
     {20, 200'000, QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"), true},
     false,
     20,
     std::errc::permission_denied,
     1,
     200'000},
    {"FailsOtherwise",
     {20, 200'000, QStringLiteral("org.freedesktop.DBus.Error.Failed"), true},
     false,
     20,
     std::errc::io_error,
     1,
     200'000},
    {"NeverAnswers", {20, 200'000, {}, false}, false, 20, std::errc::timed_out, 1, 200'000},
    {"HasNoPriorityToGive",
     {0, 200'000, {}, true},
     false,
     0,
     std::errc::operation_not_permitted,
     0,
     200'000},
};

class RealtimeKitAnswers : public RealtimeKitOnPrivateBus,
                           public ::testing::WithParamInterface<ServiceCase> {};

INSTANTIATE_TEST_SUITE_P(Client, RealtimeKitAnswers, ::testing::ValuesIn(kServiceCases),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace

// The request names the calling thread by its kernel id, asks for our priority cut to the
// service's maximum, and comes with the process's RLIMIT_RTTIME set no higher than the
// service's maximum; the service's answer is what is reported.
TEST_P(RealtimeKitAnswers, TheRequestAndWhatComesOfIt) {
    const ServiceCase& c = GetParam();
    StandInService service(bus().address(), c.script);
    ASSERT_TRUE(service.serving());
    // A hard limit, once lowered, stays: an earlier case in this process may have set less.
    const rlim_t expectedHard = std::min<rlim_t>(static_cast<rlim_t>(c.rtTimeCap), hardRtTime());
    const RealtimeKitClient client(bus().address());
    const auto call = onOwnThread([&] { return client.makeThreadRealtime(::gettid(), 20); });
    EXPECT_EQ(call.result.granted, c.granted);
    EXPECT_EQ(call.result.priority, c.granted ? c.priority : 0);
    if (c.refused == kNone)
        EXPECT_FALSE(call.result.refused) << call.result.refused.message();
    else
        EXPECT_EQ(call.result.refused, c.refused) << call.result.refused.message();

    const std::vector<StandIn::Request> requests = service.requests();
    ASSERT_EQ(requests.size(), static_cast<std::size_t>(c.requests));
    for (const StandIn::Request& r : requests) {
        EXPECT_EQ(r.thread, static_cast<qulonglong>(call.thread));
        EXPECT_EQ(r.priority, static_cast<uint>(c.priority));
        EXPECT_EQ(r.rtTime.rlim_max, expectedHard);
        EXPECT_EQ(r.rtTime.rlim_cur, expectedHard);
    }
}

TEST_F(RealtimeKitOnPrivateBus, ABusWithoutTheServiceMeansNoRealtimeKit) {
    const RealtimeKitClient client(bus().address());
    const auto call = onOwnThread([&] { return client.makeThreadRealtime(::gettid(), 20); });
    EXPECT_FALSE(call.result.granted);
    EXPECT_EQ(call.result.refused, std::errc::no_such_file_or_directory)
        << call.result.refused.message();
}

TEST_F(RealtimeKitOnPrivateBus, NoBusMeansNoRealtimeKit) {
    const RealtimeKitClient client("unix:path=" + bus().folder() + "/no-bus-here");
    const auto call = onOwnThread([&] { return client.makeThreadRealtime(::gettid(), 20); });
    EXPECT_FALSE(call.result.granted);
    EXPECT_EQ(call.result.refused, std::errc::no_such_file_or_directory)
        << call.result.refused.message();
}

namespace {
// A bus socket whose daemon hangs: it takes connections and answers nothing, or only the
// greeting. Closed with the object, which sets free a client that still waits.
class HungBus {
public:
    HungBus(const std::string& path, bool greets) : greets_(greets) {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un sa{};
        sa.sun_family = AF_UNIX;
        path.copy(sa.sun_path, sizeof sa.sun_path - 1);
        listening_ = listener_ >= 0 &&
                     ::bind(listener_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0 &&
                     ::listen(listener_, 8) == 0;
        if (listening_ && greets_)
            server_ = std::thread([this] { serve(); });
    }
    ~HungBus() {
        stop_ = true;
        if (server_.joinable())
            server_.join();
        for (const int fd : clients_)
            ::close(fd);
        if (listener_ >= 0)
            ::close(listener_);
    }
    HungBus(const HungBus&) = delete;
    HungBus& operator=(const HungBus&) = delete;

    bool listening() const { return listening_; }

private:
    // Says OK to each greeting; what comes after it goes unanswered.
    void serve() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            clients_.push_back(fd);
            std::string line;
            char c = 0;
            while (!stop_ && line.find("\r\n") == std::string::npos) {
                pollfd q{fd, POLLIN, 0};
                if (::poll(&q, 1, 50) > 0 && ::read(fd, &c, 1) == 1)
                    line += c;
            }
            const std::string ok = "OK 0123456789abcdef0123456789abcdef\r\n";
            ::send(fd, ok.data(), ok.size(), MSG_NOSIGNAL);
        }
    }

    const bool greets_;
    int listener_ = -1;
    bool listening_ = false;
    std::atomic<bool> stop_{false};
    std::thread server_;
    std::vector<int> clients_; // the server's until it has ended
};
} // namespace

// A bus that hangs: the request ends with its own timeout. QtDBus alone would wait for the
// greeting's answer until the bus closes the connection, and after a Hello left unanswered for
// 25 s, Qt 6.4 ends the program.
TEST_F(RealtimeKitOnPrivateBus, AHungBusEndsInATimeout) {
    for (const bool greets : {false, true}) {
        SCOPED_TRACE(greets ? "answers the greeting only" : "answers nothing");
        const std::string path = bus().folder() + (greets ? "/greets" : "/silent");
        std::optional<HungBus> hung(std::in_place, path, greets);
        ASSERT_TRUE(hung->listening());
        const RealtimeKitClient client("unix:path=" + path);
        auto call = std::async(std::launch::async,
                               [&] { return client.makeThreadRealtime(::gettid(), 20); });
        // A guard, not a timing goal: closing the bus sets free a client that waits for it.
        const bool ended = call.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        hung.reset();
        const RealtimeKitClient::Answer answer = call.get();
        ASSERT_TRUE(ended) << "the request waited for the hung bus";
        EXPECT_FALSE(answer.granted);
        EXPECT_EQ(answer.refused, std::errc::timed_out) << answer.refused.message();
    }
}

namespace {
struct LineCase {
    const char* name;
    bool serviceRuns;
    QString refusal;
    const char* realtimeSetting; // RACETIMER_REALTIME; null: unset
    SerialLine::WaitPriority expected;
    int requests;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

using Grant = SerialLine::WaitPriority::Grant;

const LineCase kLineCases[] = {
    {"RealtimeKitGrants", true, {}, nullptr, {true, 20, {}, Grant::RealtimeKit}, 1},
    // The service's reason, not the limit's: the service was there and said no.
    {"RealtimeKitRefuses",
     true,
     QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
     nullptr,
     {false, 0, std::make_error_code(std::errc::permission_denied), Grant::Limit},
     1},
    // Without the service the limit's refusal is what the operator can change.
    {"NoRealtimeKit",
     false,
     {},
     nullptr,
     {false, 0, std::make_error_code(std::errc::operation_not_permitted), Grant::Limit},
     0},
    {"SwitchedOff", true, {}, "0", {false, 0, {}, Grant::Limit}, 0},
};

// The bus of the tests' own, for a test that runs as an ordinary user: run as root, it runs
// again as the user nobody, and the root run's test body returns at once on ranAsRoot.
class AsOrdinaryUserOnPrivateBus : public RealtimeKitOnPrivateBus {
protected:
    void SetUp() override {
        if (rerunAsOrdinaryUser()) {
            ranAsRoot = true;
            return;
        }
        RealtimeKitOnPrivateBus::SetUp();
    }
    bool ranAsRoot = false;
};

class PortThreadPriority : public AsOrdinaryUserOnPrivateBus,
                           public ::testing::WithParamInterface<LineCase> {};

INSTANTIATE_TEST_SUITE_P(Line, PortThreadPriority, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace

// An ordinary user whose limit allows no real-time priority: the port's thread asks
// RealtimeKit, on its own behalf, and says who granted what.
TEST_P(PortThreadPriority, AsksRealtimeKitWhenTheLimitRefuses) {
    if (ranAsRoot)
        return;
    const LineCase& c = GetParam();
    const rlimit none{0, 0};
    ASSERT_EQ(::setrlimit(RLIMIT_RTPRIO, &none), 0);
    // Before Qt's threads start, which may read the environment.
    if (c.realtimeSetting)
        ::setenv("RACETIMER_REALTIME", c.realtimeSetting, 1);
    else
        ::unsetenv("RACETIMER_REALTIME");
    std::unique_ptr<StandInService> service;
    if (c.serviceRuns) {
        service = std::make_unique<StandInService>(bus().address(),
                                                   StandIn::Script{20, 200'000, c.refusal, true});
        ASSERT_TRUE(service->serving());
    }
    PosixSerialLine line;
    line.setRealtimeKit(RealtimeKitClient(bus().address()));
    const auto call = onOwnThread([&] { return line.raiseWaitPriority(); });
    ::unsetenv("RACETIMER_REALTIME");

    EXPECT_EQ(call.result.realtime, c.expected.realtime);
    EXPECT_EQ(call.result.priority, c.expected.priority);
    EXPECT_EQ(call.result.refused, c.expected.refused) << call.result.refused.message();
    EXPECT_EQ(call.result.grantedBy, c.expected.grantedBy);
    if (service) {
        const std::vector<StandIn::Request> requests = service->requests();
        ASSERT_EQ(requests.size(), static_cast<std::size_t>(c.requests));
        for (const StandIn::Request& r : requests)
            EXPECT_EQ(r.thread, static_cast<qulonglong>(call.thread));
    }
}

namespace {
using AlarmThreadPriority = AsOrdinaryUserOnPrivateBus;
} // namespace

// The alarm's thread, as the port's, asks RealtimeKit on its own behalf when the limit allows no
// real-time priority, and tells what it got.
TEST_F(AlarmThreadPriority, AsksRealtimeKitWhenTheLimitRefuses) {
    if (ranAsRoot)
        return;
    const rlimit none{0, 0};
    ASSERT_EQ(::setrlimit(RLIMIT_RTPRIO, &none), 0);
    StandInService service(bus().address(), StandIn::Script{20, 200'000, {}, true});
    ASSERT_TRUE(service.serving());
    RealtimeTickAlarm alarm(RealtimeKitClient(bus().address()));
    std::optional<ThreadPriority> got;
    for (int i = 0; i < 500 && !got; ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        got = alarm.priority();
    }
    ASSERT_TRUE(got.has_value()) << "the request was not answered";
    EXPECT_TRUE(got->realtime) << describePriority(*got);
    EXPECT_EQ(got->grantedBy, ThreadPriority::Grant::RealtimeKit);
    EXPECT_EQ(got->priority, RealtimeTickAlarm::kPriority);
    const std::vector<StandIn::Request> requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().thread, static_cast<qulonglong>(threadNamed("racetimer-alarm")));
    EXPECT_EQ(requests.front().priority, static_cast<uint>(RealtimeTickAlarm::kPriority));
}
