#include "platform/SystemBootId.h"

#include <fstream>

std::string SystemBootId::current() const {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    if (!in || !std::getline(in, id))
        return {};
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
