#include "platform/SystemBootId.h"

#include "base/WholeFile.h"

std::string SystemBootId::current() const {
    const WholeFile file = readWholeFile(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    if (!file.read())
        return {};
    const std::string id = file.bytes.substr(0, file.bytes.find('\n'));
    // A UUID; anything else is not taken for one, so a stray byte never reaches the file.
    if (id.empty() || id.size() > 64)
        return {};
    for (char c : id) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex && c != '-')
            return {};
    }
    return id;
}
