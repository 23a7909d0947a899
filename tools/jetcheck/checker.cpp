// jetcheck — the whole-file check: opening, the census of every page, the global usage map, the
// usage-map definition pages, page use against what every live structure claims, and the order of
// the steps (CheckFile).
#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <unordered_set>

#include "data/jet/catalog.h"
#include "data/jet/data_page.h"
#include "data/jet/error.h"
#include "data/jet/header.h"
#include "tools/jetcheck/checker.h"

namespace jetcheck {

namespace detail {

namespace {

constexpr uint32_t kGlobalMapPage = 1;
// Pages cached at most: the check reads each page once; bigger files are re-read as needed.
constexpr size_t kMaxCachedPages = 65536;
// Leaked pages listed by number in the one note about them.
constexpr size_t kLeakedPagesListed = 20;

std::string PageDescription(const PageInfo& info) {
  std::string text = "type " + std::to_string(info.type);
  if (info.lval)
    text += ", LVAL";
  else if (info.type >= 0x01 && info.type <= 0x04)
    text += ", owner " + std::to_string(info.owner);
  if (info.marked_free) text += ", marked free";
  return text;
}

// A data page with a slot that is not deleted (or a slot table that cannot be read: judged as
// holding rows).
bool PageHoldsRows(const uint8_t* b) {
  size_t slots = jet::Le16(b + 12);
  if (jet::kDataPageHeaderSize + 2 * slots > jet::kPageSize) return true;
  for (size_t s = 0; s < slots; ++s) {
    if (!(jet::Le16(b + jet::kDataPageHeaderSize + 2 * s) & jet::kSlotDeleted)) return true;
  }
  return false;
}

}  // namespace

std::string HexBytes(const uint8_t* data, size_t size, size_t limit) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size && i < limit; ++i) {
    if (i > 0) out.push_back(' ');
    out.push_back(digits[data[i] >> 4]);
    out.push_back(digits[data[i] & 0x0F]);
  }
  if (size > limit) out += " ...";
  return out;
}

Checker::Checker(const jet::PageFile& file, Report& report)
    : file_(file), report_(report), pages_(file.pageCount()) {
  mapRowsStructure_ = AddStructure("", "usage-map rows");
}

void Checker::Problem(Kind kind, const std::string& table, const std::string& text) {
  ++report_.problemCount;
  Add({true, kind, table}, text);
}

void Checker::Note(Kind kind, const std::string& table, const std::string& text) {
  ++report_.noteCount;
  Add({false, kind, table}, text);
}

void Checker::Add(const Subject& subject, const std::string& text) {
  if (++listed_[subject] > kListedPerSubject) {
    ++unlisted_[subject];
    ++report_.counts.findingsNotListed;
    return;
  }
  (subject.problem ? report_.problems : report_.notes)
      .push_back(Finding{subject.kind, subject.table, text});
}

void Checker::FinishFindings() {
  for (const auto& [subject, count] : unlisted_) {
    std::string text =
        (subject.table.empty() ? std::string("file") : "table '" + subject.table + "'") + ": " +
        std::to_string(count) + " more " + KindName(subject.kind) + " " +
        (subject.problem ? "problems" : "notes") + " not listed";
    (subject.problem ? report_.problems : report_.notes)
        .push_back(Finding{subject.kind, subject.table, text});
  }
}

int32_t Checker::AddStructure(std::string table, std::string what) {
  structures_.push_back(Structure{std::move(table), std::move(what)});
  return static_cast<int32_t>(structures_.size() - 1);
}

bool Checker::Claim(uint32_t number, Role role, int32_t structure, const std::string& table) {
  PageInfo& info = pages_[number];
  if (info.role == Role::None) {
    info.role = role;
    info.structure = structure;
    return true;
  }
  if (info.structure == structure && info.role == role) return true;
  if (info.role == Role::MapPage && role == Role::MapPage) return true;
  Problem(Kind::UsageMap, table,
          "page " + std::to_string(number) + " is used by " + this->structure(structure).what +
              " and by " + this->structure(info.structure).what);
  return false;
}

