# Runs the layer check (cmake -DCHECKER=<CheckLayers.cmake> -P) on a small fixture tree, once
# per case of the table below, and fails unless it passes the clean cases and names the fault
# in each broken one.
#
# The fixture, in a fresh temporary folder: a library "low" (low/Low.cpp, low/Low.h) that may
# link "lower" (lower/Lower.h), a library "high" above it (high/High.h), a folder that stands
# for Qt's QtGui headers (fakeqt/QtGui/QPainter), and platform/Names.cpp, where Qt's file-name
# encoding may be used.

cmake_minimum_required(VERSION 3.25)

if(NOT CHECKER OR NOT EXISTS "${CHECKER}")
  message(FATAL_ERROR "CheckLayersSelfTest: no checker (-DCHECKER=<file>)")
endif()

set(tmp "$ENV{TMPDIR}")
if(NOT tmp)
  set(tmp "/tmp")
endif()
string(RANDOM LENGTH 10 tag)
set(root "${tmp}/zandrel-layers-${tag}")
file(MAKE_DIRECTORY "${root}/low" "${root}/lower" "${root}/high" "${root}/fakeqt/QtGui" "${root}/platform")
file(WRITE "${root}/low/Low.h" "#pragma once\n#include \"lower/Lower.h\"\n")
file(WRITE "${root}/lower/Lower.h" "#pragma once\n")
file(WRITE "${root}/high/High.h" "#pragma once\n")
file(WRITE "${root}/fakeqt/QtGui/QPainter" "")
file(WRITE "${root}/platform/Names.cpp" "bool same(const QString& p) { return QFile::encodeName(p) == encodePath(p); }\n")

# Each case: why | the content of low/Low.cpp | what low links (comma-separated) | a text the
# check must print (empty for a case that must pass) | what "high", a target outside the
# list, links (Qt Widgets when not given) | NO_QT when "low" is a layer without Qt.
set(cases
  "clean: own, lower and Qt Core headers, Qt Core and a lower library linked, Qt's file-name encoding in platform|#include \"low/Low.h\"\n#include \"Low.h\"\n#include \"../lower/Lower.h\"\n#include <QtCore/QString>\n#include <vector>\n|Qt6::Core,lower,ZLIB::ZLIB|"
  "a widget header by module path|#include <QtWidgets/QDialog>\n|Qt6::Core|includes <QtWidgets/QDialog>, a header of QtWidgets"
  "a Gui module header|#include <QtGui>\n|Qt6::Core|includes <QtGui>, a header of QtGui"
  "a Gui header by bare name|#include <QPainter>\n|Qt6::Core|includes <QPainter>, a header of QtGui"
  "a header of a higher layer from the top|#include \"high/High.h\"\n|Qt6::Core|includes \"high/High.h\" (high/High.h), a header of a layer"
  "a header of a higher layer beside it|#include \"../high/High.h\"\n|Qt6::Core|includes \"../high/High.h\" (high/High.h), a header of a layer"
  "Qt Gui in the link|#include \"Low.h\"\n|Qt6::Core,Qt6::Gui|links Qt6::Gui, which brings in QtGui"
  "Qt Widgets as a library file|#include \"Low.h\"\n|/usr/lib/libQt6Widgets.so.6|links /usr/lib/libQt6Widgets.so.6, which brings in QtWidgets"
  "a higher project library in the link|#include \"Low.h\"\n|Qt6::Core,high|links high, a project target it may not reach"
  "Qt's file-name encoding outside platform|QByteArray n = QFile::encodeName(path)\n|Qt6::Core|low/Low.cpp uses QFile::encodeName"
  "Qt's file-name decoding, spaced|QString p = QFile :: decodeName(bytes)\n|Qt6::Core|low/Low.cpp uses QFile :: decodeName"
  "a target outside the list with widgets through a library file|#include \"Low.h\"\n|Qt6::Core||lower,/usr/lib/libQt6Gui.so.6"
  "a widget-free target outside the list|#include \"Low.h\"\n|Qt6::Core|high links no Qt Gui nor anything built on it|Qt6::Core,lower"
  "clean without Qt: own and lower headers, standard headers, a lower library|#include \"Low.h\"\n#include <vector>\n#include <sys/stat.h>\n|lower,ZLIB::ZLIB||Qt6::Core,Qt6::Widgets|NO_QT"
  "Qt Core linked by a layer without Qt|#include \"Low.h\"\n|lower,Qt6::Core|links Qt6::Core, which is Qt, in a layer without Qt|Qt6::Core,Qt6::Widgets|NO_QT"
  "Qt Core as a library file in a layer without Qt|#include \"Low.h\"\n|/usr/lib/libQt6Core.so.6|links /usr/lib/libQt6Core.so.6, which is Qt|Qt6::Core,Qt6::Widgets|NO_QT"
  "a Qt Core header in a layer without Qt|#include <QtCore/QByteArray>\n|lower|includes <QtCore/QByteArray>, a Qt header in a layer without Qt|Qt6::Core,Qt6::Widgets|NO_QT"
  "a Qt Core header by bare name in a layer without Qt|#include <QString>\n|lower|includes <QString>, a Qt header in a layer without Qt|Qt6::Core,Qt6::Widgets|NO_QT"
)

