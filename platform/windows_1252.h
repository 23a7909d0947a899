// Windows-1252 by table, for the systems whose 8-bit code page the program takes to be that one
// (Linux: the settings file, the company information files and Difference.csv come from Windows
// machines). What iconv's CP1252 does, without iconv: the five bytes 1252 leaves unassigned read
// as U+FFFD; a character 1252 cannot hold, and each broken UTF-8 sequence, is written as '?'.
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::string Windows1252ToUtf8(std::string_view bytes);
std::string Utf8ToWindows1252(std::string_view text);

}  // namespace platform
