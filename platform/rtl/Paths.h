#pragma once
// File name helpers. The separator is '/'.

#include <string>
#include <string_view>

// Everything up to and including the last '/'; "" when there is none.
std::string ExtractFilePath(std::string_view fileName);
// The name after the last '/'.
std::string ExtractFileName(std::string_view fileName);
// The extension with its dot ("" when the name part has no dot).
std::string ExtractFileExt(std::string_view fileName);
