# Helpers every module uses, so that libraries, programs and tests are set up alike.

# Unity builds: the files of each target are compiled in batches, one compiler run per batch.
# Most of a file's compile time goes to what every file of a target repeats: the precompiled
# header loaded, the Qt, gtest and project headers parsed, and their inline functions and
# template instances optimised and emitted again in each object. In batches of eight a cold build
# takes about half the processor time. A batch shares one scope: two files of a target cannot
# both define a name of their own (in an unnamed namespace or static), which the compiler
# reports, and a file's own name hides one of the same spelling from a header in the files after
# it, which it reports only when the types disagree; so a file's own names are not the common
# ones of its library. ZANDREL_UNITY_BUILD=OFF compiles every file on its own (tools/sanitize.sh
# does, so each file keeps including what it uses).
option(ZANDREL_UNITY_BUILD "Compile the files of each target in batches (unity build)" ON)
set(CMAKE_UNITY_BUILD ${ZANDREL_UNITY_BUILD})
set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)

# Precompiled headers: the Qt Core and standard headers that nearly every file parses. One with
# symbols takes 150 to 190 MB, so under GCC they are shared: every library takes the one of
# zandrel_pch_lib, every test program the one of zandrel_pch_tests (which adds gtest and the Qt
# printers), instead of a copy per target (77 copies filled 12 GB). GCC takes a shared one
# wherever the flags that matter agree (standard, position independence, symbols, optimisation)
# and definitions only add macros that these headers never test. clang refuses one made with
# other definitions or sanitizer flags, so under clang each target keeps a copy of its own.
set(ZANDREL_PCH_HEADERS
  <QtCore/QString> <QtCore/QStringList> <QtCore/QByteArray> <QtCore/QList>
  <QtCore/QHash> <QtCore/QMap> <QtCore/QDir> <QtCore/QFileInfo>
  <string> <vector> <memory> <functional>)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(ZANDREL_SHARED_PCH ON)
else()
  set(ZANDREL_SHARED_PCH OFF)
endif()

# zandrel_pch_anchors(): the two targets whose precompiled headers the others share (after Qt
# and gtest are found).
function(zandrel_pch_anchors)
  if(NOT ZANDREL_SHARED_PCH)
    return()
  endif()
  add_library(zandrel_pch_lib OBJECT ${CMAKE_SOURCE_DIR}/cmake/pch/lib/PchLib.cpp)
  target_link_libraries(zandrel_pch_lib PRIVATE Qt6::Core)
  target_precompile_headers(zandrel_pch_lib PRIVATE ${ZANDREL_PCH_HEADERS})
  # An executable, as the test programs are (position-independent executable code).
  add_executable(zandrel_pch_tests ${CMAKE_SOURCE_DIR}/cmake/pch/tests/PchTests.cpp)
  target_link_libraries(zandrel_pch_tests PRIVATE Qt6::Core GTest::gtest)
  target_precompile_headers(zandrel_pch_tests PRIVATE ${ZANDREL_PCH_HEADERS} <gtest/gtest.h>
    "${CMAKE_SOURCE_DIR}/testsupport/QtPrinters.h")
endfunction()

function(zandrel_use_pch target)
  if(ZANDREL_SHARED_PCH)
    target_precompile_headers(${target} REUSE_FROM zandrel_pch_lib)
  else()
    target_precompile_headers(${target} PRIVATE ${ZANDREL_PCH_HEADERS})
  endif()
endfunction()

