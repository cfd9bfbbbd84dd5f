/*
 * Starts a Chromium process, finds its debugging port through a file in its profile folder, and
 * then exchanges JSON messages with it over one web socket. Each request goes out through
 * command(), which runs the event loop until received() has stored the answer with the same id, so
 * requests read like plain blocking calls. Events on the same socket set flags or add to the list
 * of problems instead. start() has to succeed first, because it opens the socket and obtains the
 * session that page commands carry. Failures leave their text in one shared error string.
 */
#include "support/HeadlessChromium.h"

#include "support/EventLoopGuard.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebSocket>

#include <csignal>
#include <map>

#include <sys/prctl.h>
#include <unistd.h>

// The members are destroyed in reverse order, so the profile folder goes last, after the socket
// and the process that uses the folder.
struct HeadlessChromium::Private {
    QTemporaryDir profile;
    QProcess browser;
    QWebSocket socket;
    QString session;
    QString error;
    QStringList problems;
    int nextId = 1;
    // Answers by command id, until command() takes them out. One that arrives after its guard ran
    // out stays here unread, as ids only count up and are not used again.
    std::map<int, QJsonObject> answers;
    bool loaded = false;
    // Set when the socket disconnects and not reset, so each later wait that checks it ends at
    // once.
    bool closed = false;

    // A message with an id answers a command; one without is an event, sorted by its method name.
    // Events other than those named here are dropped.
    void received(const QString& text) {
        const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
        if (message.contains(QStringLiteral("id"))) {
            answers[message.value(QStringLiteral("id")).toInt()] = message;
            return;
        }
        const QString method = message.value(QStringLiteral("method")).toString();
        const QJsonObject params = message.value(QStringLiteral("params")).toObject();
        if (method == QStringLiteral("Page.loadEventFired")) {
            loaded = true;
        } else if (method == QStringLiteral("Runtime.exceptionThrown")) {
            const QJsonObject details = params.value(QStringLiteral("exceptionDetails")).toObject();
            // When the thrown value carries no description, the event's general text stands in for
            // it.
            problems << QStringLiteral("exception: ") +
                            details.value(QStringLiteral("exception"))
                                .toObject()
                                .value(QStringLiteral("description"))
                                .toString(details.value(QStringLiteral("text")).toString());
        } else if (method == QStringLiteral("Runtime.consoleAPICalled") &&
                   params.value(QStringLiteral("type")).toString() == QStringLiteral("error")) {
            // Plain values are joined by spaces: console.error("lap", 3) becomes "console: lap 3".
            QStringList parts;
            for (const QJsonValue& arg : params.value(QStringLiteral("args")).toArray())
                parts << arg.toObject().value(QStringLiteral("value")).toVariant().toString();
            problems << QStringLiteral("console: ") + parts.join(QLatin1Char(' '));
        } else if (method == QStringLiteral("Log.entryAdded")) {
            const QJsonObject entry = params.value(QStringLiteral("entry")).toObject();
            if (entry.value(QStringLiteral("level")).toString() == QStringLiteral("error"))
                problems << QStringLiteral("browser: ") +
                                entry.value(QStringLiteral("text")).toString() +
                                QStringLiteral(" ") + entry.value(QStringLiteral("url")).toString();
        }
    }

