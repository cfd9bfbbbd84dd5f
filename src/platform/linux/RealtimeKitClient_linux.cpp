#include "platform/linux/RealtimeKitClient.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QScopeGuard>
#include <QVariant>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;

const QString kService = QStringLiteral("org.freedesktop.RealtimeKit1");
const QString kPath = QStringLiteral("/org/freedesktop/RealtimeKit1");

std::error_code reason(std::errc e) {
    return std::make_error_code(e);
}

std::error_code systemError(int error) {
    return {error, std::generic_category()};
}

int msLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(0, left));
}

std::string systemBusAddress() {
    if (const char* a = std::getenv("DBUS_SYSTEM_BUS_ADDRESS"); a && *a)
        return a;
    return "unix:path=/var/run/dbus/system_bus_socket";
}

// A value of a D-Bus address, whose bytes outside a plain set are written %xx.
std::string unescaped(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        unsigned byte = 0;
        const char* hex = value.data() + i + 1;
        if (value[i] == '%' && i + 2 < value.size() &&
            std::from_chars(hex, hex + 2, byte, 16).ptr == hex + 2) {
            out += static_cast<char>(byte);
            i += 2;
        } else {
            out += value[i];
        }
    }
    return out;
}

// The socket of the address's first entry of the unix transport with a path or an abstract
// name; none for other transports.
std::optional<std::pair<sockaddr_un, socklen_t>> unixSocketOf(std::string_view address) {
    while (!address.empty()) {
        const std::size_t end = std::min(address.find(';'), address.size());
        std::string_view entry = address.substr(0, end);
        address.remove_prefix(std::min(end + 1, address.size()));
        if (entry.substr(0, 5) != "unix:")
            continue;
        entry.remove_prefix(5);
        while (!entry.empty()) {
            const std::size_t comma = std::min(entry.find(','), entry.size());
            const std::string_view pair = entry.substr(0, comma);
            entry.remove_prefix(std::min(comma + 1, entry.size()));
            const std::size_t eq = pair.find('=');
            if (eq == std::string_view::npos)
                continue;
            const std::string_view key = pair.substr(0, eq);
            const bool abstract = key == "abstract";
            if (key != "path" && !abstract)
                continue;
            const std::string name = unescaped(pair.substr(eq + 1));
            sockaddr_un sa{};
            sa.sun_family = AF_UNIX;
            const std::size_t offset = abstract ? 1 : 0; // an abstract name begins with a 0 byte
            if (name.empty() || name.size() + offset >= sizeof sa.sun_path)
                return std::nullopt;
            std::memcpy(sa.sun_path + offset, name.data(), name.size());
            const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                                       name.size() + (abstract ? 0 : 1));
            return std::pair{sa, length};
        }
    }
    return std::nullopt;
}

// The bus's Hello, which every connection sends first, as D-Bus writes it (little-endian):
// the fixed header, the header fields (path, destination, interface, member) and no body.
std::string helloMessage() {
    std::string m{'l', 1, 0, 1}; // method call, no flags, version 1
    const auto align = [&m](std::size_t to) { m.resize((m.size() + to - 1) / to * to, '\0'); };
    const auto put32 = [&m](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            m += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put32(0); // body length
    put32(1); // serial
    const std::size_t arrayLength = m.size();
    put32(0);
    const auto field = [&](char code, char type, const std::string& value) {
        align(8);
        m += code;
        m += '\1';
        m += type;
        m += '\0';
        put32(static_cast<std::uint32_t>(value.size()));
        m += value;
        m += '\0';
    };
    field(1, 'o', "/org/freedesktop/DBus");
    field(6, 's', "org.freedesktop.DBus");
    field(2, 's', "org.freedesktop.DBus");
    field(3, 's', "Hello");
    const auto length = static_cast<std::uint32_t>(m.size() - (arrayLength + 4));
    for (int i = 0; i < 4; ++i)
        m[arrayLength + static_cast<std::size_t>(i)] =
            static_cast<char>((length >> (8 * i)) & 0xFF);
    align(8);
    return m;
}

// Whether a bus listens at address and answers a new connection's greeting and Hello before the
// deadline: {}, no_such_file_or_directory or timed_out. QtDBus waits for both on the one thread
// it makes every connection on, 25 s for Hello and without a limit for the greeting, and in Qt
// 6.4 a Hello that times out ends the program (libdbus stops on the unclosed connection): a
// bus that accepts but hangs must never reach it.
std::error_code greetBus(const std::string& address, Clock::time_point deadline) {
    const auto socket = unixSocketOf(address);
    if (!socket)
        return {}; // another transport: QtDBus alone decides
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return systemError(errno);
    const auto closeSocket = qScopeGuard([fd] { ::close(fd); });
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&socket->first), socket->second) != 0) {
        // A full backlog: the bus takes no connections.
        if (errno == EAGAIN)
            return reason(std::errc::timed_out);
        return reason(std::errc::no_such_file_or_directory);
    }
    const auto sendAll = [fd](const std::string& bytes) {
        return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    };
    // Some bytes from the bus, up to the end of a line when line is set; {} when they came.
    const auto receive = [fd, deadline](std::string& got, bool line) -> std::error_code {
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            const int n = ::poll(&p, 1, msLeft(deadline));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return reason(std::errc::timed_out);
            char bytes[256];
            const ssize_t count = ::recv(fd, bytes, sizeof bytes, 0);
            if (count < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (count <= 0)
                return reason(std::errc::no_such_file_or_directory);
            got.append(bytes, static_cast<std::size_t>(count));
            if (!line || got.find("\r\n") != std::string::npos)
                return {};
        }
    };
    // The EXTERNAL mechanism, which every bus offers: the user id, its decimal digits in hex.
    std::string greeting("\0AUTH EXTERNAL ", 15);
    for (const char digit : std::to_string(::getuid())) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>(digit));
        greeting += hex;
    }
    greeting += "\r\n";
    if (!sendAll(greeting))
        return reason(std::errc::no_such_file_or_directory);
    std::string answer;
    if (const std::error_code e = receive(answer, true))
        return e;
    // A bus that turns the greeting down answers QtDBus as quickly.
    if (answer.rfind("OK ", 0) != 0)
        return {};
    if (!sendAll("BEGIN\r\n" + helloMessage()))
        return reason(std::errc::no_such_file_or_directory);
    answer.clear();
    return receive(answer, false);
}

