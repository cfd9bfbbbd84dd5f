// The live-results server in the program's process, as the race sees it: a protocol and race
// control on the real tick counter, the publisher and the server on a loopback port, and a crowd
// of web-socket clients and page loads (LiveLoad, on a thread of its own). The main thread STOPs
// a competitor every 200 ms and STARTs a new one halfway between; for each command it notes the
// moment of the call, and every client the arrival of the message the command made (the first
// whose rows show that competitor finished, or running). Prints one figure a line:
//   the update latency from the command's call to each client's receipt (p50, p99, max over all
//   clients and commands), messages lost and duplicated (must be 0), the process's resident
//   memory before the clients, with the clients of a separate process connected (the server's
//   part) and with them in this process, and the page loads done and failed.
//   bench_live_updates [--clients 200] [--pages-per-second 50] [--stops 100] [--port P]
// Exit status 1 when a message was lost or duplicated, a client failed or a page load failed.
#include "live/LiveLoad.h"
#include "live/LivePublisher.h"
#include "platform/SystemTickCounter.h"
#include "server/LiveService.h"
#include "support/FakeStartNumberBox.h"
#include "support/FakeYesNoQuestion.h"
#include "timing/ProtocolTable.h"
#include "timing/RaceControl.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include <malloc.h>

namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Resident memory of this process in KiB, after handing freed heap back to the system.
long residentKiB() {
    malloc_trim(0);
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

std::string machineLoad() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

// Runs the event loop, asleep while there is nothing to do (processEvents with a time would spin
// and take a core from the server), until the time.
void runLoopUntil(Clock::time_point at) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(at - Clock::now());
    if (left.count() <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(left, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until done holds (looked at every 5 ms) or the guard ends.
template <typename Pred> bool spinUntil(Pred done, std::chrono::milliseconds guard) {
    const auto end = Clock::now() + guard;
    while (!done()) {
        if (Clock::now() > end)
            return false;
        runLoopUntil(Clock::now() + 5ms);
    }
    return true;
}

quint16 freeLoopbackPort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

struct Command {
    enum Kind { Start, Stop } kind;
    std::string number;
    Clock::time_point calledAt;
    std::int64_t seq = 0; // of the message it made, 0 when none showed it
};

// The seq of the first message (kept by client 0) that shows each command done: the competitor
// finished after its STOP, running after its START.
void findSeqs(const QStringList& texts, std::vector<Command>& commands) {
    std::map<std::int64_t, std::map<QString, QString>> stateBySeq;
    for (const QString& text : texts) {
        const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
        auto& states = stateBySeq[o.value(QLatin1String("seq")).toInteger()];
        for (const QJsonValue row : o.value(QLatin1String("rows")).toArray())
            states[row[QLatin1String("number")].toString()] =
                row[QLatin1String("state")].toString();
    }
    for (Command& c : commands) {
        const QString number = QString::fromStdString(c.number);
        const QLatin1String wanted(c.kind == Command::Stop ? "finished" : "running");
        for (const auto& [seq, states] : stateBySeq) {
            const auto it = states.find(number);
            if (it != states.end() && it->second == wanted) {
                c.seq = seq;
                break;
            }
        }
    }
}

// Milliseconds from each command of kind to each client's receipt of its message.
std::vector<double> latencies(const LiveLoadResult& r, const std::vector<Command>& commands,
                              Command::Kind kind, int& unmatched) {
    std::vector<double> out;
    for (const LiveClientRecord& client : r.clients) {
        std::map<std::int64_t, Clock::time_point> firstArrival;
        for (const LiveArrival& a : client.arrivals)
            firstArrival.try_emplace(a.seq, a.at);
        for (const Command& c : commands) {
            if (c.kind != kind)
                continue;
            const auto it = firstArrival.find(c.seq);
            if (c.seq == 0 || it == firstArrival.end()) {
                ++unmatched;
                continue;
            }
            out.push_back(
                std::chrono::duration<double, std::milli>(it->second - c.calledAt).count());
        }
    }
    return out;
}

void printLatency(const char* what, const std::vector<double>& ms, int unmatched) {
    std::printf("%s to receipt: p50 %.1f ms, p99 %.1f ms, max %.1f ms (%zu receipts, %d not "
                "matched)\n",
                what, quantile(ms, 0.5), quantile(ms, 0.99), quantile(ms, 1.0), ms.size(),
                unmatched);
}

struct Options {
    int clients = 200;
    double pagesPerSecond = 50;
    int stops = 100;
    quint16 port = 0;
};

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const std::string value = argv[i + 1];
        if (option == "--clients")
            o.clients = std::max(1, std::stoi(value));
        else if (option == "--pages-per-second")
            o.pagesPerSecond = std::stod(value);
        else if (option == "--stops")
            o.stops = std::max(1, std::stoi(value));
        else if (option == "--port")
            o.port = static_cast<quint16>(std::stoi(value));
    }
    return o;
}

// The server's share of the memory: the same crowd from bench_live_load beside this program,
// connected for a moment. -1 when the program is not there or its clients did not all connect.
long residentWithOutsideClients(quint16 port, int clients) {
    const QString program = QCoreApplication::applicationDirPath() + "/bench_live_load";
    QProcess crowd;
    crowd.start(program, {"--port", QString::number(port), "--clients", QString::number(clients),
                          "--pages-per-second", "0", "--seconds", "30"});
    if (!crowd.waitForStarted(5000))
        return -1;
    long kib = -1;
    QByteArray said;
    spinUntil(
        [&] {
            said += crowd.readAllStandardOutput();
            return said.contains("ready:") || crowd.state() == QProcess::NotRunning;
        },
        30s);
    if (said.contains("ready: " + QByteArray::number(clients) + " of")) {
        runLoopUntil(Clock::now() + 500ms); // the current snapshot to each
        kib = residentKiB();
    }
    crowd.terminate();
    if (!crowd.waitForFinished(10000))
        crowd.kill();
    crowd.waitForFinished(2000);
    return kib;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const Options o = parse(argc, argv);
    std::printf("machine load average at the start: %s (2 cores)\n", machineLoad().c_str());

    ProtocolTable table;
    SystemTickCounter ticks;
    FakeStartNumberBox box;
    FakeYesNoQuestion question;
    RaceControl race(table, ticks, box, question);
    race.initialize();
    table.setupTable();
    // The whole crowd comes from one address: its bound is the server's whole.
    ConnectionLimits limits;
    limits.maxPerAddress = limits.maxConnections;
    LiveService service(ticks, QHostAddress::LocalHost, limits);
    LivePublisher publisher(table, race);
    QObject::connect(&publisher, &LivePublisher::snapshotTaken, &service, &LiveService::publish);
    service.publish(publisher.snapshot());

    const quint16 port = o.port != 0 ? o.port : freeLoopbackPort();
    bool listening = false;
    QString failure;
    QObject::connect(&service, &LiveService::listening, [&](quint16) { listening = true; });
    QObject::connect(&service, &LiveService::failed,
                     [&](quint16, const QString& why) { failure = why.isEmpty() ? "?" : why; });
    service.setPort(port);
    if (!spinUntil([&] { return listening || !failure.isEmpty(); }, 10s) || !listening) {
        std::printf("the live server did not listen on %u: %s\n", port, qPrintable(failure));
        return 1;
    }
    std::printf("live server on 127.0.0.1:%u; %d clients, %.0f page loads/s, %d STOPs every 200 "
                "ms with a START between\n",
                port, o.clients, o.pagesPerSecond, o.stops);

    // The field on course before the crowd comes.
    const int field = o.stops;
    for (int i = 0; i < field; ++i) {
        table.selectRow(table.rowCount() - 1);
        race.start();
        runLoopUntil(Clock::now() + 2ms);
    }
    runLoopUntil(Clock::now() + 500ms);
    const long before = residentKiB();
    std::printf("RSS before the clients: %.1f MiB\n", before / 1024.0);
    const long outside = residentWithOutsideClients(port, o.clients);
    if (outside < 0)
        std::printf("RSS with %d clients of another process: not measured (bench_live_load "
                    "missing or its clients did not connect)\n",
                    o.clients);
    else
        std::printf("RSS with %d clients of another process connected: %.1f MiB, %.1f KiB per "
                    "client (the server's part)\n",
                    o.clients, outside / 1024.0, static_cast<double>(outside - before) / o.clients);
    runLoopUntil(Clock::now() + 1s); // the server lets the old connections go

    LiveLoadOptions loadOptions;
    loadOptions.port = port;
    loadOptions.clients = o.clients;
    loadOptions.pagesPerSecond = o.pagesPerSecond;
    loadOptions.keepFirstClientTexts = true;
    loadOptions.limit = std::chrono::milliseconds(o.stops * 200 + 60'000);
    LiveLoad load(loadOptions);
    if (!load.start()) {
        std::printf("the load did not start\n");
        return 1;
    }
    spinUntil([&] { return load.connectedClients() == o.clients; }, 20s);
    spinUntil([&] { return load.waitForSeq(load.highestSeq(), 0ms); }, 5s);
    runLoopUntil(Clock::now() + 300ms);
    const long inside = residentKiB();
    std::printf("RSS with %d clients of this process connected: %.1f MiB, %.1f KiB per client "
                "(server and client)\n",
                load.connectedClients(), inside / 1024.0,
                static_cast<double>(inside - before) / o.clients);

    std::vector<Command> commands;
    const auto firstStop = Clock::now() + 200ms;
    for (int i = 0; i < o.stops; ++i) {
        runLoopUntil(firstStop + i * 200ms);
        for (int r = 1; r < table.rowCount(); ++r)
            if (!table.getCell(ProtocolTable::kColTick, r).empty() &&
                table.getCell(ProtocolTable::kColTime, r).empty()) {
                table.selectRow(r);
                break;
            }
        const int row = table.currentRow();
        commands.push_back(
            {Command::Stop, table.getCell(ProtocolTable::kColNumber, row), Clock::now()});
        race.stop();
        runLoopUntil(firstStop + i * 200ms + 100ms);
        table.selectRow(table.rowCount() - 1);
        const int spare = table.currentRow();
        commands.push_back({Command::Start, {}, Clock::now()});
        race.start();
        commands.back().number = table.getCell(ProtocolTable::kColNumber, spare);
    }
    // Everything published reaches every client still open.
    runLoopUntil(Clock::now() + 300ms);
    const std::int64_t last = load.highestSeq();
    spinUntil([&] { return load.waitForSeq(last, 0ms); }, 10s);
    const LiveLoadResult result = load.finish();

    findSeqs(result.firstClientTexts, commands);
    int unmatchedStops = 0;
    int unmatchedStarts = 0;
    printLatency("STOP", latencies(result, commands, Command::Stop, unmatchedStops),
                 unmatchedStops);
    printLatency("START", latencies(result, commands, Command::Start, unmatchedStarts),
                 unmatchedStarts);
    if (!result.firstClientTexts.isEmpty())
        std::printf("message size at the end: %lld bytes (%d rows)\n",
                    static_cast<long long>(result.firstClientTexts.back().toUtf8().size()),
                    table.rowCount() - 2);
    const bool ok = printSummary(summarize(result, last), result);
    std::printf("machine load average at the end: %s\n", machineLoad().c_str());
    service.setPort(0);
    runLoopUntil(Clock::now() + 200ms);
    return ok && unmatchedStops == 0 ? 0 : 1;
}
