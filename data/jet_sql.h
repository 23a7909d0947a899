// The one place that knows both dialects: turns the Jet SQL the program writes into what SQLite
// runs. Bracketed names become quoted identifiers, Jet's double-quoted texts become SQL texts,
// True/False become 1/0, "DELETE * FROM" loses its star, and the two statements that change the
// catalog ("SELECT * INTO t FROM s", "DROP TABLE t") and the delete of every row of a table
// ("DELETE * FROM t" without a condition) are handed to the storage engine.
#pragma once

#include <string>

namespace data {

struct TranslatedStatement {
  enum class Kind { Sql, CopyTable, DropTable, DeleteAllRows };
  Kind kind = Kind::Sql;
  std::string sql;          // Kind::Sql: the SQLite text
  std::string table;        // CopyTable: the new table; DropTable, DeleteAllRows: the table
  std::string sourceTable;  // CopyTable: the table copied
};

// Raises the database syntax error for text it cannot read (an unclosed quote or bracket, a
// "SELECT ... INTO" of another shape).
TranslatedStatement TranslateJetSql(const std::string& jetSql);

// A name from a catalog as a Jet delimited identifier: "[name]". Jet names cannot hold brackets;
// a name that does could end the identifier early, so it is refused with the syntax error.
std::string BracketedName(const std::string& name);

// A table name as a quoted SQLite identifier.
std::string QuoteIdentifier(const std::string& name);

}  // namespace data
