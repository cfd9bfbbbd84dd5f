#pragma once

#include "reports/Automation.h"
#include "reports/ScreenCursor.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

// One log of everything sent to the fake servers and of every cursor change, in order. The
// entry equal to failOn is recorded and then refused with failMessage. The entry equal to holdOn
// is recorded and then waits until release(): an office that takes its time, while the test
// looks at the window. The exports write from their own thread: while one may run, read the log
// through snapshot(); lines is safe to read once it has ended.
struct AutomationLog {
    std::vector<std::string> lines;
    std::optional<std::string> failOn;
    std::string failMessage = "Befehl abgelehnt";
    std::optional<std::string> holdOn;

    void record(const std::string& line) {
        std::unique_lock lock(mutex_);
        lines.push_back(line);
        if (holdOn && line == *holdOn) {
            held_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return released_; });
            held_ = false;
            released_ = false;
        }
        if (failOn && line == *failOn)
            throw AutomationError(failMessage);
    }

    // An entry that is never refused or held (releases, cursor changes).
    void add(const std::string& line) {
        const std::lock_guard lock(mutex_);
        lines.push_back(line);
    }

    std::vector<std::string> snapshot() const {
        const std::lock_guard lock(mutex_);
        return lines;
    }

    // Whether a call waits at holdOn now, after waiting up to timeout for one to get there.
    bool waitUntilHeld(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [this] { return held_; });
    }

    // Lets the call that waits at holdOn go on.
    void release() {
        const std::lock_guard lock(mutex_);
        if (held_) {
            released_ = true;
            changed_.notify_all();
        }
    }

    // A value as the log shows it: texts quoted, with \t, \r, \n, \" and \xNN escapes.
    static std::string show(const AutomationValue& value) {
        if (const auto* b = std::get_if<bool>(&value))
            return *b ? "true" : "false";
        if (const auto* i = std::get_if<int>(&value))
            return std::to_string(*i);
        // A path shows as its UTF-8 bytes, escaped like a text.
        const std::string pathBytes = std::holds_alternative<QString>(value)
                                          ? std::get<QString>(value).toStdString()
                                          : std::string();
        const auto* s =
            std::holds_alternative<QString>(value) ? &pathBytes : std::get_if<std::string>(&value);
        if (s) {
            std::string out = "\"";
            for (char c : *s) {
                const auto u = static_cast<unsigned char>(c);
                if (c == '\t')
                    out += "\\t";
                else if (c == '\r')
                    out += "\\r";
                else if (c == '\n')
                    out += "\\n";
                else if (c == '"' || c == '\\')
                    out += std::string("\\") + c;
                else if (u < 32 || u >= 127) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\x%02X", u);
                    out += hex;
                } else
                    out += c;
            }
            return out + "\"";
        }
        if (std::holds_alternative<std::shared_ptr<AutomationObject>>(value))
            return "<object>";
        return "<empty>";
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool released_ = false;
};

// An object of a fake server: logs "Name.Member(args)", "Name.Member" (get), "Name.Member = v"
// and "Name.Member(i, j) = v", and "release Name" when the last reference goes. Members listed in
// objectMembers return a new object named "Name.Member".
class FakeAutomationObject : public AutomationObject {
public:
    FakeAutomationObject(AutomationLog& log, std::string name, std::set<std::string> objectMembers)
        : log_(log), name_(std::move(name)), objectMembers_(std::move(objectMembers)) {}
    ~FakeAutomationObject() override { log_.add("release " + name_); }

    AutomationValue callMethod(const std::string& name, const std::vector<AutomationValue>& args,
                               const std::vector<NamedArgument>& named) override {
        std::string line = name_ + "." + name + "(";
        std::string separator;
        for (const auto& arg : args) {
            line += separator + AutomationLog::show(arg);
            separator = ", ";
        }
        for (const auto& [argName, value] : named) {
            line += separator + argName + ":=" + AutomationLog::show(value);
            separator = ", ";
        }
        log_.record(line + ")");
        return result(name);
    }

    AutomationValue getProperty(const std::string& name) override {
        log_.record(name_ + "." + name);
        return result(name);
    }

    void setProperty(const std::string& name, const AutomationValue& value) override {
        log_.record(name_ + "." + name + " = " + AutomationLog::show(value));
    }

    void setIndexedProperty(const std::string& name, const std::vector<AutomationValue>& index,
                            const AutomationValue& value) override {
        std::string line = name_ + "." + name + "(";
        for (std::size_t i = 0; i < index.size(); ++i)
            line += (i ? ", " : "") + AutomationLog::show(index[i]);
        log_.record(line + ") = " + AutomationLog::show(value));
    }

private:
    AutomationValue result(const std::string& member) {
        if (!objectMembers_.count(member))
            return {};
        return std::shared_ptr<AutomationObject>(
            std::make_shared<FakeAutomationObject>(log_, name_ + "." + member, objectMembers_));
    }

    AutomationLog& log_;
    std::string name_;
    std::set<std::string> objectMembers_;
};

// Servers by program identifier: "create Id" and "getActive Id" are logged; creating fails when
// not installed (AutomationNotInstalled), getting the running instance when none runs (a created
// one runs from then on).
class FakeAutomation : public AutomationFactory {
public:
    std::shared_ptr<AutomationObject> createObject(const std::string& progId) override {
        log.record("create " + progId);
        if (!installed)
            throw AutomationNotInstalled("Server nicht installiert");
        running = true;
        return std::make_shared<FakeAutomationObject>(log, progId, objectMembers);
    }

    std::shared_ptr<AutomationObject> getActiveObject(const std::string& progId) override {
        log.record("getActive " + progId);
        if (!running)
            throw AutomationError("Server läuft nicht");
        return std::make_shared<FakeAutomationObject>(log, progId, objectMembers);
    }

    AutomationLog log;
    bool installed = true;
    bool running = false;
    std::set<std::string> objectMembers{"Workbooks", "add", "cells", "Selection", "Columns"};
};

// The application cursor, logged as "cursor hourglass" and "cursor default".
class FakeScreenCursor : public ScreenCursor {
public:
    explicit FakeScreenCursor(AutomationLog& log) : log_(log) {}
    void setScreenCursor(ScreenCursorShape shape) override {
        log_.add(shape == ScreenCursorShape::HourGlass ? "cursor hourglass" : "cursor default");
    }

private:
    AutomationLog& log_;
};
