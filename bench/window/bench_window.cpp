// Measures the real main window: time from process start to the first shown frame, the CPU the
// clocks take over 10 s of a running race (a tick per screen frame), the same for a bare cell
// repainted at the same tick (what any repaint per frame costs on this display), and the peak
// memory.
// Prints one line per figure. Runs on the display it gets (offscreen when there is none).
//   bench_window [--server-pid PID] [--seconds N] [--live-port P [--live-clients N]]
// With --live-port the session serves its live results on port P (as when the operator turns
// them on) and the race waits for N browsers (default 200) on it first, from bench_live_load
// (bench/live/run.sh starts it).
// With --server-pid the X server's CPU over the same span is measured too: on a real display
// every repaint costs the server as much work as the program, so both count
// (bench/window/run.sh starts an Xvfb for this).
#include "app/RaceSession.h"
#include "base/ApplicationTitle.h"
#include "gui/RaceTimerApplication.h"
#include "gui/RaceWindow.h"
#include "gui/dialogs/HelpWindow.h"
#include "gui/dialogs/YesNoDialog.h"
#include "live/LiveBeside.h"
#include "platform/SystemBootId.h"
#include "platform/SystemTickCounter.h"
#include "platform/linux/FileRegistry.h"
#include "platform/qt/QtFileDialogs.h"
#include "platform/qt/QtShell.h"
#include "settings/SettingsStore.h"
#include "support/FakeSerialLine.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace {
double secondsSinceBoot() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The process's start time in seconds since boot (field 22 of /proc/self/stat).
double processStartSinceBoot() {
    std::ifstream in("/proc/self/stat");
    std::string stat;
    std::getline(in, stat);
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22 && rest >> field; ++i) {
    }
    return std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// CPU time (user + system) of a process, from fields 14 and 15 of /proc/PID/stat; -1 when the
// process cannot be read.
double processCpuSeconds(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat) || stat.rfind(')') == std::string::npos)
        return -1;
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long long utime = -1, stime = -1;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::stoll(field);
        else if (i == 15)
            stime = std::stoll(field);
    }
    if (utime < 0 || stime < 0)
        return -1;
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Of the whole process, or of the calling thread only (who: RUSAGE_SELF or RUSAGE_THREAD).
double cpuSeconds(int who = RUSAGE_SELF) {
    rusage u{};
    getrusage(who, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
struct CpuShare {
    double program = 0;  // share of one core
    double uiThread = 0; // the program's UI thread alone (the clocks' own work)
    double server = 0;
    double span = 0; // seconds
};

// Runs the event loop for the given seconds and measures the program's and the X server's CPU.
CpuShare measureCpu(int seconds, long serverPid) {
    // The program's own event loop: QTest::qWait would sleep in 10 ms steps between its rounds.
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    QElapsedTimer wall;
    const double cpu0 = cpuSeconds();
    const double ui0 = cpuSeconds(RUSAGE_THREAD);
    const double server0 = serverPid != 0 ? processCpuSeconds(serverPid) : 0;
    wall.start();
    loop.exec();
    CpuShare share;
    share.span = static_cast<double>(wall.elapsed()) / 1000.0;
    share.program = (cpuSeconds() - cpu0) / share.span;
    share.uiThread = (cpuSeconds(RUSAGE_THREAD) - ui0) / share.span;
    share.server = serverPid != 0 ? (processCpuSeconds(serverPid) - server0) / share.span : 0;
    return share;
}

// The least a repaint per tick costs on this display: a bare opaque cell the size of the two
// hundredths digits, filled anew at every tick. The clocks cannot cost less than this.
class BareCell : public QWidget {
public:
    explicit BareCell(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }
    void tick() {
        lit_ = !lit_;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), lit_ ? Qt::yellow : Qt::black);
    }

private:
    bool lit_ = false;
};
} // namespace

