/*
 * Turns automation calls into JSON lines written to a child process and turns its answer lines
 * back into values or exceptions. An object request returns a handle number, which a BridgeObject
 * wraps; calls on that object carry the number back through the shared channel. The channel runs
 * process work on one thread of its own, so callers block until their turn is done and requests
 * never overlap. A generation counter, raised at each start of the process, ties a handle to the
 * process that gave it out.
 */
#include "platform/linux/LibreOfficeAutomation.h"

#include "base/PostedCalls.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>

namespace {
// Covers the launch of the interpreter alone; the time the office needs to accept a connection is
// counted in the request that waits for it.
constexpr int kStartTimeoutMs = 10000;
constexpr int kStopTimeoutMs = 3000;
constexpr int kReleaseTimeoutMs = 5000;
constexpr qsizetype kErrorTailBytes = 2000;
} // namespace

// The bridge process and its line protocol. Objects share it; a bridge that ended is started
// anew on the next request, and objects of the ended one are then dead.
//
// A QProcess belongs to the thread that made it, and the exports call from a thread of their
// own: the process is made, used and ended on the channel's own thread, and every call from any
// other thread waits there for its turn.
class UnoBridgeChannel {
public:
    explicit UnoBridgeChannel(LibreOfficeOptions options) : options_(std::move(options)) {
        thread_.setObjectName(QStringLiteral("uno bridge"));
    }
    ~UnoBridgeChannel() {
        // No call was ever made, so there is neither a process nor a running thread to end.
        if (!started_)
            return;
        // The process must be ended on the thread that made it, and while that thread's event loop
        // still takes posted calls; quitting first would leave this call waiting for good.
        onBridgeThread([this] {
            stop();
            return 0;
        });
        thread_.quit();
        thread_.wait();
    }
    UnoBridgeChannel(const UnoBridgeChannel&) = delete;
    UnoBridgeChannel& operator=(const UnoBridgeChannel&) = delete;

    QJsonValue send(QJsonObject request, int timeoutMs) {
        // Capturing by reference is sound because the caller's frame stays in place until the
        // posted call has finished.
        return onBridgeThread([&] { return sendHere(std::move(request), timeoutMs); });
    }

    // Lets the bridge drop an object; a bridge that has gone needs no word.
    void release(int generation, int handle) {
        onBridgeThread([&] {
            releaseHere(generation, handle);
            return 0;
        });
    }

    int generation() const { return generation_; }
    const LibreOfficeOptions& options() const { return options_; }
    // The list is copied on the channel's thread, so it is never read while an answer is adding to
    // it. The cast is needed because posting a call changes the channel's own state.
    std::vector<qint64> offices() const {
        return const_cast<UnoBridgeChannel*>(this)->onBridgeThread([this] { return offices_; });
    }

private:
    // Runs f on the channel's thread and waits for it; its error comes back to the caller.
    template <class F> auto onBridgeThread(F f) -> decltype(f()) {
        // A call that is already on the channel's thread runs directly; posted, it would wait for
        // a thread that is itself waiting.
        if (QThread::currentThread() == &thread_)
            return f();
        // Started at the first call: a program that exports nothing has no thread for it.
        std::call_once(startOnce_, [this] {
            thread_.start();
            started_ = true;
        });
        // The result type cannot be void here, which is why callers with nothing to return give
        // back 0.
        std::optional<decltype(f())> result;
        std::exception_ptr error;
        std::mutex mutex;
        std::condition_variable doneChanged;
        bool done = false;
        toBridge_.post([&] {
            // Nothing may unwind through Qt's event dispatch.
            try {
                result.emplace(f());
            } catch (...) {
                error = std::current_exception();
            }
            // The lock is held through the notification. The mutex and the condition variable live
            // on the waiting caller's stack, and without the lock the caller could wake, return
            // and destroy them while they are still in use.
            const std::lock_guard lock(mutex);
            done = true;
            doneChanged.notify_one();
        });
        {
            std::unique_lock lock(mutex);
            doneChanged.wait(lock, [&] { return done; });
        }
        // The result and the error were written before done was set under the mutex, so they can
        // be read here without it.
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }

