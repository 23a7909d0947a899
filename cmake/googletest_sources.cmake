# GoogleTest and GoogleMock for the Windows build, compiled from the sources Debian's
# libgtest-dev and libgmock-dev install under /usr/src/googletest, with the Windows compiler.
# Gives the targets that find_package(GTest) gives on Linux.
set(yc_googletest_src /usr/src/googletest)
if(NOT EXISTS ${yc_googletest_src}/googletest/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources are missing: apt-get install libgtest-dev libgmock-dev")
endif()
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(${yc_googletest_src} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# (GoogleTest's own CMake defines the GTest:: names of its targets.)

# nlohmann/json is header-only: the tests of the Jet engine read their dumps with it. Its headers
# are copied beside the build, since /usr/include as a whole must not be on the Windows
# compiler's path.
if(NOT EXISTS /usr/include/nlohmann/json.hpp)
  message(FATAL_ERROR "nlohmann/json is missing: apt-get install nlohmann-json3-dev")
endif()
file(COPY /usr/include/nlohmann DESTINATION ${PROJECT_BINARY_DIR}/header-only)
add_library(yc_nlohmann_json INTERFACE)
target_include_directories(yc_nlohmann_json SYSTEM INTERFACE ${PROJECT_BINARY_DIR}/header-only)
add_library(nlohmann_json::nlohmann_json ALIAS yc_nlohmann_json)
set(nlohmann_json_FOUND TRUE)
