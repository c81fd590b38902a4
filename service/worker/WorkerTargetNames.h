#pragma once
// The name a file gets in a destination that already holds its own name.

#include <cstddef>
#include <string>

namespace workerfiles {

// `prefix` + `name`, cut to at most `maxBytes` bytes: the prefix and the
// name's extension stay whole and the part before the extension is
// shortened, never inside a UTF-8 character. An extension too long to
// leave room for one byte of the name is shortened as part of it.
std::string PrefixedName(const std::string& prefix, const std::string& name, size_t maxBytes);

}  // namespace workerfiles
