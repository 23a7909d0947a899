// What Difference.csv records as not carried for one company, as verify reads it back: the
// transfers append a row for each account or item they could not carry, and verify shows those
// as "not carried, recorded" rather than as failures. The file is only read here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "yearchange/common/company_years.h"

namespace yearchange::verify {

struct RecordedEntry {
  int64_t id = 0;       // AM_AccId: the old year's account or item id
  std::string name;     // AM_AccName: its old name
  std::string newName;  // AM_NewName: the name the new year holds under that id
};

// The rows of Difference.csv (beside the program) whose CMP_ShortName is the company's code, in
// the file's order; none when the file is missing or lacks those columns. Quoted fields may hold
// commas, quotes and line breaks; the text is UTF-8 after a byte-order mark, else the system's
// 8-bit code page, as the writer keeps it.
std::vector<RecordedEntry> ReadRecordedEntries(const CompanyYears& company);

}  // namespace yearchange::verify
