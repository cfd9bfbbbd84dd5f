// Measures the real main window: time from process start to the first shown frame, the CPU the
// clocks take over 10 s of a running race (10 ms ticks), and the peak memory.
// Prints one line per figure. Runs on the display it gets (offscreen when there is none).
#include "gui/RaceTimerApplication.h"
#include "gui/TFormMain.h"
#include "gui/dialogs/HelpWindow.h"
#include "gui/dialogs/TFDlgYesNo.h"
#include "platform/SystemBootId.h"
#include "platform/SystemTickCounter.h"
#include "platform/linux/FileRegistry.h"
#include "platform/qt/QtFileDialogs.h"
#include "platform/qt/QtShell.h"
#include "support/FakeSerialLine.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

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

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
} // namespace

int main(int argc, char** argv) {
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
    TFDlgYesNo question(QStringLiteral("racetimer"), nullptr);
    SystemBootId bootId;
    TFormMain form(FormServices{ticks, shell, help, question, registry, dialogs, serialLine,
                                "/usr/bin/racetimer", config.filePath("recovery"), &bootId});
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }
    const double shownAfter = secondsSinceBoot() - processStartSinceBoot();
    std::printf("start-up to shown window: %.0f ms (process start has 10 ms resolution)\n",
                shownAfter * 1000.0);

    // A race with a running competitor: both clocks tick.
    form.race().mStartClick();
    form.race().mStartClick();
    form.table().SelectRow(1);
    // The program's own event loop: QTest::qWait would sleep in 10 ms steps between its rounds.
    QEventLoop loop;
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    QElapsedTimer wall;
    const double cpu0 = cpuSeconds();
    wall.start();
    loop.exec();
    const double cpu = cpuSeconds() - cpu0;
    std::printf("clock CPU over %.1f s of race: %.2f %% of one core\n", wall.elapsed() / 1000.0,
                100.0 * cpu / (wall.elapsed() / 1000.0));

    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    std::printf("peak memory: %.1f MB\n", static_cast<double>(u.ru_maxrss) / 1024.0);
    form.table().events() = {};
    return 0;
}
