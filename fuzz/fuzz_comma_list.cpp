// The comma-list reader on any line, and writing then reading any list of fields.
#include "FuzzSupport.h"
#include "reports/CommaList.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {
// Fields as the program can hold them: cells never contain NUL (every reader stops there), so
// NUL separates the fields here.
std::vector<std::string> splitAtNul(std::string_view bytes) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t nul = bytes.find('\0', start);
        fields.emplace_back(bytes.substr(start, nul - start));
        if (nul == std::string_view::npos)
            return fields;
        start = nul + 1;
    }
}

bool isSingleEmptyField(const std::vector<std::string>& fields) {
    return fields.size() == 1 && fields[0].empty();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::vector<std::string> fields = decodeCommaList(bytes);
    for (const auto& field : fields)
        FUZZ_CHECK(field.find('\0') == std::string::npos);
    // A line with a lone empty field is written as an empty line, which has no fields.
    if (!isSingleEmptyField(fields))
        FUZZ_CHECK(decodeCommaList(encodeCommaList(fields)) == fields);

    // Reading only the first fields gives the first fields of the whole reading.
    const std::size_t limit = size > 0 ? data[0] % 8 : 0;
    const std::vector<std::string> first = decodeCommaList(bytes, limit);
    FUZZ_CHECK(first.size() == std::min(limit, fields.size()));
    FUZZ_CHECK(std::equal(first.begin(), first.end(), fields.begin()));

    const std::vector<std::string> written = splitAtNul(bytes);
    if (!isSingleEmptyField(written))
        FUZZ_CHECK(decodeCommaList(encodeCommaList(written)) == written);
    return 0;
}
