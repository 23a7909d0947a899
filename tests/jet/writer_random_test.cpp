// The writer against a model: thousands of seeded random inserts, updates and deletes on a table
// with three indexes and a long-value column, in transactions that are sometimes committed and
// sometimes rolled back, with the file reopened now and then. After every transaction the rows
// equal the model's; at the end the file passes jetcheck and mdb-export.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "data/jet/database.h"
#include "data/jet/new_database.h"
#include "data/jet/new_table.h"
#include "tests/fixtures/jet_file_check.h"
#include "tests/jet/jet_test_support.h"

namespace {

using jet::Value;

struct ModelRow {
  std::string name;
  double day = 0;
  std::string notes;
};

jet::NewTable Design() {
  jet::NewTable design;
  design.name = "Random";
  design.columns = {{"R_Id", jet::ColumnType::Long},
                    {"R_Name", jet::ColumnType::Text, 60},
                    {"R_Day", jet::ColumnType::DateTime},
                    {"R_Notes", jet::ColumnType::Memo}};
  design.indexes = {{"PrimaryKey", {{"R_Id"}}, true, true},
                    {"R_Name", {{"R_Name"}}, false, false},
                    {"R_Day", {{"R_Day", true}}, false, false}};
  return design;
}

class Random {
 public:
  explicit Random(uint32_t seed) : engine_(seed) {}
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(engine_); }
  std::string Text(size_t length) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz -'ÉéÆß0123456789";
    std::string text;
    while (text.size() < length) {
      // Mostly ASCII, now and then a letter of two bytes in UTF-8.
      int i = Below(static_cast<int>(sizeof kLetters - 1));
      unsigned char c = static_cast<unsigned char>(kLetters[i]);
      if (c >= 0x80) {
        if ((c & 0xE0) != 0xC0 || i + 1 >= static_cast<int>(sizeof kLetters - 1)) continue;
        text.push_back(kLetters[i]);
        text.push_back(kLetters[i + 1]);
      } else {
        text.push_back(static_cast<char>(c));
      }
    }
    return text;
  }

 private:
  std::mt19937 engine_;
};

std::map<int32_t, ModelRow> Read(const jet::Database& db) {
  std::map<int32_t, ModelRow> rows;
  const jet::TableDef& def = db.Table("Random");
  for (jet::RowCursor cursor = db.Scan(def); cursor.Next();) {
    std::vector<Value> values = cursor.GetAll();
    ModelRow row;
    row.name = std::get<std::string>(values[1]);
    row.day = std::get<jet::DateTime>(values[2]).days;
    row.notes = jet::IsNull(values[3]) ? "" : std::get<std::string>(values[3]);
    rows[std::get<int32_t>(values[0])] = row;
  }
  return rows;
}

bool operator==(const ModelRow& a, const ModelRow& b) {
  return a.name == b.name && a.day == b.day && a.notes == b.notes;
}

TEST(JetWriterRandom, ThousandsOfChangesAgreeWithAModel) {
  const std::string folder = ::testing::TempDir() + "/jet-random-" + std::to_string(::getpid());
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/random.mdb";
  std::filesystem::remove(path);
  jet::CreateDatabaseFile(path, "");
  {
    auto db = jet::Database::Open(path, "", jet::OpenMode::kJournal);
    db->CreateTable(Design());
  }
  // YC_RANDOM_SEED tries other seeds by hand; the test itself always runs the same one.
  const char* seedText = std::getenv("YC_RANDOM_SEED");
  Random random(seedText ? static_cast<uint32_t>(std::strtoul(seedText, nullptr, 10)) : 20191);
  std::map<int32_t, ModelRow> model;
  int32_t nextId = 1;
  auto db = jet::Database::Open(path, "", jet::OpenMode::kJournal);
  for (int round = 0; round < 60; ++round) {
    std::map<int32_t, ModelRow> working = model;
    const jet::TableDef& def = db->Table("Random");
    db->Begin();
    std::map<int32_t, jet::RowId> ids;
    for (jet::RowCursor cursor = db->Scan(def); cursor.Next();)
      ids[std::get<int32_t>(cursor.Get(def.columns[0]))] = cursor.rowId();
    for (int step = 0; step < 80; ++step) {
      int what = random.Below(10);
      if (what < 5 || working.empty()) {
        ModelRow row{random.Text(static_cast<size_t>(1 + random.Below(50))),
                     40000.0 + random.Below(2000),
                     random.Text(static_cast<size_t>(random.Below(3) == 0 ? random.Below(6000)
                                                                          : random.Below(40)))};
        int32_t id = nextId++;
        ids[id] = db->InsertRow(def, {id, row.name, jet::DateTime{row.day}, row.notes});
        working[id] = row;
      } else {
        auto it = working.begin();
        std::advance(it, random.Below(static_cast<int>(working.size())));
        if (what < 8) {
          std::vector<std::optional<Value>> change(def.columns.size());
          if (random.Below(2)) {
            it->second.name = random.Text(static_cast<size_t>(1 + random.Below(60)));
            change[1] = it->second.name;
          }
          if (random.Below(2)) {
            it->second.day = 40000.0 + random.Below(2000);
            change[2] = jet::DateTime{it->second.day};
          }
          if (random.Below(3) == 0) {
            it->second.notes = random.Text(static_cast<size_t>(random.Below(9000)));
            change[3] = it->second.notes;
          }
          db->UpdateRow(def, ids.at(it->first), change);
        } else {
          db->DeleteRow(def, ids.at(it->first));
          ids.erase(it->first);
          working.erase(it);
        }
      }
    }
    if (random.Below(4) == 0) {
      db->Rollback();
    } else {
      db->Commit();
      model = working;
    }
    if (random.Below(5) == 0) db = jet::Database::Open(path, "", jet::OpenMode::kJournal);
    ASSERT_EQ(Read(*db), model) << "round " << round;
  }
  db.reset();
  fixtures::ExpectSoundJetFile(path);
  if (!std::getenv("YC_KEEP_TEST_FILES")) std::filesystem::remove_all(folder);
}

}  // namespace
