#pragma once

#include "base/RaceTimerError.h"

#include <QString>

#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

class AutomationObject;

// A value passed to or returned by a late-bound call: nothing, a Boolean, an integer, a text
// (UTF-8), an object of the server, or a file path (only ever passed to the server).
using AutomationValue = std::variant<std::monostate, bool, int, std::string,
                                     std::shared_ptr<AutomationObject>, QString>;

using NamedArgument = std::pair<std::string, AutomationValue>;

// A call the server refused, or a server that cannot be had; the message is the server's. It is
// a RaceTimerError, so an export that lets it escape has it shown in the error report.
class AutomationError : public RaceTimerError {
public:
    using RaceTimerError::RaceTimerError;
};

// A server that cannot be had because it, or a part it needs, is not installed; the message says
// what is missing. The operator can mend this one by installing it.
class AutomationNotInstalled : public AutomationError {
public:
    using AutomationError::AutomationError;
};

// An object of an automation server, reached by member names at run time. Every operation
// waits for the server's answer and throws AutomationError when the server refuses it.
// Releasing the last reference releases the server's object.
class AutomationObject {
public:
    virtual ~AutomationObject() = default;
    virtual AutomationValue callMethod(const std::string& name,
                                       const std::vector<AutomationValue>& args = {},
                                       const std::vector<NamedArgument>& named = {}) = 0;
    virtual AutomationValue getProperty(const std::string& name) = 0;
    virtual void setProperty(const std::string& name, const AutomationValue& value) = 0;
    virtual void setIndexedProperty(const std::string& name,
                                    const std::vector<AutomationValue>& index,
                                    const AutomationValue& value) = 0;
};

// The automation servers of the system, by program identifier ("Word.Basic").
class AutomationFactory {
public:
    virtual ~AutomationFactory() = default;
    // A new instance; throws AutomationNotInstalled when the server is not installed and
    // AutomationError when it does not start.
    virtual std::shared_ptr<AutomationObject> createObject(const std::string& progId) = 0;
    // The instance that runs already; throws AutomationError when none does.
    virtual std::shared_ptr<AutomationObject> getActiveObject(const std::string& progId) = 0;
};

// The object a call returned; throws AutomationError naming the member when it returned none.
std::shared_ptr<AutomationObject> asObject(const AutomationValue& value, const std::string& member);
