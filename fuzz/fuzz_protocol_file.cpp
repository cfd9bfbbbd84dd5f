// The protocol text file: the parser on any bytes, and the loader on the same bytes as a file.
#include "FuzzSupport.h"
#include "reports/ProtocolFile.h"
#include "timing/ProtocolTable.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {
std::vector<ProtocolTable::Row> tableRows(const ProtocolTable& table) {
    std::vector<ProtocolTable::Row> rows;
    for (int r = 0; r < table.rowCount(); ++r)
        rows.push_back(table.rowTexts(r));
    return rows;
}

// A table with something in it, so that a refused file can be seen to leave it alone.
void fillBefore(ProtocolTable& table) {
    table.setRowCount(3);
    table.setCell(ProtocolTable::kColPlace, 0, "Platz");
    table.setCell(ProtocolTable::kColNumber, 1, "7");
    table.setCell(ProtocolTable::kColTick, 2, "1000");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::optional<ProtocolFileContent> parsed = parseProtocolFile(bytes);
    if (parsed)
        FUZZ_CHECK(parsed->rows.size() >= static_cast<std::size_t>(ProtocolTable::kMinRows));

    const QString fileName = fuzzDir().filePath(QStringLiteral("protocol.txt"));
    writeFuzzFile(fileName, bytes);
    ProtocolTable table;
    fillBefore(table);
    // After a ranking the loader sorts by place; the first byte decides, so both paths run.
    table.setCanSort(size > 0 && (data[0] & 1) != 0);
    const std::vector<ProtocolTable::Row> before = tableRows(table);
    ProtocolFileSettings settings;
    settings.userSettings = {"vorher"};
    const LoadResult result = loadProtocolFile(table, settings, fileName);

    if (!parsed) {
        FUZZ_CHECK(result.status == LoadStatus::Malformed);
        FUZZ_CHECK(result.error.has_value());
        FUZZ_CHECK(tableRows(table) == before);
        FUZZ_CHECK(settings.userSettings == std::vector<std::string>{"vorher"});
        return 0;
    }
    FUZZ_CHECK(result.loaded());
    FUZZ_CHECK(static_cast<std::size_t>(table.rowCount()) == parsed->rows.size());
    FUZZ_CHECK(settings.userSettings == parsed->userSettings);
    const std::vector<ProtocolTable::Row> loaded = tableRows(table);
    if (table.canSort()) {
        FUZZ_CHECK(loaded.front() == parsed->rows.front());
        // The same rows in another order (sorted copies: a permutation check is quadratic on the
        // many equal rows fuzzed files hold).
        std::vector<ProtocolTable::Row> sortedLoaded = loaded;
        std::vector<ProtocolTable::Row> sortedParsed = parsed->rows;
        std::sort(sortedLoaded.begin(), sortedLoaded.end());
        std::sort(sortedParsed.begin(), sortedParsed.end());
        FUZZ_CHECK(sortedLoaded == sortedParsed);
    } else {
        FUZZ_CHECK(loaded == parsed->rows);
    }

    // What was loaded saves and reads back cell for cell.
    const std::optional<ProtocolFileContent> again =
        parseProtocolFile(protocolFileText(table, settings));
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->rows == loaded);
    FUZZ_CHECK(again->userSettings == settings.userSettings);
    FUZZ_CHECK(again->generalSettingsFlag == settings.generalSettings);
    return 0;
}
