/*
 * Builds the name of a file placed in a destination as prefix plus name, cut to a byte limit. When
 * cutting is needed, the prefix and the extension stay whole and only the stem is shortened. Head
 * never splits a UTF-8 character.
 */
#include "WorkerTargetNames.h"

#include "Paths.h"

namespace workerfiles {

namespace {

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The first `length` bytes of `text`, less a UTF-8 character cut in half.
std::string Head(const std::string& text, size_t length) {
    if (length >= text.size()) return text;
    while (length > 0 && IsUtf8Continuation(text[length])) --length;
    return text.substr(0, length);
}

}  // namespace

std::string PrefixedName(const std::string& prefix, const std::string& name, size_t maxBytes) {
    const std::string whole = prefix + name;
    // When the prefix alone fills the limit, or no cutting is needed, the joined text is simply
    // cut.
    if (whole.size() <= maxBytes || prefix.size() >= maxBytes) return Head(whole, maxBytes);
    const size_t room = maxBytes - prefix.size();
    std::string extension = ExtractFileExt(name);
    // The extension is dropped when it leaves no byte for the stem or when it is the whole name;
    // it is then shortened as part of the stem.
    if (extension.size() >= room || extension.size() == name.size()) extension.clear();
    const std::string stem = name.substr(0, name.size() - extension.size());
    return prefix + Head(stem, room - extension.size()) + extension;
}

}  // namespace workerfiles
