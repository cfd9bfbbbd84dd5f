#include "timing/StartList.h"

#include "base/Cp1252.h"
#include "base/RaceTimerError.h"

#include <QFile>

#include <array>

std::vector<std::string> ParseStartList(std::string_view bytes) {
    bytes = bytes.substr(0, bytes.find('\0'));
    std::vector<std::string> entries;
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n')
            continue;
        entries.emplace_back(bytes.substr(start, i - start));
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < bytes.size())
        entries.emplace_back(bytes.substr(start));
    return entries;
}

std::vector<std::string> ReadStartListFile(const QString& fileName) {
    QFile file(fileName);
    const auto fail = [&] {
        throw RaceTimerError("Cannot open file \"" + ToCp1252(fileName) + "\". " +
                             ToCp1252(file.errorString()));
    };
    if (!file.open(QIODevice::ReadOnly))
        fail();
    // Read in pieces so that a NUL early in a huge (or endless) file ends the reading there.
    std::string bytes;
    std::array<char, 64 * 1024> buffer;
    for (;;) {
        const qint64 n = file.read(buffer.data(), static_cast<qint64>(buffer.size()));
        if (n < 0)
            fail();
        if (n == 0)
            break;
        const std::string_view piece(buffer.data(), static_cast<std::size_t>(n));
        const std::size_t nul = piece.find('\0');
        bytes.append(piece.substr(0, nul));
        if (nul != std::string_view::npos)
            break;
    }
    return ParseStartList(bytes);
}
