# Layers: which targets must stay below the widgets, and the test that keeps them there.
#
#   zandrel_layer(<target> [NO_QT] [LINKS <project targets...>])
#
# declares that <target> (a library, or a test program or benchmark of one) is widget-free: it
# links neither Qt Gui nor Qt Widgets (nor any module built on them), of the project's own
# targets only those named in LINKS (and what those are declared to link, in turn), and its
# source files include no QtGui/QtWidgets header and no project header outside the folders of
# itself and of those targets. A folder belongs to the target whose sources are in it, so a
# header is of the layer of the library beside it. NO_QT: the target links no Qt module at all
# and includes no Qt header (a layer that must start without loading Qt).
#
# Every other target of the project (library or program) must bring in Qt Gui: one that does
# not is widget-free and is to be listed here too, so that nothing below the widgets escapes
# the check.
#
# Every source file of the project, in any layer outside platform/, hands paths to the file
# system through platform/PathEncoding.h, never through Qt's own file-name encoding.
#
# zandrel_layers_test() (called once every module is added) writes what the check needs into
# the build folder and registers two tests: "layers", the check itself (cmake/CheckLayers.cmake),
# and "layers_check_catches_violations", which runs the check on fixtures that break each rule
# (cmake/CheckLayersSelfTest.cmake).

define_property(GLOBAL PROPERTY ZANDREL_LAYERS BRIEF_DOCS "widget-free targets" FULL_DOCS "see cmake/Layers.cmake")

function(zandrel_layer target)
  cmake_parse_arguments(ARG "NO_QT" "" "LINKS" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY ZANDREL_LAYERS ${target})
  set_property(GLOBAL PROPERTY ZANDREL_LAYER_LINKS_${target} "${ARG_LINKS}")
  set_property(GLOBAL PROPERTY ZANDREL_LAYER_NO_QT_${target} ${ARG_NO_QT})
endfunction()