bool Checker::CheckSlotTable(const jet::Page& page, const std::string& table,
                             const std::string& what) {
  const uint8_t* b = page.bytes.data();
  std::string where = what + ", page " + std::to_string(page.number);
  if (b[1] != 0x01) {
    Problem(Kind::DataPage, table,
            where + ": second header byte is " + std::to_string(b[1]) + ", not 1");
  }
  size_t slots = jet::Le16(b + 12);
  size_t tableEnd = jet::kDataPageHeaderSize + 2 * slots;
  if (tableEnd > jet::kPageSize) {
    Problem(Kind::DataPage, table,
            where + ": claims " + std::to_string(slots) + " row slots, more than fit on a page");
    return false;
  }
  if (slots > 255) {
    Problem(Kind::DataPage, table,
            where + ": has " + std::to_string(slots) + " row slots, more than 255");
  }
  bool usable = true;
  size_t lowest = jet::kPageSize;
  size_t previousStart = jet::kPageSize;
  for (size_t s = 0; s < slots; ++s) {
    size_t start = jet::Le16(b + jet::kDataPageHeaderSize + 2 * s) & jet::kSlotOffsetMask;
    if (start < tableEnd || start > jet::kPageSize) {
      Problem(Kind::DataPage, table,
              where + ", slot " + std::to_string(s) + ": row starts at " + std::to_string(start) +
                  ", outside the page's row area " + std::to_string(tableEnd) + "..4096");
      usable = false;
      continue;
    }
    if (start > previousStart) {
      Problem(Kind::DataPage, table,
              where + ", slot " + std::to_string(s) + ": row starts at " + std::to_string(start) +
                  ", above the row of the slot before it (" + std::to_string(previousStart) +
                  "); slot offsets must not increase");
      usable = false;
    }
    previousStart = start;
    lowest = std::min(lowest, start);
  }
  size_t expected = lowest - tableEnd;
  size_t stored = jet::Le16(b + 2);
  if (usable && stored != expected) {
    Problem(Kind::DataPage, table,
            where + ": free-space field is " + std::to_string(stored) + ", the page has " +
                std::to_string(expected) + " free bytes (" + std::to_string(slots) +
                " slots, lowest row at " + std::to_string(lowest) + ")");
  }
  return usable;
}

