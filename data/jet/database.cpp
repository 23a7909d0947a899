// Jet engine — layer 10: the database (see database.h). Relies on page_file.h, header.h,
// catalog.h, table_def.h, usage_map.h, cursor.h, index_key.h and index_reader.h.
#include "data/jet/database.h"

#include <vector>

#include "data/jet/index_key.h"
#include "data/jet/index_reader.h"
#include "data/jet/usage_map.h"

namespace jet {

Database::Database(std::unique_ptr<PageFile> file, DatabaseHeader header, Catalog catalog)
    : file_(std::move(file)), header_(std::move(header)), catalog_(std::move(catalog)) {}

std::unique_ptr<Database> Database::Open(const std::string& path, const std::string& password) {
  std::unique_ptr<PageFile> file = PageFile::Open(path);
  std::string context = "database '" + path + "'";
  try {
    std::vector<uint8_t> first(kPageSize);
    first.resize(file->ReadRaw(0, first.data(), first.size()));
    DatabaseHeader header = DatabaseHeader::Decode(first);
    if (file->fileSize() % kPageSize != 0) {
      ThrowCorrupt("file size " + std::to_string(file->fileSize()) +
                   " is not a whole number of 4096-byte pages (truncated?)");
    }
    if (!header.PasswordMatches(password)) {
      throw Error(Error::Kind::WrongPassword, "the password is not correct");
    }
    file->SetEncodingKey(header.encodingKey);
    Catalog catalog = Catalog::Read(*file);
    return std::unique_ptr<Database>(
        new Database(std::move(file), std::move(header), std::move(catalog)));
  } catch (const Error& e) {
    RethrowWithContext(e, context);
  }
}

std::vector<std::string> Database::UserTableNames() const {
  std::vector<std::string> names;
  for (const CatalogObject* object : catalog_.Tables(true))
    names.push_back(object->name);
  return names;
}

const TableDef& Database::Load(const CatalogObject& object) const {
  uint32_t page = object.tdefPage();
  auto found = tables_.find(page);
  if (found != tables_.end()) return *found->second;
  try {
    std::vector<uint32_t> pages;
    std::vector<uint8_t> stream = ReadTdefStream(*file_, page, &pages);
    auto def = std::make_unique<TableDef>(TableDef::Parse(object.name, page, stream));
    def->tdefPages = std::move(pages);
    return *tables_.emplace(page, std::move(def)).first->second;
  } catch (const Error& e) {
    RethrowWithContext(e, "table '" + object.name + "', page " + std::to_string(page));
  }
}

const TableDef* Database::FindTable(std::string_view name) const {
  const CatalogObject* object = catalog_.FindTable(name);
  return object ? &Load(*object) : nullptr;
}

const TableDef& Database::Table(std::string_view name) const {
  const TableDef* def = FindTable(name);
  if (!def) throw Error(Error::Kind::NoSuchTable, "no table named '" + std::string(name) + "'");
  return *def;
}

const std::vector<uint32_t>& Database::DataPages(const TableDef& table) const {
  auto found = dataPages_.find(table.tdefPage);
  if (found != dataPages_.end()) return found->second;
  try {
    std::vector<uint32_t> pages = UsageMap::Read(*file_, table.ownedPages).pages();
    return dataPages_.emplace(table.tdefPage, std::move(pages)).first->second;
  } catch (const Error& e) {
    RethrowWithContext(e,
                       "table '" + table.name + "', page " + std::to_string(table.ownedPages.page));
  }
}

RowCursor Database::Scan(const TableDef& table) const {
  return RowCursor::Scan(*file_, table, DataPages(table));
}

std::optional<RowCursor> Database::Seek(const TableDef& table, const RealIndexDef& index,
                                        std::span<const Value> values) const {
  std::vector<uint8_t> key;
  if (values.empty() || !BuildIndexKey(table, index, values, key)) return std::nullopt;
  IndexReader reader(*file_, table, index);
  return RowCursor::OverRows(*file_, table, reader.FindPrefix(key));
}

std::optional<RowCursor> Database::ReadRow(const TableDef& table, RowId id) const {
  RowCursor cursor = RowCursor::OverRows(*file_, table, {id});
  if (!cursor.Next()) return std::nullopt;
  return cursor;
}

}  // namespace jet