    // Sends one command (to the attached page unless toBrowser) and waits for its answer.
    std::optional<QJsonObject> command(const QString& method, const QJsonObject& params,
                                       int guardMs, bool toBrowser = false) {
        // Without a connection no answer can come, so this fails at once instead of waiting out
        // the guard.
        if (socket.state() != QAbstractSocket::ConnectedState) {
            error = QStringLiteral("not connected to the browser (%1)").arg(method);
            return std::nullopt;
        }
        const int id = nextId++;
        QJsonObject message{{QStringLiteral("id"), id},
                            {QStringLiteral("method"), method},
                            {QStringLiteral("params"), params}};
        // The one socket serves both the browser and the page; the session id in a message directs
        // it to the page, and without one it goes to the browser itself.
        if (!toBrowser)
            message.insert(QStringLiteral("sessionId"), session);
        socket.sendTextMessage(
            QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
        // The wait runs the event loop, which is what lets received() store the answer. A closed
        // connection ends it early.
        if (!processUntil([&] { return answers.count(id) != 0 || closed; }, guardMs)) {
            error = QStringLiteral("%1: no answer within %2 ms").arg(method).arg(guardMs);
            return std::nullopt;
        }
        // Looking for the answer, not at closed, keeps an answer that arrived just before the
        // connection ended.
        if (answers.count(id) == 0) {
            error = QStringLiteral("%1: the browser closed the connection").arg(method);
            return std::nullopt;
        }
        // A copy, since the erase below destroys the stored object.
        const QJsonObject answer = answers[id];
        answers.erase(id);
        if (answer.contains(QStringLiteral("error"))) {
            error = method + QStringLiteral(": ") +
                    QString::fromUtf8(
                        QJsonDocument(answer.value(QStringLiteral("error")).toObject()).toJson());
            return std::nullopt;
        }
        return answer.value(QStringLiteral("result")).toObject();
    }

    // The browser and every process it started: they share the process group made at start.
    void kill() {
        // The id is 0 when no process runs, and kill with 0 would hit the test program's own
        // process group. A negative id addresses the whole group, here the one the child made with
        // setpgid.
        const qint64 pid = browser.processId();
        if (pid > 0)
            ::kill(-static_cast<pid_t>(pid), SIGKILL);
        browser.kill();
        // Waits for the process to be gone, so that the profile folder is not removed while the
        // browser still writes to it.
        browser.waitForFinished(10000);
    }
};

HeadlessChromium::HeadlessChromium() : d(std::make_unique<Private>()) {
    // The handlers hold a plain pointer to the private data. It stays valid because the socket
    // they hang on is a member of that same data.
    QObject::connect(&d->socket, &QWebSocket::textMessageReceived,
                     [p = d.get()](const QString& text) { p->received(text); });
    QObject::connect(&d->socket, &QWebSocket::disconnected, [p = d.get()] { p->closed = true; });
}

HeadlessChromium::~HeadlessChromium() {
    d->socket.abort();
    d->kill();
}

QString HeadlessChromium::executable() {
    return QStandardPaths::findExecutable(QStringLiteral("chromium"));
}

// Each wait inside gets the full guardMs, not a share of it. A start that fails midway leaves the
// browser to the destructor.
bool HeadlessChromium::start(int guardMs, const QStringList& extraArguments) {
    const QString program = executable();
    if (program.isEmpty()) {
        d->error = QStringLiteral("chromium is not installed");
        return false;
    }
    if (!d->profile.isValid()) {
        d->error = QStringLiteral("no temporary folder for the profile");
        return false;
    }
    d->browser.setProgram(program);
    // Port 0 lets the browser pick a free one, so parallel runs do not collide; the choice is read
    // back from the profile folder below.
    d->browser.setArguments(
        QStringList{QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                    QStringLiteral("--disable-gpu"), QStringLiteral("--disable-quic"),
                    QStringLiteral("--no-first-run"),
                    QStringLiteral("--disable-background-networking"),
                    QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                    QStringLiteral("--remote-debugging-port=0"),
                    QStringLiteral("--user-data-dir=") + d->profile.path()} +
        extraArguments + QStringList{QStringLiteral("about:blank")});
    // A process group of its own, so the browser's helpers end with it, and the kernel ends the
    // browser when the test program dies first.
    d->browser.setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    // Its chatter goes to a file, shown only when the start fails.
    d->browser.setStandardOutputFile(QProcess::nullDevice());
    d->browser.setStandardErrorFile(d->profile.filePath(QStringLiteral("chromium.log")));
    d->browser.start();
    if (!d->browser.waitForStarted(guardMs)) {
        d->error = QStringLiteral("chromium did not start: ") + d->browser.errorString();
        return false;
    }

    // The browser writes its port and the browser target's path once it listens.
    QStringList lines;
    QFile portFile(d->profile.filePath(QStringLiteral("DevToolsActivePort")));
    const bool written = processUntil(
        [&] {
            // A browser that has ended will write no port, so the wait stops; the check after it
            // tells this case from success.
            if (d->browser.state() == QProcess::NotRunning)
                return true;
            if (!portFile.open(QIODevice::ReadOnly))
                return false;
            lines = QString::fromUtf8(portFile.readAll()).split(QLatin1Char('\n'));
            portFile.close();
            // Guards against reading a half-written file: "45123\n" splits into "45123" and an
            // empty second line, so the wait goes on until the path is there too.
            return lines.size() >= 2 && !lines[0].isEmpty() && !lines[1].isEmpty();
        },
        guardMs);
    if (!written || d->browser.state() == QProcess::NotRunning) {
        d->error =
            d->browser.state() == QProcess::NotRunning
                ? QStringLiteral("chromium ended at start, exit code %1").arg(d->browser.exitCode())
                : QStringLiteral("chromium wrote no DevToolsActivePort within %1 ms").arg(guardMs);
        QFile log(d->profile.filePath(QStringLiteral("chromium.log")));
        if (log.open(QIODevice::ReadOnly))
            d->error += QStringLiteral("; its last output:\n") +
                        QString::fromUtf8(log.readAll().right(2000));
        return false;
    }
    const QUrl endpoint(QStringLiteral("ws://127.0.0.1:") + lines[0].trimmed() +
                        lines[1].trimmed());
    d->socket.open(endpoint);
    if (!processUntil(
            [&] {
                // Being unconnected does not by itself mean failure; only together with a recorded
                // error does it end the wait early.
                return d->socket.state() == QAbstractSocket::ConnectedState ||
                       (d->socket.state() == QAbstractSocket::UnconnectedState &&
                        d->socket.error() != QAbstractSocket::UnknownSocketError);
            },
            guardMs) ||
        d->socket.state() != QAbstractSocket::ConnectedState) {
        d->error = QStringLiteral("no DevTools connection to %1: %2")
                       .arg(endpoint.toString(), d->socket.errorString());
        return false;
    }

    // A page of its own, attached on this connection.
    const auto target =
        d->command(QStringLiteral("Target.createTarget"),
                   {{QStringLiteral("url"), QStringLiteral("about:blank")}}, guardMs, true);
    if (!target)
        return false;
    const auto attached =
        d->command(QStringLiteral("Target.attachToTarget"),
                   {{QStringLiteral("targetId"), target->value(QStringLiteral("targetId"))},
                    {QStringLiteral("flatten"), true}},
                   guardMs, true);
    if (!attached)
        return false;
    // Has to be set before the commands below, which are the first to go to the page.
    d->session = attached->value(QStringLiteral("sessionId")).toString();
    // The browser reports page, script and log events only for domains that are enabled; without
    // these, open() would see no load event and problems() would stay empty.
    for (const char* domain : {"Page.enable", "Runtime.enable", "Log.enable"})
        if (!d->command(QString::fromLatin1(domain), {}, guardMs))
            return false;
    return true;
}

bool HeadlessChromium::open(const QString& url, int guardMs) {
    // Cleared before navigating, because the load event may arrive while the answer to the command
    // is still awaited.
    d->loaded = false;
    d->problems.clear();
    const auto navigated =
        d->command(QStringLiteral("Page.navigate"), {{QStringLiteral("url"), url}}, guardMs);
    if (!navigated)
        return false;
    // An unreachable address is no protocol error: the command is answered normally and names the
    // failure in errorText.
    const QString failure = navigated->value(QStringLiteral("errorText")).toString();
    if (!failure.isEmpty()) {
        d->error = QStringLiteral("%1 did not load: %2").arg(url, failure);
        return false;
    }
    if (!processUntil([&] { return d->loaded || d->closed; }, guardMs) || !d->loaded) {
        d->error = QStringLiteral("%1: no load event within %2 ms").arg(url).arg(guardMs);
        return false;
    }
    return true;
}

std::optional<QJsonValue> HeadlessChromium::evaluate(const QString& expression, int guardMs) {
    const auto result = d->command(QStringLiteral("Runtime.evaluate"),
                                   {{QStringLiteral("expression"), expression},
                                    {QStringLiteral("returnByValue"), true},
                                    {QStringLiteral("awaitPromise"), true}},
                                   guardMs);
    if (!result)
        return std::nullopt;
    // A script that throws still gets a regular answer, with the exception inside it, so command()
    // does not report it.
    if (result->contains(QStringLiteral("exceptionDetails"))) {
        const QJsonObject details = result->value(QStringLiteral("exceptionDetails")).toObject();
        d->error = expression + QStringLiteral(" threw: ") +
                   details.value(QStringLiteral("exception"))
                       .toObject()
                       .value(QStringLiteral("description"))
                       .toString(details.value(QStringLiteral("text")).toString());
        return std::nullopt;
    }
    const QJsonObject value = result->value(QStringLiteral("result")).toObject();
    // An expression without a value, such as a call that returns nothing, gives an Undefined
    // value, distinct from the empty optional that means failure.
    if (value.value(QStringLiteral("type")).toString() == QStringLiteral("undefined"))
        return QJsonValue(QJsonValue::Undefined);
    return value.value(QStringLiteral("value"));
}

bool HeadlessChromium::waitUntil(const QString& expression, int guardMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    for (;;) {
        // Each evaluation gets only the time left: with a guard of 10000 and 9400 ms gone, it may
        // take 600. A guard of 0 evaluates nothing.
        const qint64 left = guardMs - elapsed.elapsed();
        if (left <= 0)
            break;
        const auto value = evaluate(expression, static_cast<int>(left));
        // Only the boolean true counts, not a truthy 1 or "yes". An expression that throws is
        // tried again, as the page may not yet have what it refers to.
        if (value && *value == QJsonValue(true))
            return true;
        if (!value && d->closed)
            return false;
        processUntil([] { return false; }, 20); // a pause that keeps the event loop going
    }
    // Replaces the error of the last evaluation, if it had one.
    d->error = QStringLiteral("%1 not true within %2 ms").arg(expression).arg(guardMs);
    return false;
}

// The scale factor of 1 makes one CSS pixel one image pixel, so a 390 by 844 viewport gives a
// screenshot of that size.
bool HeadlessChromium::setViewport(int width, int height, bool mobile) {
    return d
        ->command(QStringLiteral("Emulation.setDeviceMetricsOverride"),
                  {{QStringLiteral("width"), width},
                   {QStringLiteral("height"), height},
                   {QStringLiteral("deviceScaleFactor"), 1},
                   {QStringLiteral("mobile"), mobile}},
                  10000)
        .has_value();
}

QByteArray HeadlessChromium::screenshot(int guardMs) {
    const auto shot = d->command(QStringLiteral("Page.captureScreenshot"),
                                 {{QStringLiteral("format"), QStringLiteral("png")}}, guardMs);
    if (!shot)
        return {};
    // The protocol carries the image as base64 text inside the JSON answer.
    return QByteArray::fromBase64(shot->value(QStringLiteral("data")).toString().toLatin1());
}

// 0 when no browser is running.
qint64 HeadlessChromium::processId() const {
    return d->browser.processId();
}

// The text of the latest failure; a later success does not clear it.
QString HeadlessChromium::error() const {
    return d->error;
}

// Grows only while the event loop runs, since the events arrive through the socket.
QStringList HeadlessChromium::problems() const {
    return d->problems;
}