    QJsonValue sendHere(QJsonObject request, int timeoutMs) {
        // A process that is missing or has ended is replaced before the request goes out, which
        // also raises the generation.
        if (!process_ || process_->state() != QProcess::Running)
            start();
        // The program may change its folder after the bridge was started, and the child keeps the
        // one it began with, so the current folder travels with every request.
        request.insert(QStringLiteral("cwd"), QDir::currentPath());
        // Compact JSON holds no raw line break, since those inside strings are escaped; the one
        // added here therefore marks the end of the request.
        const QByteArray line = QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n';
        if (process_->write(line) != line.size())
            fail(QStringLiteral("Die Anfrage an LibreOffice ließ sich nicht senden"));
        const QJsonObject answer = readAnswer(timeoutMs);
        // Read before the ok check, so an office started during a request that then failed is
        // still recorded.
        if (const QJsonValue pid = answer.value(QStringLiteral("officePid")); pid.isDouble())
            offices_.push_back(static_cast<qint64>(pid.toDouble()));
        // A refusal reported by the bridge itself leaves the process running and its other handles
        // valid, unlike the failures that go through fail().
        if (!answer.value(QStringLiteral("ok")).toBool()) {
            const std::string message =
                answer.value(QStringLiteral("error"))
                    .toString(QStringLiteral("LibreOffice meldet einen Fehler"))
                    .toStdString();
            if (answer.value(QStringLiteral("missing")).toBool())
                throw AutomationNotInstalled(message);
            throw AutomationError(message);
        }
        return answer.value(QStringLiteral("value"));
    }

    void releaseHere(int generation, int handle) {
        // A handle from an earlier process could name a different object in the present one, and
        // starting a process just to release something would be pointless.
        if (generation != generation_ || !process_ || process_->state() != QProcess::Running)
            return;
        try {
            // This is reached from a destructor, so the error is swallowed. A release that gets no
            // answer in time has still ended the bridge by then, through fail().
            sendHere(QJsonObject{{QStringLiteral("op"), QStringLiteral("release")},
                                 {QStringLiteral("object"), handle}},
                     kReleaseTimeoutMs);
        } catch (const AutomationError&) {
            // Nothing to release any more.
        }
    }

    void start() {
        stop();
        // Raised before anything can go wrong, so handles of the old process are dead even if the
        // new start fails. The first start gives 1; an object made then no longer matches once the
        // counter is 2.
        ++generation_;
        if (options_.bridgeScript.isEmpty() || !QFileInfo::exists(options_.bridgeScript))
            throw AutomationNotInstalled((QStringLiteral("Die LibreOffice-Anbindung fehlt: ") +
                                          QDir::toNativeSeparators(options_.bridgeScript))
                                             .toStdString());
        // The script takes its connect timeout in seconds: 30000 ms is passed as 30, and 1500 ms
        // as 1.5.
        QStringList args{options_.bridgeScript,
                         QStringLiteral("--pipe"),
                         options_.pipeName,
                         QStringLiteral("--soffice"),
                         options_.soffice,
                         QStringLiteral("--connect-timeout"),
                         QString::number(options_.connectTimeoutMs / 1000.0)};
        if (!options_.profileDir.isEmpty())
            args << QStringLiteral("--profile") << options_.profileDir;
        if (options_.headless)
            args << QStringLiteral("--headless");
        process_ = std::make_unique<QProcess>();
        process_->start(options_.python, args);
        // Only an interpreter that could not be launched counts as not installed; one that is
        // merely too slow to start gives an ordinary error.
        if (!process_->waitForStarted(kStartTimeoutMs))
            fail(QStringLiteral("Python 3 für die LibreOffice-Anbindung fehlt"),
                 process_->error() == QProcess::FailedToStart);
    }

    // graceful: the bridge ends when its input ends; otherwise, or when it does not, it is killed.
    void stop(bool graceful = true) {
        if (!process_)
            return;
        // A graceful stop can take two waits of 3 seconds, one for the process to end by itself
        // and one after the kill. Closing the input is the signal to end.
        if (process_->state() != QProcess::NotRunning) {
            process_->closeWriteChannel();
            if (!graceful || !process_->waitForFinished(kStopTimeoutMs)) {
                process_->kill();
                process_->waitForFinished(kStopTimeoutMs);
            }
        }
        process_.reset();
        errorTail_.clear();
    }