# zandrel_sources(<out-var> <dir>): the .cpp files of a folder (new files are picked up
# when the build runs).
function(zandrel_sources out dir)
  file(GLOB found CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.c")
  set(${out} ${found} PARENT_SCOPE)
endfunction()

include(GoogleTest)

# How ctest sees a test program. A process of its own for every test case costs more than the
# cases themselves (loading Qt and making the application object take 40 to 250 ms, most tests
# a few), so by default each program runs as a few shards side by side: ctest -j parallelises
# without paying that start-up hundreds of times. ZANDREL_TEST_PER_CASE registers every test
# case on its own instead ("<program>.<Suite>.<Test>", for ctest -R on one case).
option(ZANDREL_TEST_PER_CASE "One CTest test per test case instead of shards of each test program" OFF)

# zandrel_test(<name> [WIDGETS] [SHARDS <n>] [LOCK <resource>] SOURCES ... LIBS ...): one
# GoogleTest program per module. Its tests run headless in a sandbox of their own
# (testsupport/Sandbox.h): registry, temporary and user folders all fresh. WIDGETS gives the
# program a QApplication. SHARDS: how many parts ctest runs it in (default: one per four test
# files). LOCK: ctest never runs two tests of the same resource at once (for what a sandbox
# cannot hold apart, such as the processes the system lists).
function(zandrel_test name)
  cmake_parse_arguments(ARG "WIDGETS" "SHARDS;LOCK" "SOURCES;LIBS" ${ARGN})
  set(lock "")
  if(ARG_LOCK)
    set(lock RESOURCE_LOCK ${ARG_LOCK})
  endif()
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_WIDGETS)
    set(main testsupport_widgets_main)
  else()
    set(main testsupport_main)
  endif()
  target_link_libraries(${name} PRIVATE ${main} ${ARG_LIBS} testsupport GTest::gtest GTest::gmock)
  # The Qt headers and gtest, which every test file parses, precompiled: the shared ones with
  # the Qt printers in them, or else a copy of its own where that pays off (a few files on; the
  # Qt printers come with testsupport either way).
  list(LENGTH ARG_SOURCES files)
  if(ZANDREL_SHARED_PCH)
    target_precompile_headers(${name} REUSE_FROM zandrel_pch_tests)
  elseif(files GREATER_EQUAL 4)
    zandrel_use_pch(${name})
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h>)
  endif()

  set(environment "QT_QPA_PLATFORM=offscreen;ZANDREL_TESTING=1")
  if(ZANDREL_TEST_PER_CASE)
    # Listed when ctest runs, so that building stays as quick as it was.
    gtest_discover_tests(${name}
      TEST_PREFIX "${name}."
      EXTRA_ARGS --gtest_brief=1
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      TEST_LIST ${name}_TESTS)
    # gtest_discover_tests flattens a property that is a list (the environment), so the cases
    # get their properties from a file that ctest reads after the one that lists them.
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake
      "if(${name}_TESTS)\n"
      "  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT \"${environment}\" TIMEOUT 300 ${lock})\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
    return()
  endif()

  set(shards ${ARG_SHARDS})
  if(NOT shards)
    math(EXPR shards "(${files} + 3) / 4")
  endif()
  if(shards LESS_EQUAL 1)
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 900 ${lock})
    return()
  endif()
  # GoogleTest's own sharding: shard i of n runs every n-th test case.
  math(EXPR last "${shards} - 1")
  foreach(shard RANGE ${last})
    math(EXPR number "${shard} + 1")
    add_test(NAME ${name}.${number}of${shards} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name}.${number}of${shards} PROPERTIES
      ENVIRONMENT "${environment};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard}"
      TIMEOUT 900 ${lock})
  endforeach()
endfunction()

# zandrel_program_test(<name> <program> [LOCK <resource>] SOURCES ... [LIBS ...]): the test that
# starts the built executable <program> as a user does (testsupport/ProgramRun.h); PROGRAM_EXE
# names its file. Qt Core only: it watches the program from outside (its layer line is in the
# top CMakeLists.txt).
function(zandrel_program_test name program)
  cmake_parse_arguments(ARG "" "LOCK" "SOURCES;LIBS" ${ARGN})
  set(lock "")
  if(ARG_LOCK)
    set(lock LOCK ${ARG_LOCK})
  endif()
  zandrel_test(${name} SHARDS 1 ${lock} SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS})
  add_dependencies(${name} ${program})
  target_compile_definitions(${name} PRIVATE PROGRAM_EXE="$<TARGET_FILE:${program}>")
endfunction()

# Fuzzing (ZANDREL_FUZZ, clang only). The sanitizers of a fuzz build: ASan, and UBSan with
# every report fatal.
set(ZANDREL_FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)

# zandrel_fuzz_instrument(<library>): the library is compiled for the fuzzer's coverage and
# under the sanitizers, and whatever links it is linked with their runtimes.
function(zandrel_fuzz_instrument library)
  target_compile_options(${library} PRIVATE -fsanitize=fuzzer-no-link ${ZANDREL_FUZZ_SANITIZERS})
  target_link_options(${library} INTERFACE -fsanitize=address,undefined)
endfunction()

# zandrel_fuzz_target(<name> <source> LIBS ...): a libFuzzer program of one source on the
# libraries named.
function(zandrel_fuzz_target name source)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${source})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer ${ZANDREL_FUZZ_SANITIZERS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
endfunction()