std::error_code reasonOf(const QDBusMessage& reply) {
    const QDBusError error(reply);
    const QString name = error.name();
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::NoServer:
    case QDBusError::Disconnected:
        return reason(std::errc::no_such_file_or_directory);
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        return reason(std::errc::timed_out);
    case QDBusError::AccessDenied:
        return reason(std::errc::permission_denied);
    case QDBusError::LimitsExceeded:
        return reason(std::errc::resource_unavailable_try_again);
    default:
        break;
    }
    if (name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return reason(std::errc::no_such_file_or_directory);
    if (name == QLatin1String("org.freedesktop.DBus.Error.AuthFailed"))
        return reason(std::errc::permission_denied);
    return reason(std::errc::io_error);
}

QDBusMessage callBefore(const QDBusConnection& bus, const QDBusMessage& call,
                        Clock::time_point deadline) {
    // QtDBus takes a timeout of 0 or less for its default of 25 s.
    const int ms = msLeft(deadline);
    if (ms <= 0)
        return call.createErrorReply(QDBusError::Timeout, QStringLiteral("no time left"));
    return bus.call(call, QDBus::Block, ms);
}

// The service's property, or why it could not be read.
QVariant property(const QDBusConnection& bus, const QString& name, Clock::time_point deadline,
                  std::error_code& why) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << kService << name;
    const QDBusMessage reply = callBefore(bus, call, deadline);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        why = reply.type() == QDBusMessage::ErrorMessage ? reasonOf(reply)
                                                         : reason(std::errc::io_error);
        return {};
    }
    return reply.arguments().at(0).value<QDBusVariant>().variant();
}

// At most the service's maximum and kRtTimeUSec, soft and hard alike. A lower limit set
// before stays: a hard limit once lowered cannot be raised again.
std::error_code limitRtTime(long long serviceMax) {
    rlim_t wanted = static_cast<rlim_t>(RealtimeKitClient::kRtTimeUSec);
    if (serviceMax > 0)
        wanted = std::min(wanted, static_cast<rlim_t>(serviceMax));
    rlimit now{};
    if (::getrlimit(RLIMIT_RTTIME, &now) != 0)
        return systemError(errno);
    rlimit next{};
    next.rlim_max = std::min(now.rlim_max, wanted);
    next.rlim_cur = std::min(now.rlim_cur, next.rlim_max);
    if (next.rlim_cur == now.rlim_cur && next.rlim_max == now.rlim_max)
        return {};
    if (::setrlimit(RLIMIT_RTTIME, &next) != 0)
        return systemError(errno);
    return {};
}
} // namespace

RealtimeKitClient::RealtimeKitClient(std::string busAddress) : address_(std::move(busAddress)) {}

RealtimeKitClient::Answer RealtimeKitClient::makeThreadRealtime(pid_t thread, int wanted) const {
    if (!QCoreApplication::instance())
        return {false, 0, reason(std::errc::no_such_file_or_directory)};
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kBudgetMs);
    const std::string address = address_.empty() ? systemBusAddress() : address_;
    if (const std::error_code e = greetBus(address, deadline))
        return {false, 0, e};

    // A connection of its own, kept for the next request: the address names it.
    const QString name = QStringLiteral("racetimer-realtimekit ") + QString::fromStdString(address);
    const QDBusConnection bus =
        QDBusConnection::connectToBus(QString::fromStdString(address), name);
    if (!bus.isConnected()) {
        QDBusConnection::disconnectFromBus(name);
        return {false, 0, reason(std::errc::no_such_file_or_directory)};
    }

    std::error_code why;
    const QVariant highest = property(bus, QStringLiteral("MaxRealtimePriority"), deadline, why);
    if (why)
        return {false, 0, why};
    const QVariant rtTimeMax = property(bus, QStringLiteral("RTTimeUSecMax"), deadline, why);
    if (why)
        return {false, 0, why};
    const int priority = std::min(wanted, highest.toInt());
    if (priority < 1)
        return {false, 0, reason(std::errc::operation_not_permitted)};
    if (const std::error_code e = limitRtTime(rtTimeMax.toLongLong()))
        return {false, 0, e};

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService,
                                                       QStringLiteral("MakeThreadRealtime"));
    call << QVariant::fromValue(static_cast<qulonglong>(thread))
         << QVariant::fromValue(static_cast<uint>(priority));
    const QDBusMessage reply = callBefore(bus, call, deadline);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return {true, priority, {}};
    return {false, 0,
            reply.type() == QDBusMessage::ErrorMessage ? reasonOf(reply)
                                                       : reason(std::errc::io_error)};
}