MapContents Checker::ReadMap(jet::UsageMapRef ref, const std::string& table,
                             const std::string& what, bool allowNone, bool global) {
  MapContents map;
  if (ref.page == 0 && allowNone) {
    map.ok = true;
    return map;
  }
  std::string where =
      what + " (map row " + std::to_string(ref.row) + " on page " + std::to_string(ref.page) + ")";
  if (ref.page == 0 || ref.page >= pageCount()) {
    Problem(Kind::UsageMap, table, where + ": the page is not in the file");
    return map;
  }
  auto [it, inserted] = mapRows_.emplace(std::make_pair(ref.page, ref.row), what);
  if (!inserted) {
    Problem(Kind::UsageMap, table, where + ": the row is also used as " + it->second);
    return map;
  }
  if (pages_[ref.page].type != jet::kPageTypeData || pages_[ref.page].lval) {
    Problem(Kind::UsageMap, table,
            where + ": page " + std::to_string(ref.page) + " is not a usage-map page (" +
                PageDescription(pages_[ref.page]) + ")");
    return map;
  }
  Claim(ref.page, Role::MapPage, mapRowsStructure_, table);
  try {
    jet::PagePtr page = file_.Fetch(ref.page);
    jet::DataPageView view(*page);
    if (ref.row >= view.slotCount()) {
      Problem(Kind::UsageMap, table,
              where + ": the page has only " + std::to_string(view.slotCount()) + " rows");
      return map;
    }
    if (view.slotFlags(ref.row) & jet::kSlotDeleted) {
      Problem(Kind::UsageMap, table, where + ": the row is deleted");
      return map;
    }
    jet::Bytes row = view.Row(ref.row);
    if (row.empty()) {
      Problem(Kind::UsageMap, table, where + ": the row is empty");
      return map;
    }
    auto collect = [&](const uint8_t* bits, size_t bytes, uint64_t first) {
      uint64_t beyond = 0;
      for (size_t k = 0; k < bytes; ++k) {
        for (uint8_t b = bits[k]; b != 0; b = static_cast<uint8_t>(b & (b - 1))) {
          uint64_t number = first + 8 * k + static_cast<uint64_t>(__builtin_ctz(b));
          if (number >= pageCount()) {
            ++beyond;
          } else {
            map.pages.push_back(static_cast<uint32_t>(number));
          }
        }
      }
      if (beyond > 0 && !global) {
        Problem(Kind::UsageMap, table,
                where + ": lists " + std::to_string(beyond) + " pages past the end of the file");
      }
    };
    if (row[0] == 0x00) {
      if (row.size() < 5) {
        Problem(Kind::UsageMap, table,
                where + ": inline map row of " + std::to_string(row.size()) + " bytes");
        return map;
      }
      collect(row.data() + 5, row.size() - 5, jet::Le32(row.data() + 1));
    } else if (row[0] == 0x01) {
      if ((row.size() - 1) % 4 != 0) {
        Problem(Kind::UsageMap, table,
                where + ": reference map row of " + std::to_string(row.size()) + " bytes");
      }
      for (size_t k = 0; 1 + 4 * k + 4 <= row.size(); ++k) {
        uint32_t bitmap = jet::Le32(row.data() + 1 + 4 * k);
        if (bitmap == 0) continue;
        if (bitmap >= pageCount() || pages_[bitmap].type != jet::kPageTypeUsageBitmap) {
          Problem(Kind::UsageMap, table,
                  where + ": bitmap pointer " + std::to_string(k) + " names page " +
                      std::to_string(bitmap) + ", which is not a usage bitmap page");
          continue;
        }
        map.bitmapPages.push_back(bitmap);
        jet::PagePtr bits = file_.Fetch(bitmap);
        collect(bits->bytes.data() + 4, jet::kPageSize - 4,
                static_cast<uint64_t>(k) * jet::UsageMap::kPagesPerBitmapPage);
      }
    } else {
      Problem(Kind::UsageMap, table, where + ": unknown map type " + std::to_string(row[0]));
      return map;
    }
  } catch (const jet::Error& e) {
    Problem(Kind::UsageMap, table, where + ": " + e.what());
    return map;
  }
  std::sort(map.pages.begin(), map.pages.end());
  map.pages.erase(std::unique(map.pages.begin(), map.pages.end()), map.pages.end());
  map.ok = true;
  return map;
}

void Checker::Census() {
  int32_t header = AddStructure("", "the database header");
  if (!pages_.empty()) Claim(0, Role::Header, header, "");
  for (uint32_t number = 1; number < pageCount(); ++number) {
    try {
      jet::PagePtr page = file_.Fetch(number);
      const uint8_t* b = page->bytes.data();
      PageInfo& info = pages_[number];
      info.type = b[0];
      info.owner = jet::Le32(b + 4);
      info.lval = b[0] == jet::kPageTypeData && std::memcmp(b + 4, "LVAL", 4) == 0;
    } catch (const jet::Error& e) {
      Problem(Kind::File, "", "page " + std::to_string(number) + " cannot be read: " + e.what());
    }
  }
}

void Checker::ReadGlobalMap() {
  const std::string what = "global usage map";
  if (pageCount() <= kGlobalMapPage) {
    Problem(Kind::GlobalUsageMap, "", "the file has no page 1 for the global usage map");
    return;
  }
  int32_t structure = AddStructure("", what);
  MapContents map = ReadMap(jet::UsageMapRef{0, kGlobalMapPage}, "", what, false, true);
  for (uint32_t bitmap : map.bitmapPages)
    Claim(bitmap, Role::Bitmap, structure, "");
  // A set bit means free here; pages outside the map's window count as in use.
  for (uint32_t number : map.pages) {
    pages_[number].marked_free = true;
    ++report_.counts.freePages;
  }
}

