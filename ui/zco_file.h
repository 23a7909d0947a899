// The company information file (<code>.zco in a company folder): seventeen length-prefixed text
// fields that the accounting product writes. The year change only reads it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/state.h"

namespace ui {

// Decodes the bytes of an information file: each field is a 16-bit little-endian byte count and
// that many bytes of Windows-1252 text, returned as UTF-8. A field past the end of the data is
// empty.
app::CompanyInfo Parse_Company_Info(std::string_view bytes);

// Reads the information file at path. nullopt when there is no such file: whether that skips a
// company or empties the record is the caller's decision. A file that exists but cannot be read
// (locked, refused, a folder of that name), or whose folder cannot be searched, raises
// "Path/File access error" (75).
std::optional<app::CompanyInfo> Read_Company_Info_File(const std::string& path);

// Why a company code read from an information file cannot stand for a company, or nullopt when it
// can. The code is joined to the data folder to find the company's databases, so it must be a
// plain name: not empty, no path separator or "..", no control character.
std::optional<std::string> Company_Code_Problem(std::string_view code);

}  // namespace ui