# Every target the project defines (imported ones are not the project's).
function(_zandrel_project_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _zandrel_project_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# A link item without its generator expression: $<LINK_ONLY:x>, $<TARGET_NAME_IF_EXISTS:x> and
# the like become x; an item that only applies to an install tree is dropped.
function(_zandrel_link_name item out)
  if(item MATCHES "^\\$<INSTALL_INTERFACE:")
    set(item "")
  endif()
  while(item MATCHES "^\\$<[^:>]+:(.*)>$")
    set(item "${CMAKE_MATCH_1}")
  endwhile()
  set(${out} "${item}" PARENT_SCOPE)
endfunction()

# Everything target brings into a link: its own link items and, through each of them that is a
# target, what that target passes on (INTERFACE_LINK_LIBRARIES, private ones of static
# libraries included).
function(_zandrel_link_closure target out)
  get_target_property(direct ${target} LINK_LIBRARIES)
  if(NOT direct)
    set(direct "")
  endif()
  set(seen "")
  set(queue ${direct})
  while(queue)
    list(POP_FRONT queue raw)
    _zandrel_link_name("${raw}" item)
    if(item STREQUAL "" OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen "${item}")
    if(TARGET "${item}")
      get_target_property(passed "${item}" INTERFACE_LINK_LIBRARIES)
      if(passed)
        list(APPEND queue ${passed})
      endif()
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# A target's own source files (generated ones in the build folder left out) and their folders.
function(_zandrel_sources_of target files_out folders_out)
  get_target_property(sources ${target} SOURCES)
  get_target_property(sourceDir ${target} SOURCE_DIR)
  set(files "")
  set(folders "")
  if(NOT sources)
    set(sources "")
  endif()
  foreach(source IN LISTS sources)
    if(source MATCHES "^\\$<")
      continue()
    endif()
    if(NOT IS_ABSOLUTE "${source}")
      set(source "${sourceDir}/${source}")
    endif()
    cmake_path(NORMAL_PATH source)
    cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${source}" inSources)
    cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${source}" inBuild)
    if(inSources AND NOT inBuild)
      list(APPEND files "${source}")
      cmake_path(GET source PARENT_PATH folder)
      list(APPEND folders "${folder}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES folders)
  set(${files_out} ${files} PARENT_SCOPE)
  set(${folders_out} ${folders} PARENT_SCOPE)
endfunction()

function(zandrel_layers_test)
  _zandrel_project_targets(${CMAKE_SOURCE_DIR} projectTargets)
  get_property(layers GLOBAL PROPERTY ZANDREL_LAYERS)

  # The folders of the Qt modules a widget-free source may not include from (a bare <QWidget>
  # is found by looking there).
  set(forbiddenQtFolders "")
  foreach(module IN ITEMS Gui Widgets PrintSupport OpenGL OpenGLWidgets)
    if(TARGET Qt6::${module})
      get_target_property(includeDirs Qt6::${module} INTERFACE_INCLUDE_DIRECTORIES)
      foreach(dir IN LISTS includeDirs)
        if(dir MATCHES "/Qt${module}$")
          list(APPEND forbiddenQtFolders "${dir}")
        endif()
      endforeach()
    endif()
  endforeach()

  set(manifest "# Written by zandrel_layers_test() (cmake/Layers.cmake); read by cmake/CheckLayers.cmake.\n")
  string(APPEND manifest "set(SOURCE_ROOT \"${CMAKE_SOURCE_DIR}\")\n")
  string(APPEND manifest "set(PROJECT_TARGETS \"${projectTargets}\")\n")
  string(APPEND manifest "set(FORBIDDEN_QT_FOLDERS \"${forbiddenQtFolders}\")\n")
  string(APPEND manifest "set(LAYERS \"${layers}\")\n")
  foreach(layer IN LISTS layers)
    if(NOT TARGET ${layer})
      message(FATAL_ERROR "zandrel_layer(${layer}): no such target")
    endif()
    # What the layer may link: the targets it names and, through each of them that is a
    # layer too, what that one names.
    get_property(links GLOBAL PROPERTY ZANDREL_LAYER_LINKS_${layer})
    set(queue ${links})
    set(links "")
    while(queue)
      list(POP_FRONT queue link)
      if(link IN_LIST links)
        continue()
      endif()
      list(APPEND links ${link})
      get_property(more GLOBAL PROPERTY ZANDREL_LAYER_LINKS_${link})
      list(APPEND queue ${more})
    endwhile()
    get_property(noQt GLOBAL PROPERTY ZANDREL_LAYER_NO_QT_${layer})
    _zandrel_link_closure(${layer} closure)
    _zandrel_sources_of(${layer} files folders)
    set(allowedFolders ${folders})
    foreach(link IN LISTS links)
      if(NOT TARGET ${link})
        message(FATAL_ERROR "zandrel_layer(${layer} LINKS ${link}): no such target")
      endif()
      _zandrel_sources_of(${link} linkFiles linkFolders)
      list(APPEND allowedFolders ${linkFolders})
    endforeach()
    string(APPEND manifest "set(LAYER_${layer}_LINKS \"${links}\")\n")
    string(APPEND manifest "set(LAYER_${layer}_NO_QT \"${noQt}\")\n")
    string(APPEND manifest "set(LAYER_${layer}_CLOSURE \"${closure}\")\n")
    string(APPEND manifest "set(LAYER_${layer}_FILES \"${files}\")\n")
    string(APPEND manifest "set(LAYER_${layer}_FOLDERS \"${folders}\")\n")
    string(APPEND manifest "set(LAYER_${layer}_ALLOWED_FOLDERS \"${allowedFolders}\")\n")
  endforeach()
  # What each target outside the list links, for the rule that it brings in Qt Gui.
  set(unlisted "")
  foreach(target IN LISTS projectTargets)
    get_target_property(type ${target} TYPE)
    if(target IN_LIST layers OR NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    list(APPEND unlisted ${target})
    _zandrel_link_closure(${target} closure)
    string(APPEND manifest "set(UNLISTED_${target}_CLOSURE \"${closure}\")\n")
  endforeach()
  string(APPEND manifest "set(UNLISTED_TARGETS \"${unlisted}\")\n")
  # Every source file of the project with the headers beside it, for the rules that hold in
  # every layer.
  set(sourceFiles "")
  foreach(target IN LISTS projectTargets)
    _zandrel_sources_of(${target} files folders)
    list(APPEND sourceFiles ${files})
    foreach(folder IN LISTS folders)
      file(GLOB headers "${folder}/*.h")
      list(APPEND sourceFiles ${headers})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES sourceFiles)
  string(APPEND manifest "set(SOURCE_FILES \"${sourceFiles}\")\n")
  file(WRITE ${CMAKE_BINARY_DIR}/layers/manifest.cmake "${manifest}")

  add_test(NAME layers
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/layers/manifest.cmake
            -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake)
  add_test(NAME layers_check_catches_violations
    COMMAND ${CMAKE_COMMAND} -DCHECKER=${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
            -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayersSelfTest.cmake)
endfunction()