void Checker::CheckMapPages() {
  for (uint32_t number = 1; number < pageCount(); ++number) {
    if (pages_[number].role != Role::MapPage) continue;
    const std::string what = "usage-map page";
    try {
      jet::PagePtr page = file_.Fetch(number);
      if (!CheckSlotTable(*page, "", what)) continue;
      if (number != kGlobalMapPage && pages_[number].owner != 0) {
        Problem(Kind::UsageMap, "",
                what + " " + std::to_string(number) + ": owner field is " +
                    std::to_string(pages_[number].owner) + ", not 0");
      }
      jet::DataPageView view(*page);
      for (uint16_t slot = 0; slot < view.slotCount(); ++slot) {
        if (view.slotFlags(slot) & jet::kSlotDeleted) continue;
        // Rows in use were checked when their maps were read.
        if (mapRows_.count({number, static_cast<uint8_t>(slot)})) continue;
        jet::Bytes row = view.Row(slot);
        std::string where = what + " " + std::to_string(number) + ", row " + std::to_string(slot);
        bool valid = (!row.empty() && row[0] == 0x00 && row.size() >= 5) ||
                     (!row.empty() && row[0] == 0x01 && (row.size() - 1) % 4 == 0);
        if (!valid) {
          Problem(Kind::UsageMap, "",
                  where + ": not a usage map (" + std::to_string(row.size()) + " bytes, type " +
                      (row.empty() ? std::string("none") : std::to_string(row[0])) + ")");
          continue;
        }
        // Row 1 of page 1 is always there and used by nothing anyone knows of.
        if (number != kGlobalMapPage) {
          Note(Kind::Leak, "", where + ": a usage map nothing refers to");
        }
      }
    } catch (const jet::Error& e) {
      Problem(Kind::UsageMap, "", what + " " + std::to_string(number) + ": " + e.what());
    }
  }
}

void Checker::JudgeStrays() {
  for (const StrayMapEntry& stray : strays_) {
    const PageInfo& info = pages_[stray.page];
    std::string where = stray.map + " lists page " + std::to_string(stray.page);
    if (info.role != Role::None && info.structure != stray.structure) {
      // Access leaves such bits behind when a freed page is reused by another structure.
      Note(Kind::UsageMap, stray.table,
           where + ", which now belongs to " + structure(info.structure).what);
      continue;
    }
    bool indexPage = info.type == jet::kPageTypeIndexNode || info.type == jet::kPageTypeIndexLeaf;
    if (stray.expected == Role::Index && indexPage && info.owner == stray.tdefPage) {
      if (info.marked_free) {
        Note(Kind::UsageMap, stray.table, where + ", a freed index page");
      } else {
        Note(Kind::Leak, stray.table,
             where + ", an index page outside the index tree and not marked free");
      }
      continue;
    }
    const char* expected = stray.expected == Role::Data        ? "data page of the table"
                           : stray.expected == Role::LongValue ? "long-value (LVAL) page"
                                                               : "page of the index";
    Problem(Kind::UsageMap, stray.table,
            where + ", which is not a " + expected + " (" + PageDescription(info) + ")");
  }
}

void Checker::CheckPageUse(const std::vector<uint32_t>& liveTdefPages) {
  std::unordered_map<uint32_t, std::string> live;
  for (uint32_t tdef : liveTdefPages) {
    if (pages_[tdef].structure >= 0) live[tdef] = structure(pages_[tdef].structure).table;
  }
  std::vector<uint32_t> leaked;
  for (uint32_t number = 0; number < pageCount(); ++number) {
    const PageInfo& info = pages_[number];
    if (info.role != Role::None) {
      if (info.marked_free) {
        const Structure& owner = structure(info.structure);
        if ((info.role == Role::Data || info.role == Role::LongValue) && !info.holdsRows) {
          // A freed page still listed by its old owner: nothing is lost if it is reused.
          Note(Kind::UsageMap, owner.table,
               "page " + std::to_string(number) + " is listed by " + owner.what +
                   " but marked free in the global usage map; it holds no rows");
          continue;
        }
        Problem(Kind::GlobalUsageMap, owner.table,
                "page " + std::to_string(number) + " is used by " + owner.what +
                    " but marked free in the global usage map");
      }
      continue;
    }
    if (info.marked_free) continue;
    if (info.type == jet::kPageTypeData && !info.lval && live.count(info.owner)) {
      const std::string& table = live[info.owner];
      std::string text = "table '" + table + "': data page " + std::to_string(number) +
                         " belongs to the table but is not in its owned-pages map";
      if (PageHoldsRows(file_.Fetch(number)->bytes.data())) {
        // Its rows are the table's, but no reader going by the owned-pages map will see them.
        Problem(Kind::UsageMap, table, text + ", and it holds rows");
      } else {
        // Access leaves pages it emptied so; nothing on them is lost to anyone.
        Note(Kind::UsageMap, table, text + "; it holds no rows");
      }
      continue;
    }
    leaked.push_back(number);
  }
  report_.counts.leakedPages = static_cast<uint32_t>(leaked.size());
  if (!leaked.empty()) {
    std::string list;
    for (size_t i = 0; i < leaked.size() && i < kLeakedPagesListed; ++i) {
      list += (i > 0 ? ", " : "") + std::to_string(leaked[i]);
    }
    if (leaked.size() > kLeakedPagesListed) list += ", ...";
    Note(Kind::Leak, "",
         std::to_string(leaked.size()) +
             " pages are used by nothing but not marked free in the global usage map: " + list);
  }
}

}  // namespace detail

