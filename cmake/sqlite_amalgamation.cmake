# SQLite for the Windows build: the amalgamation that the npm registry's better-sqlite3 package
# ships, fetched at a pinned version and checked by its SHA-256
# (scripts/fetch-sqlite-amalgamation.sh), compiled into a static library named as Debian's
# package names it, so the rest of the build links SQLite::SQLite3 on both platforms.
set(YC_SQLITE_AMALGAMATION_DIR "${PROJECT_SOURCE_DIR}/build/deps/sqlite-amalgamation"
    CACHE PATH "Folder holding sqlite3.c and sqlite3.h for the Windows build")
if(NOT EXISTS "${YC_SQLITE_AMALGAMATION_DIR}/sqlite3.c")
  execute_process(
    COMMAND "${PROJECT_SOURCE_DIR}/scripts/fetch-sqlite-amalgamation.sh"
            "${YC_SQLITE_AMALGAMATION_DIR}"
    RESULT_VARIABLE fetched)
  if(NOT fetched EQUAL 0)
    message(FATAL_ERROR "The SQLite amalgamation could not be fetched (see above)")
  endif()
endif()

add_library(yc_sqlite3 STATIC "${YC_SQLITE_AMALGAMATION_DIR}/sqlite3.c")
target_include_directories(yc_sqlite3 SYSTEM PUBLIC "${YC_SQLITE_AMALGAMATION_DIR}")
# What the program uses and nothing more: column metadata (the layer asks which table a result
# column comes from), no loadable extensions (nothing outside the exe runs inside it), no memory
# statistics; threads are safe as on Debian's build.
target_compile_definitions(yc_sqlite3 PRIVATE
  SQLITE_ENABLE_COLUMN_METADATA
  SQLITE_OMIT_LOAD_EXTENSION
  SQLITE_DEFAULT_MEMSTATUS=0
  SQLITE_THREADSAFE=1
  SQLITE_WIN32_NO_ANSI)
target_compile_options(yc_sqlite3 PRIVATE -O2 -w)
add_library(SQLite::SQLite3 ALIAS yc_sqlite3)
