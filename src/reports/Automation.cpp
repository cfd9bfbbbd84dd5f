/*
 * Narrows the loosely typed result of a late-bound call to an object; another value type and a
 * null object pointer are refused alike.
 */
#include "reports/Automation.h"

std::shared_ptr<AutomationObject> asObject(const AutomationValue& value,
                                           const std::string& member) {
    const auto* object = std::get_if<std::shared_ptr<AutomationObject>>(&value);
    if (!object || !*object)
        throw AutomationError("\"" + member + "\" liefert kein Objekt");
    return *object;
}