int main(int argc, char** argv) {
    long serverPid = 0;
    int seconds = 10;
    int livePort = 0;
    int liveClients = 200;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--server-pid")
            serverPid = std::stol(argv[i + 1]);
        else if (option == "--seconds")
            seconds = std::max(1, std::stoi(argv[i + 1]));
        else if (option == "--live-port")
            livePort = std::clamp(std::stoi(argv[i + 1]), 0, 65535);
        else if (option == "--live-clients")
            liveClients = std::stoi(argv[i + 1]);
    }
    if (serverPid != 0 && processCpuSeconds(serverPid) < 0) {
        std::fprintf(stderr, "no process %ld to measure\n", serverPid);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    RaceTimerApplication app(argc, argv);
    QTemporaryDir config;
    SystemTickCounter ticks;
    QtShell shell;
    HelpWindow help(nullptr);
    QtFileDialogs dialogs(nullptr);
    FileRegistry registry(config.path());
    // No port: the scan must not probe this machine's own serial devices (one is its console).
    FakeSerialLine serialLine;
    YesNoDialog question(QStringLiteral("racetimer"), nullptr);
    SystemBootId bootId;
    const QString executable = QStringLiteral("/usr/bin/racetimer");
    if (livePort != 0) {
        StoredSettings stored;
        stored.livePort = livePort;
        saveSettings(registry, registryPath(applicationTitle(executable).toStdString()), stored);
    }
    SessionServices services{
        .ticks = ticks,
        .shell = shell,
        .help = help,
        .question = question,
        .registry = registry,
        .dialogs = dialogs,
        .serialLine = serialLine,
        .executablePath = executable,
        .recoveryFolder = config.filePath("recovery"),
        .bootId = &bootId,
        // The live bench's crowd comes over the loopback; nothing else is served to.
        .liveOnLoopbackOnly = true,
    };
    // All of it from one address: its bound is the server's whole.
    services.liveLimits.maxPerAddress = services.liveLimits.maxConnections;
    RaceSession session(services);
    RaceWindow& form = session.window();
    QTimer* clockTimer = form.findChild<QTimer*>(QStringLiteral("clockTimer"));
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }
    const double shownAfter = secondsSinceBoot() - processStartSinceBoot();
    std::printf("start-up to shown window: %.0f ms (process start has 10 ms resolution)\n",
                shownAfter * 1000.0);

    if (livePort != 0)
        std::printf("browsers on the live results (port %d): %d\n", livePort,
                    waitForLiveClients(static_cast<quint16>(livePort), liveClients));

    // A race with a running competitor: both clocks tick.
    session.race().start();
    session.race().start();
    session.table().selectRow(1);
    const CpuShare race = measureCpu(seconds, serverPid);
    const int tick = clockTimer->interval();
    std::printf("clock tick: %d ms (screen refresh %.1f Hz)\n", tick, form.screen()->refreshRate());
    std::printf("clock CPU over %.1f s of race: %.2f %% of one core\n", race.span,
                100.0 * race.program);
    std::printf("of which the UI thread: %.2f %% of one core\n", 100.0 * race.uiThread);
    if (serverPid != 0) {
        std::printf("X server CPU over the same span: %.2f %% of one core\n", 100.0 * race.server);
        std::printf("program and X server together: %.2f %% of one core\n",
                    100.0 * (race.program + race.server));
    }

    // The same span with the window gone and only a bare cell repainted at the same tick.
    clockTimer->stop();
    form.hide();
    QWidget bareWindow;
    bareWindow.resize(form.size());
    BareCell cell(&bareWindow);
    cell.setGeometry(344, 11, 93, 89);
    bareWindow.show();
    if (!QTest::qWaitForWindowExposed(&bareWindow))
        std::printf("the bare window was not shown\n");
    QTimer bareTick;
    bareTick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&bareTick, &QTimer::timeout, &cell, [&cell] { cell.tick(); });
    bareTick.start(tick);
    const CpuShare bare = measureCpu(seconds, serverPid);
    bareTick.stop();
    std::printf("a bare cell repainted at the same tick (the floor): program %.2f %%",
                100.0 * bare.program);
    if (serverPid != 0)
        std::printf(", X server %.2f %%, together %.2f %%", 100.0 * bare.server,
                    100.0 * (bare.program + bare.server));
    std::printf(" of one core\n");

    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    std::printf("peak memory: %.1f MB\n", static_cast<double>(u.ru_maxrss) / 1024.0);
    return 0;
}
