/*
 * Splits a path by plain text search, without touching the file system; both public functions rely
 * on extensionDot, so dots in folder names never count as an extension.
 */
#include "app/ApplicationTitle.h"

namespace {
std::size_t nameStart(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? 0 : slash + 1;
}

// Position of the last extension's dot within the file name, or npos.
std::size_t extensionDot(const std::string& path) {
    const std::size_t start = nameStart(path);
    const std::size_t dot = path.find_last_of('.');
    // In "/opt/v1.2/timer" the last dot is at 7 but the name starts at 10, so there is no
    // extension.
    return dot == std::string::npos || dot < start ? std::string::npos : dot;
}
} // namespace

std::string ApplicationTitle(const std::string& executablePath) {
    const std::size_t start = nameStart(executablePath);
    const std::size_t dot = extensionDot(executablePath);
    // A name such as ".exe" gives an empty title.
    return executablePath.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
}

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
    const std::size_t dot = extensionDot(path);
    return (dot == std::string::npos ? path : path.substr(0, dot)) + ext;
}
