// yc-demo: writes the demo data folder, or a large company for timing the year change, as Jet 4
// files (the users' format) or, with --format sqlite, in the SQLite format.
//
//   yc-demo --program-folder DIR --data-folder DIR/ --password TEXT [--format jet|sqlite]
//   yc-demo --large --data-folder DIR/ --code BIG --password TEXT [--format jet|sqlite]
//           [--ledgers 5000] [--bills 150000] [--settlements 50000] [--open-percent 6]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/errors.h"
#include "app/state.h"
#include "data/company_paths.h"
#include "data/recordset.h"
#include "data/storage/engines.h"
#include "tools/builder/company_database.h"
#include "tools/demo/demo_data.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: yc-demo --program-folder DIR --data-folder DIR/ --password TEXT\n"
               "               [--format jet|sqlite]\n"
               "       yc-demo --large --data-folder DIR/ --code CODE --password TEXT\n"
               "               [--format jet|sqlite]\n"
               "               [--ledgers N] [--bills N] [--settlements N] [--open-percent N]\n"
               "Company databases are Jet 4 files (.mdb, as users have them) unless --format\n"
               "sqlite asks for the SQLite format; a Jet password holds at most 20 characters.\n");
  return 2;
}

const char* FormatName(data::StorageFormat format) {
  return format == data::StorageFormat::kJet ? "Jet 4" : "SQLite";
}

int64_t Count(data::Connection& connection, const std::string& table) {
  data::Recordset count;
  count.Open("Select Count(*) from " + table, connection);
  return count.Field(0).integer();
}

}  // namespace

int main(int argc, char** argv) {
  std::string programFolder;
  std::string dataFolder;
  std::string password;
  std::string code = "BIG";
  bool large = false;
  builder::CompanyDatabaseOptions options;  // Jet unless --format says otherwise
  demo::CompanySize size = demo::CompanySize::Large();
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::exit(Usage());
      }
      return argv[++i];
    };
    if (option == "--program-folder") {
      programFolder = next();
    } else if (option == "--data-folder") {
      dataFolder = next();
    } else if (option == "--password") {
      password = next();
    } else if (option == "--code") {
      code = next();
    } else if (option == "--large") {
      large = true;
    } else if (option == "--format") {
      const std::string format = next();
      if (format == "jet") {
        options.format = data::StorageFormat::kJet;
      } else if (format == "sqlite") {
        options.format = data::StorageFormat::kSqlite;
      } else {
        return Usage();
      }
    } else if (option == "--ledgers") {
      size.ledgers = std::atoi(next().c_str());
    } else if (option == "--bills") {
      size.bills = std::atoi(next().c_str());
    } else if (option == "--open-percent") {
      size.openBillsPercent = std::atoi(next().c_str());
    } else if (option == "--settlements") {
      size.settlements = std::atoi(next().c_str());
    } else {
      return Usage();
    }
  }
  if (dataFolder.empty() || (!large && programFolder.empty())) return Usage();
  try {
    if (!large) {
      if (demo::CreateDemoDataFolder(programFolder, dataFolder, password, options.format)) {
        std::printf("Demo data written to %s (%s files)\n", dataFolder.c_str(),
                    FormatName(options.format));
        return 0;
      }
      std::printf("Demo data folder %s exists; left as it is\n", dataFolder.c_str());
      // A folder written by an earlier release holds SQLite-format files; say how to get the
      // format asked for instead of replacing what may have been worked on.
      const auto existing =
          data::FormatOfFile(data::CompanyDatabasePath(dataFolder, "NTR", 2019, 2020));
      if (existing && *existing != options.format) {
        std::printf("Its company databases are %s files; remove the folder to get %s files.\n",
                    FormatName(*existing), FormatName(options.format));
      }
      return 0;
    }
    const std::string folder = dataFolder + code;
    std::filesystem::create_directories(folder);
    std::vector<std::string> fields(17);
    fields[0] = "Large Company " + code;
    fields[1] = code;
    demo::WriteCompanyInfoFile(app::JoinPath(folder, code + ".zco"), fields);
    const std::string path = data::CompanyDatabasePath(dataFolder, code, 2019, 2020);
    std::filesystem::remove(path);
    builder::CreateCompanyDatabase(path, password, 2019, 2020, options);
    data::Connection connection;
    connection.OpenFile(path, password);
    demo::FillCompany(connection, 2019, 2020, size, 42);
    std::printf("%s (%s): %lld accounts, %lld vouchers, %lld references\n", path.c_str(),
                FormatName(options.format),
                static_cast<long long>(Count(connection, "ACC_MASTER_2019_2020")),
                static_cast<long long>(Count(connection, "Vouchers_2019_2020")),
                static_cast<long long>(Count(connection, "REFERENCE_2019_2020")));
    return 0;
  } catch (const app::RuntimeError& error) {
    std::fprintf(stderr, "yc-demo: error %d: %s\n", error.number(), error.description().c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "yc-demo: %s\n", error.what());
  }
  return 1;
}