Report CheckFile(const std::string& path, const std::string& password) {
  using detail::Checker;
  Report report;
  auto refuse = [&](const std::string& text) {
    report.problems.push_back(Finding{Kind::File, "", text});
    report.problemCount = 1;
    return report;
  };
  std::unique_ptr<jet::PageFile> file;
  jet::DatabaseHeader header;
  try {
    file = jet::PageFile::Open(path);
    std::vector<uint8_t> first(jet::kPageSize);
    first.resize(file->ReadRaw(0, first.data(), first.size()));
    header = jet::DatabaseHeader::Decode(first);
  } catch (const jet::Error& e) {
    return refuse(e.what());
  }
  if (!header.PasswordMatches(password)) return refuse("the password is not correct");
  file->SetEncodingKey(header.encodingKey);
  file->SetCacheCapacity(std::min<size_t>(file->pageCount() + 1, detail::kMaxCachedPages));

  report.checked = true;
  report.counts.pages = file->pageCount();
  Checker checker(*file, report);
  if (file->fileSize() % jet::kPageSize != 0) {
    checker.Problem(Kind::File, "",
                    "file size " + std::to_string(file->fileSize()) +
                        " is not a whole number of 4096-byte pages");
  }
  try {
    checker.Census();
    checker.ReadGlobalMap();

    std::vector<uint32_t> liveTdefPages;
    std::vector<int32_t> aceObjectIds;
    bool haveAces = false;
    std::set<int32_t> objectIds;
    try {
      jet::Catalog catalog = jet::Catalog::Read(*file);
      std::set<uint32_t> seen;
      for (const jet::CatalogObject& object : catalog.objects())
        objectIds.insert(object.id);
      for (const jet::CatalogObject* table : catalog.Tables(false)) {
        uint32_t tdef = table->tdefPage();
        std::string where = "catalog row of table '" + table->name + "'";
        if (tdef == 0 || tdef >= file->pageCount()) {
          checker.Problem(
              Kind::Catalog, table->name,
              where + ": definition page " + std::to_string(tdef) + " is not in the file");
          continue;
        }
        if (!seen.insert(tdef).second) {
          checker.Problem(Kind::Catalog, table->name,
                          where + ": definition page " + std::to_string(tdef) +
                              " belongs to another table too");
          continue;
        }
        liveTdefPages.push_back(tdef);
        bool aces = tdef == 3 && table->name == "MSysACEs";
        haveAces = haveAces || aces;
        detail::CheckTable(checker, table->name, tdef, aces ? &aceObjectIds : nullptr);
        ++report.counts.tables;
      }
    } catch (const jet::Error& e) {
      checker.Problem(Kind::Catalog, "MSysObjects", e.what());
    }

    checker.CheckMapPages();
    checker.JudgeStrays();
    checker.CheckPageUse(liveTdefPages);
    if (haveAces) {
      std::set<int32_t> reported;
      for (int32_t id : aceObjectIds) {
        if (objectIds.count(id) || !reported.insert(id).second) continue;
        checker.Note(Kind::Permissions, "MSysACEs",
                     "table 'MSysACEs': rows for object id " + std::to_string(id) +
                         ", which no catalog row has");
      }
    }
  } catch (const jet::Error& e) {
    checker.Problem(Kind::File, "", std::string("the check stopped: ") + e.what());
  }
  checker.FinishFindings();
  return report;
}

}  // namespace jetcheck
