// Difference.csv, the record of what a carry-forward run could not carry: one row per account or
// item counted as not matched, appended beside the program. The file is the user's: it is never
// created, rewritten or cleared here, only appended to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "yearchange/common/company_years.h"
#include "yearchange/common/money.h"

namespace yearchange {

// Appends one complete row to Difference.csv in the program's folder: the company's code, recNo,
// id, name, amount, sign and newName in the columns CMP_ShortName, AM_RecNo, AM_AccId,
// AM_AccName, AM_ClosingBal, AM_ClosingBalSign and AM_NewName, wherever the header line puts
// them; further columns of the file stay empty in the new row. The amount is written in full
// ("1234567890123.4568", "600"), not rounded to fifteen digits.
//
// The row follows the file's own conventions: its line ending (CRLF when the header line ends so),
// its character set (UTF-8 when the file starts with a byte-order mark, else Windows-1252) and
// CSV quoting for texts that hold commas, quotes or line breaks. The row is written with one
// append; a failed write is cut back off, so the file never keeps half a row.
//
// Errors (app::RuntimeError), raised to the caller's command:
//   53 (File not found)           the file does not exist;
//   3265 (Item cannot be found)   the header lacks one of the seven columns, named in the text;
//   75 (Path/File access error)   the file cannot be opened for writing, read or written.
void Write_Difference_Entry(const CompanyYears& company, int16_t recNo, int16_t id,
                            const std::string& name, Money amount, const std::string& sign,
                            const std::string& newName);

// The records of CSV text as Difference.csv holds it, split into fields: quoted fields may hold
// commas, doubled quotes and line breaks; blanks around an unquoted field are dropped; empty
// lines hold no record.
std::vector<std::vector<std::string>> SplitCsvRecords(const std::string& text);

}  // namespace yearchange
