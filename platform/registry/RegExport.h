#pragma once
// Text export of a key and all its subkeys.
//
// Format, line by line (UTF-8 is not assumed; bytes pass through):
//   Quorvex Registry Export 1
//   <blank line>
//   [HKEY_LOCAL_MACHINE\PATH]            one block per key, parents first,
//   "NAME"="text"                         subkeys in case-insensitive order
//   "NUMBER"=dword:0000002a              eight hex digits
//   @="text"                             the unnamed value
//   "ODD"=unknown                        a value of a type this system does not use
//   <blank line>
// Inside quotes a backslash is "\\", a double quote "\"" and a byte below 0x20
// or 0x7F "\xHH", so every entry stays on its line.

#include <ostream>
#include <string>

#include "Registry.h"

// Writes `path` (below HKEY_LOCAL_MACHINE) and everything under it. False
// when the key is missing or the hive cannot be read (reg.LastError() says
// which); the output may then be partial.
bool ExportKey(TRegistry& reg, const std::string& path, std::ostream& out);

std::string QuoteRegText(const std::string& text);
std::string FullKeyName(const std::string& path);