    // Waits for one full line. Buffered output is looked at before the process state, so an answer
    // written just before the process ended is still delivered.
    QJsonObject readAnswer(int timeoutMs) {
        const QDeadlineTimer deadline(timeoutMs);
        while (!process_->canReadLine()) {
            keepErrorTail();
            if (process_->state() != QProcess::Running)
                fail(QStringLiteral("Die LibreOffice-Anbindung wurde beendet"));
            // Giving up ends the process as well. Left running, it could answer late, and that
            // line would be taken for the answer to the next request.
            if (deadline.hasExpired())
                fail(QStringLiteral("LibreOffice antwortet nicht"));
            // Waits in slices of at most 200 ms so that the error output and the deadline are
            // looked at regularly: 60000 ms left gives 200, 50 gives 50, and 0 is raised to 1.
            process_->waitForReadyRead(
                static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 1, 200)));
        }
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(process_->readLine(), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            fail(QStringLiteral("Unverständliche Antwort der LibreOffice-Anbindung"));
        return document.object();
    }

    // Keeps just the newest error output: of 2500 bytes the first 500 are dropped. Reading it
    // regularly also stops QProcess from buffering it without limit.
    void keepErrorTail() {
        errorTail_ += process_->readAllStandardError();
        if (errorTail_.size() > kErrorTailBytes)
            errorTail_ = errorTail_.right(kErrorTailBytes);
    }

    // Ends the bridge, whose state is unknown now, and reports the failure; missing: a part that
    // is not installed.
    [[noreturn]] void fail(const QString& message, bool missing = false) {
        // Needs a process object, running or not. The error text must be taken before stop(),
        // which destroys the process and clears the tail.
        keepErrorTail();
        // The last line is enough, as a Python traceback ends with the error itself: "Traceback
        // ...\nImportError: x" adds "ImportError: x" in brackets to the message.
        const QString detail = QString::fromUtf8(errorTail_).trimmed().section(u'\n', -1);
        stop(false);
        const std::string text =
            (detail.isEmpty() ? message : message + QStringLiteral(" (") + detail + u')')
                .toStdString();
        if (missing)
            throw AutomationNotInstalled(text);
        throw AutomationError(text);
    }

    // Not changed after construction, so other threads may read it without a lock.
    LibreOfficeOptions options_;
    QThread thread_;
    std::once_flag startOnce_;
    std::atomic<bool> started_ = false;
    // Runs the calls on thread_; destroyed once that thread has ended.
    PostedCalls toBridge_{&thread_};
    // Made, used and destroyed on thread_ alone, like the error tail below.
    std::unique_ptr<QProcess> process_;
    QByteArray errorTail_;
    // Changed on the channel's thread but read by objects on others, hence atomic.
    std::atomic<int> generation_ = 0;
    // Outlives a restart of the bridge, because the offices are processes of their own; entries
    // are not removed when an office ends.
    std::vector<qint64> offices_;
};

namespace {

// Stands for one object held by the bridge process, identified by generation and handle together.
// It shares ownership of the channel, so the bridge stays up as long as such an object exists,
// even after the factory is gone.
class BridgeObject : public AutomationObject {
public:
    BridgeObject(std::shared_ptr<UnoBridgeChannel> channel, int handle, std::string name)
        : channel_(std::move(channel)), generation_(channel_->generation()), handle_(handle),
          name_(std::move(name)) {}
    // Blocks until the release has had its turn; whether the handle still means anything is
    // decided on the channel's thread.
    ~BridgeObject() override { channel_->release(generation_, handle_); }

    AutomationValue callMethod(const std::string& name, const std::vector<AutomationValue>& args,
                               const std::vector<NamedArgument>& named) override {
        QJsonArray namedJson;
        // Name and value go as pairs in an array, which keeps the caller's order; a JSON object
        // would sort them by name.
        for (const auto& [argName, value] : named)
            namedJson.append(QJsonArray{QString::fromStdString(argName), toJson(value)});
        QJsonObject request = memberRequest(QStringLiteral("call"), name, args);
        request.insert(QStringLiteral("named"), namedJson);
        return fromJson(send(request), name);
    }

    AutomationValue getProperty(const std::string& name) override {
        return fromJson(send(memberRequest(QStringLiteral("get"), name, {})), name);
    }

    void setProperty(const std::string& name, const AutomationValue& value) override {
        // A plain property is an indexed one with an empty index, so both send the same kind of
        // request.
        setIndexedProperty(name, {}, value);
    }

    void setIndexedProperty(const std::string& name, const std::vector<AutomationValue>& index,
                            const AutomationValue& value) override {
        QJsonObject request = memberRequest(QStringLiteral("set"), name, index);
        request.insert(QStringLiteral("value"), toJson(value));
        // The returned value is of no use here, but a failure still reaches the caller as an
        // exception.
        send(request);
    }

    int handle() const { return handle_; }
    int generation() const { return generation_; }

private:
    QJsonObject memberRequest(const QString& op, const std::string& name,
                              const std::vector<AutomationValue>& args) const {
        QJsonArray argsJson;
        for (const auto& arg : args)
            argsJson.append(toJson(arg));
        return QJsonObject{{QStringLiteral("op"), op},
                           {QStringLiteral("object"), handle_},
                           {QStringLiteral("name"), QString::fromStdString(name)},
                           {QStringLiteral("args"), argsJson}};
    }

