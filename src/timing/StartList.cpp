#include "timing/StartList.h"

#include "base/Cp1252.h"
#include "base/RaceTimerError.h"
#include "base/TextLines.h"

#include <QFile>

#include <array>

std::vector<std::string> parseStartList(std::string_view bytes) {
    const std::vector<std::string_view> lines = splitLines(bytes);
    return {lines.begin(), lines.end()};
}

std::vector<std::string> readStartListFile(const QString& fileName) {
    QFile file(fileName);
    const auto fail = [&] {
        throw RaceTimerError("Cannot open file \"" + toCp1252(fileName) + "\". " +
                             toCp1252(file.errorString()));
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
    return parseStartList(bytes);
}
