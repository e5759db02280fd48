# Helpers every module uses, so that libraries, programs and tests are set up alike.

# Precompiled Qt headers: each target compiles its own copy (cheap, and free of the flag
# matching that a shared one would need).
function(zandrel_use_pch target)
  target_precompile_headers(${target} PRIVATE
    <QtCore/QString> <QtCore/QStringList> <QtCore/QByteArray> <QtCore/QList>
    <QtCore/QHash> <QtCore/QMap> <QtCore/QDir> <QtCore/QFileInfo>
    <string> <vector> <memory> <functional>)
endfunction()

# zandrel_sources(<out-var> <dir>): the .cpp files of a folder (new files are picked up
# when the build runs).
function(zandrel_sources out dir)
  file(GLOB found CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.c")
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# zandrel_test(<name> [WIDGETS] SOURCES ... LIBS ...): one GoogleTest executable per module,
# registered with CTest under <name>. Tests run headless with their own registry and temp
# folders (testsupport/Sandbox.h); WIDGETS gives the program a QApplication.
function(zandrel_test name)
  cmake_parse_arguments(ARG "WIDGETS" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_WIDGETS)
    set(main testsupport_widgets_main)
  else()
    set(main testsupport_main)
  endif()
  target_link_libraries(${name} PRIVATE ${main} ${ARG_LIBS} testsupport GTest::gtest GTest::gmock)
  zandrel_use_pch(${name})
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZANDREL_TESTING=1"
    TIMEOUT 900)
endfunction()
