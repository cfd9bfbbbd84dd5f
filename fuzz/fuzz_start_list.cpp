// The start-list file: the parser on any bytes, the file reader on the same bytes, and the list
// loaded into the protocol.
#include "FuzzSupport.h"
#include "base/FileEncoding.h"
#include "base/RaceTimerError.h"
#include "support/RaceRig.h"
#include "timing/ProtocolTable.h"
#include "timing/StartList.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {
// The text as the entries describe it: every line end as LF, none after the last entry.
std::string joined(const std::vector<std::string>& entries) {
    std::string text;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0)
            text.push_back('\n');
        text += entries[i];
    }
    return text;
}

std::string normalized(std::string_view bytes) {
    bytes = bytes.substr(0, bytes.find('\0'));
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
            text.push_back('\n');
        } else {
            text.push_back(bytes[i]);
        }
    }
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::vector<std::string> entries = parseStartList(bytes);
    for (const auto& entry : entries)
        FUZZ_CHECK(entry.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos);
    FUZZ_CHECK(joined(entries) == fromFileEncoding(normalized(bytes)));
    // Only an empty text has no entry; a text of one line end has one empty entry.
    FUZZ_CHECK(entries.empty() == bytes.substr(0, bytes.find('\0')).empty());

    const QString fileName = fuzzDir().filePath(QStringLiteral("list.txt"));
    writeFuzzFile(fileName, bytes);
    FUZZ_CHECK(readStartListFile(fileName) == entries);

    RaceRig rig;
    rig.table.setRowCount(4);
    rig.table.setCell(ProtocolTable::kColTime, 3, "1,00");
    try {
        rig.entry.loadStartList(entries);
    } catch (const RaceTimerError&) {
        // Only an empty list is refused, by the table, which keeps its rows.
        FUZZ_CHECK(entries.empty());
        FUZZ_CHECK(rig.table.rowCount() == 4);
        return 0;
    }
    FUZZ_CHECK(!entries.empty());
    FUZZ_CHECK(static_cast<std::size_t>(rig.table.rowCount()) == entries.size() + 1);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        FUZZ_CHECK(rig.table.getCell(ProtocolTable::kColPlace, row) == "-");
        FUZZ_CHECK(rig.table.getCell(ProtocolTable::kColNumber, row) == entries[i]);
    }
    FUZZ_CHECK(rig.box.text() == entries.front());
    return 0;
}
