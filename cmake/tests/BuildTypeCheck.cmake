# Configures the project into a scratch folder twice and checks the build settings a user gets:
# without arguments an optimised build with symbols, and a build type or flags given on the
# command line kept as given. Run with:
#   cmake -DSOURCE_DIR=<source> -DSCRATCH_DIR=<folder> -P BuildTypeCheck.cmake
file(REMOVE_RECURSE "${SCRATCH_DIR}")

function(configure_into dir)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${dir}" -G Ninja ${ARGN}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Configuring ${dir} failed:\n${output}")
  endif()
endfunction()

function(cache_value dir name out)
  file(STRINGS "${dir}/CMakeCache.txt" line REGEX "^${name}:[A-Z]+=")
  string(REGEX REPLACE "^${name}:[A-Z]+=" "" value "${line}")
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

configure_into("${SCRATCH_DIR}/default")
cache_value("${SCRATCH_DIR}/default" CMAKE_BUILD_TYPE type)
cache_value("${SCRATCH_DIR}/default" CMAKE_CXX_FLAGS_RELWITHDEBINFO flags)
if(NOT type STREQUAL "RelWithDebInfo")
  message(FATAL_ERROR "Default build type is '${type}', expected RelWithDebInfo")
endif()
foreach(flag -O2 -g -DNDEBUG)
  string(FIND " ${flags} " " ${flag} " at)
  if(at EQUAL -1)
    message(FATAL_ERROR "Default optimised flags '${flags}' lack ${flag}")
  endif()
endforeach()

# The compile lines of the default build keep the symbols: CI's -g0 is CI's alone.
file(STRINGS "${SCRATCH_DIR}/default/build.ninja" debug_off REGEX "^  FLAGS = .* -g0( |$)")
if(debug_off)
  list(GET debug_off 0 first)
  message(FATAL_ERROR "The default build compiles without debug information: ${first}")
endif()

configure_into("${SCRATCH_DIR}/given" -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O3 -DGIVEN_BY_USER")
cache_value("${SCRATCH_DIR}/given" CMAKE_BUILD_TYPE type)
cache_value("${SCRATCH_DIR}/given" CMAKE_CXX_FLAGS_RELEASE flags)
if(NOT type STREQUAL "Release" OR NOT flags STREQUAL "-O3 -DGIVEN_BY_USER")
  message(FATAL_ERROR "Given build type/flags were replaced: '${type}' '${flags}'")
endif()
configure_into("${SCRATCH_DIR}/given-rwdi" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -DGIVEN_BY_USER")
cache_value("${SCRATCH_DIR}/given-rwdi" CMAKE_CXX_FLAGS_RELWITHDEBINFO flags)
if(NOT flags STREQUAL "-O1 -DGIVEN_BY_USER")
  message(FATAL_ERROR "Given RelWithDebInfo flags were replaced: '${flags}'")
endif()
file(REMOVE_RECURSE "${SCRATCH_DIR}")
