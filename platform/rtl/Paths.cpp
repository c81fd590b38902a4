/*
 * Splits a '/'-separated name into its folder part, name part and extension by searching for the
 * last '/' and the last '.'.
 */
#include "Paths.h"

std::string ExtractFilePath(std::string_view fileName) {
    const size_t slash = fileName.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(fileName.substr(0, slash + 1));
}

std::string ExtractFileName(std::string_view fileName) {
    const size_t slash = fileName.rfind('/');
    return std::string(slash == std::string_view::npos ? fileName : fileName.substr(slash + 1));
}

std::string ExtractFileExt(std::string_view fileName) {
    const size_t slash = fileName.rfind('/');
    const size_t dot = fileName.rfind('.');
    // A dot before the last '/' belongs to a folder, so "/a.b/c" has no extension, while ".bashrc"
    // is all extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    return std::string(fileName.substr(dot));
}
