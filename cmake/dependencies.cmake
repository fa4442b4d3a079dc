# Third-party pieces: Boost (headers only, both builds), bzip2, GoogleTest, Google Benchmark.

set(HALVEC_DEPS_DIR ${CMAKE_SOURCE_DIR}/.deps CACHE PATH "Sources fetched by scripts/bootstrap")

# Boost: the Windows build sees only the boost tree, never the host's /usr/include.
add_library(halvec_boost INTERFACE)
add_library(halvec::boost ALIAS halvec_boost)
if(WIN32)
  set(boost_root ${CMAKE_BINARY_DIR}/boost-include)
  file(MAKE_DIRECTORY ${boost_root})
  if(NOT EXISTS ${boost_root}/boost)
    file(CREATE_LINK /usr/include/boost ${boost_root}/boost SYMBOLIC)
  endif()
  target_include_directories(halvec_boost SYSTEM INTERFACE ${boost_root})
else()
  find_package(Boost 1.74 REQUIRED)
  target_link_libraries(halvec_boost INTERFACE Boost::headers)
endif()

# bzip2: the distribution's library natively; compiled from the distribution's source for Windows.
add_library(halvec_bzip2 INTERFACE)
add_library(halvec::bzip2 ALIAS halvec_bzip2)
if(WIN32)
  file(GLOB bzip2_dirs ${HALVEC_DEPS_DIR}/bzip2-*)
  list(GET bzip2_dirs 0 bzip2_dir)
  if(NOT bzip2_dir OR NOT EXISTS ${bzip2_dir}/bzlib.c)
    message(FATAL_ERROR "bzip2 source not found in ${HALVEC_DEPS_DIR}: run scripts/bootstrap")
  endif()
  add_library(halvec_bzip2_static STATIC
    ${bzip2_dir}/blocksort.c ${bzip2_dir}/huffman.c ${bzip2_dir}/crctable.c
    ${bzip2_dir}/randtable.c ${bzip2_dir}/compress.c ${bzip2_dir}/decompress.c
    ${bzip2_dir}/bzlib.c)
  target_include_directories(halvec_bzip2_static SYSTEM PUBLIC ${bzip2_dir})
  target_compile_options(halvec_bzip2_static PRIVATE -w)
  target_link_libraries(halvec_bzip2 INTERFACE halvec_bzip2_static)
else()
  find_package(BZip2 REQUIRED)
  target_link_libraries(halvec_bzip2 INTERFACE BZip2::BZip2)
endif()

# GoogleTest: the distribution's build natively, compiled from its source for Windows.
if(BUILD_TESTING)
  if(WIN32)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    add_library(halvec_gtest_main INTERFACE)
    target_link_libraries(halvec_gtest_main INTERFACE gtest_main gtest)
  else()
    find_package(GTest REQUIRED)
    add_library(halvec_gtest_main INTERFACE)
    target_link_libraries(halvec_gtest_main INTERFACE GTest::gtest_main GTest::gtest GTest::gmock)
  endif()
endif()

if(NOT WIN32 AND HALVEC_BENCH)
  find_package(benchmark REQUIRED)
endif()

find_package(Threads REQUIRED)

if(WIN32)
  # Wine runs the Windows tests in a prefix kept inside the build tree.
  set(HALVEC_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  string(REPLACE "/" "\\\\" win_bin "${CMAKE_BINARY_DIR}/bin")
  set(HALVEC_AX_WINPATH "Z:${win_bin}\\\\halvec.ax")
endif()