set(failures 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 why)
  list(GET fields 1 source)
  list(GET fields 2 closure)
  list(LENGTH fields fieldCount)
  set(expected "")
  if(fieldCount GREATER 3)
    list(GET fields 3 expected)
  endif()
  set(highClosure "Qt6::Core,Qt6::Widgets")
  if(fieldCount GREATER 4)
    list(GET fields 4 highClosure)
  endif()
  set(noQt "")
  if(fieldCount GREATER 5)
    list(GET fields 5 noQt)
  endif()
  string(REPLACE "," ";" closure "${closure}")
  string(REPLACE "," ";" highClosure "${highClosure}")
  file(WRITE "${root}/low/Low.cpp" "${source}")
  file(WRITE "${root}/manifest.cmake" "
set(SOURCE_ROOT \"${root}\")
set(PROJECT_TARGETS \"low;lower;high\")
set(FORBIDDEN_QT_FOLDERS \"${root}/fakeqt/QtGui\")
set(LAYERS \"low\")
set(LAYER_low_LINKS \"lower\")
set(LAYER_low_NO_QT \"${noQt}\")
set(LAYER_low_CLOSURE \"${closure}\")
set(LAYER_low_FILES \"${root}/low/Low.cpp\")
set(LAYER_low_FOLDERS \"${root}/low\")
set(LAYER_low_ALLOWED_FOLDERS \"${root}/low;${root}/lower\")
set(UNLISTED_TARGETS \"high\")
set(UNLISTED_high_CLOSURE \"${highClosure}\")
set(SOURCE_FILES \"${root}/low/Low.cpp;${root}/low/Low.h;${root}/platform/Names.cpp\")
")
  execute_process(COMMAND ${CMAKE_COMMAND} -DMANIFEST=${root}/manifest.cmake -P ${CHECKER}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(printed "${out}${err}")
  if(expected STREQUAL "")
    if(NOT result EQUAL 0)
      message("FAILED (${why}): the check refused a clean target:\n${printed}")
      math(EXPR failures "${failures} + 1")
    endif()
  else()
    string(FIND "${printed}" "${expected}" at)
    if(result EQUAL 0 OR at EQUAL -1)
      message("FAILED (${why}): expected a failure saying \"${expected}\", got (exit ${result}):\n${printed}")
      math(EXPR failures "${failures} + 1")
    endif()
  endif()
endforeach()

file(REMOVE_RECURSE "${root}")
list(LENGTH cases caseCount)
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} of ${caseCount} cases failed")
endif()
message("${caseCount} cases: the layer check passes the clean fixture and names every fault")