    QJsonValue send(const QJsonObject& request) {
        // An object made under generation 1 throws here once the channel is at 2, instead of
        // sending a number the new process may have given to something else.
        if (generation_ != channel_->generation())
            throw AutomationError("Die Verbindung zu LibreOffice besteht nicht mehr");
        return channel_->send(request, channel_->options().callTimeoutMs);
    }

    QJsonValue toJson(const AutomationValue& value) const;
    AutomationValue fromJson(const QJsonValue& value, const std::string& member) const;

    std::shared_ptr<UnoBridgeChannel> channel_;
    int generation_;
    int handle_;
    std::string name_;
};

// Expects an answer such as {"object": 7}. Null, a number or a text has no such member and ends in
// the same error, which names the member that was asked for.
std::shared_ptr<AutomationObject> objectFrom(const std::shared_ptr<UnoBridgeChannel>& channel,
                                             const QJsonValue& value, const std::string& name) {
    const QJsonValue handle = value.toObject().value(QStringLiteral("object"));
    if (!handle.isDouble())
        throw AutomationError("\"" + name + "\" liefert kein Objekt");
    return std::make_shared<BridgeObject>(channel, handle.toInt(), name);
}

QJsonValue BridgeObject::toJson(const AutomationValue& value) const {
    struct Visitor {
        const BridgeObject& self;
        QJsonValue operator()(std::monostate) const { return QJsonValue::Null; }
        QJsonValue operator()(bool b) const { return b; }
        QJsonValue operator()(int i) const { return i; }
        QJsonValue operator()(const std::string& s) const { return QString::fromStdString(s); }
        QJsonValue operator()(const QString& path) const { return path; }
        // A null pointer or an object of another automation implementation fails the cast and is
        // refused. One of its own goes out in the same {"object": 7} form in which objectFrom()
        // receives it.
        QJsonValue operator()(const std::shared_ptr<AutomationObject>& object) const {
            const auto* own = dynamic_cast<const BridgeObject*>(object.get());
            if (!own || own->generation() != self.generation_)
                throw AutomationError("Das Objekt gehört nicht zu dieser Verbindung");
            return QJsonObject{{QStringLiteral("object"), own->handle()}};
        }
    };
    return std::visit(Visitor{*this}, value);
}

AutomationValue BridgeObject::fromJson(const QJsonValue& value, const std::string& member) const {
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        return value.toInt();
    case QJsonValue::String:
        return value.toString().toStdString();
    case QJsonValue::Object:
        // The name grows with the path for later error messages: "Excel.Application" asked for
        // "Workbooks" gives "Excel.Application.Workbooks".
        return objectFrom(channel_, value, name_ + "." + member);
    default:
        // Null and arrays end up here and become an empty value.
        return {};
    }
}

} // namespace

// Starts neither thread nor process; both wait for the first request.
LibreOfficeAutomation::LibreOfficeAutomation(LibreOfficeOptions options)
    : channel_(std::make_shared<UnoBridgeChannel>(std::move(options))) {}

// Drops one share of the channel. The bridge is stopped when the last object holding it goes, and
// no request to close the office is sent.
LibreOfficeAutomation::~LibreOfficeAutomation() = default;

std::shared_ptr<AutomationObject> LibreOfficeAutomation::createObject(const std::string& progId) {
    const QJsonObject request{{QStringLiteral("op"), QStringLiteral("create")},
                              {QStringLiteral("progId"), QString::fromStdString(progId)}};
    // Starting the office may take up to its connect time before the call's own.
    const int timeout = channel_->options().connectTimeoutMs + channel_->options().callTimeoutMs;
    // With the defaults this allows 30000 + 60000 = 90000 ms.
    return objectFrom(channel_, channel_->send(request, timeout), progId);
}

std::shared_ptr<AutomationObject>
LibreOfficeAutomation::getActiveObject(const std::string& progId) {
    const QJsonObject request{{QStringLiteral("op"), QStringLiteral("getActive")},
                              {QStringLiteral("progId"), QString::fromStdString(progId)}};
    // Gets the plain call timeout, with no connect time added as in createObject().
    return objectFrom(channel_, channel_->send(request, channel_->options().callTimeoutMs), progId);
}

std::vector<qint64> LibreOfficeAutomation::startedOffices() const {
    return channel_->offices();
}

// Goes through the normal request path, so it starts a bridge if none is running and throws if the
// request fails.
void LibreOfficeAutomation::closeOffice() {
    request(QJsonObject{{QStringLiteral("op"), QStringLiteral("closeOffice")}});
}

// No generation is checked here: a handle inside the request is taken as it is by whichever bridge
// process is current.
QJsonValue LibreOfficeAutomation::request(const QJsonObject& request) {
    return channel_->send(request, channel_->options().callTimeoutMs);
}
