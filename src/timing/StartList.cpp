/*
 * Turns a start-list file into UTF-8 entries: the file is read whole, and a failed read throws
 * before parseStartList converts the bytes and splits them.
 */
#include "timing/StartList.h"

#include "base/FileEncoding.h"
#include "base/RaceTimerError.h"
#include "base/TextLines.h"
#include "base/WholeFile.h"

std::vector<std::string> parseStartList(std::string_view bytes) {
    const std::string text = fromFileEncoding(bytes);
    const std::vector<std::string_view> lines = splitLines(text);
    // The views point into text, so they are copied into strings before it goes.
    return {lines.begin(), lines.end()};
}

std::vector<std::string> readStartListFile(const QString& fileName) {
    const WholeFile file = readWholeFile(fileName);
    if (!file.read())
        throw RaceTimerError("Cannot open file \"" + fileName.toStdString() + "\". " + file.reason);
    return parseStartList(file.bytes);
}
