# SPDX-License-Identifier: GPL-3.0-or-later
# The layers, listed once. The native build (CMakeLists.txt), the page's build
# (web/CMakeLists.txt) and the layer check over the sources (scripts/check-layers.sh, which
# runs `cmake -P cmake/layers.cmake`) all read this list.
#
# A layer is a folder of the source tree. Its entry names
#   USES     the layers it builds on: it includes their headers and links their libraries;
#   HEADERS  layers whose headers it includes without linking them (their types and constants);
#   NOT      what its code may not do: "console" (print, read keys, pause, end the program),
#            "files" (open, create or remove files).
# A layer may include its own headers and those of every layer it reaches through USES and
# HEADERS, however deep. The build gives each layer an include root that holds links to those
# folders and nothing else, so that the include of any other layer fails to compile.
cmake_policy(VERSION 3.25)
get_filename_component(BIOSLOGO_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

function(bioslogo_layer_rule name)
  cmake_parse_arguments(PARSE_ARGV 1 rule "" "" "USES;HEADERS;NOT")
  set_property(GLOBAL APPEND PROPERTY BIOSLOGO_LAYERS ${name})
  set_property(GLOBAL PROPERTY BIOSLOGO_LAYER_USES_${name} ${rule_USES})
  set_property(GLOBAL PROPERTY BIOSLOGO_LAYER_HEADERS_${name} ${rule_HEADERS})
  set_property(GLOBAL PROPERTY BIOSLOGO_LAYER_NOT_${name} ${rule_NOT})
endfunction()

#                   layer     builds on                   its headers only   may not
bioslogo_layer_rule(core                                                     NOT console files)
bioslogo_layer_rule(lzh       USES core                                      NOT console files)
bioslogo_layer_rule(bios      USES core lzh                                  NOT console files)
bioslogo_layer_rule(picture   USES core                                      NOT console files)
bioslogo_layer_rule(preview   USES core picture                              NOT console files)
bioslogo_layer_rule(convert   USES core picture                              NOT console files)
bioslogo_layer_rule(engine    USES core lzh bios picture preview             NOT console files)
bioslogo_layer_rule(files     USES core                                      NOT console)
bioslogo_layer_rule(png       USES core                                      NOT console files)
bioslogo_layer_rule(terminal  USES core preview)
bioslogo_layer_rule(classic   USES engine files terminal)
# The picture decoder: the client biostool links, and the boxed program (which links convert
# itself) in the same folder.
bioslogo_layer_rule(decoder   USES core picture           HEADERS convert)
# biostool stands on the layers and links nothing of the classic program.
bioslogo_layer_rule(biostool  USES engine files terminal decoder png   HEADERS convert)
# The two mains, each on its own program's folder.
bioslogo_layer_rule(programs  USES classic biostool)
bioslogo_layer_rule(web       USES engine convert                            NOT console files)

# The layers `name` may include: itself and every layer it reaches, in the list's order.
function(bioslogo_layer_reach name out)
  set(reach ${name})
  set(todo ${name})
  while(todo)
    list(POP_FRONT todo layer)
    get_property(uses GLOBAL PROPERTY BIOSLOGO_LAYER_USES_${layer})
    get_property(headers GLOBAL PROPERTY BIOSLOGO_LAYER_HEADERS_${layer})
    foreach(next IN LISTS uses headers)
      if(NOT next IN_LIST reach)
        list(APPEND reach ${next})
        list(APPEND todo ${next})
      endif()
    endforeach()
  endwhile()
  get_property(layers GLOBAL PROPERTY BIOSLOGO_LAYERS)
  set(ordered "")
  foreach(layer IN LISTS layers)
    if(layer IN_LIST reach)
      list(APPEND ordered ${layer})
    endif()
  endforeach()
  set(${out} ${ordered} PARENT_SCOPE)
endfunction()

# Gives `target` the include root of layer `name` (a folder of the build, made here, of links
# to the folders the layer may include) and links it to the libraries of the layers it uses,
# `prefix` followed by the layer's name (a layer without a library of that name links none).
# With an empty `prefix` it links nothing: a target of a layer that uses several (the two
# mains in programs/) links the one it stands on itself.
function(bioslogo_layer_target target name prefix)
  get_property(layers GLOBAL PROPERTY BIOSLOGO_LAYERS)
  if(NOT name IN_LIST layers)
    message(FATAL_ERROR "${name} is no layer of cmake/layers.cmake")
  endif()
  bioslogo_layer_reach(${name} reach)
  set(root ${CMAKE_BINARY_DIR}/layers/${name})
  file(MAKE_DIRECTORY ${root})
  file(GLOB entries LIST_DIRECTORIES true ${root}/*)
  foreach(entry IN LISTS entries)
    get_filename_component(layer ${entry} NAME)
    if(NOT layer IN_LIST reach OR NOT IS_SYMLINK ${entry})
      file(REMOVE ${entry})
    endif()
  endforeach()
  foreach(layer IN LISTS reach)
    if(NOT EXISTS ${root}/${layer})
      file(CREATE_LINK ${BIOSLOGO_SOURCE_ROOT}/${layer} ${root}/${layer} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} PRIVATE ${root})
  if(prefix STREQUAL "")
    return()
  endif()
  get_property(uses GLOBAL PROPERTY BIOSLOGO_LAYER_USES_${name})
  foreach(layer IN LISTS uses)
    get_property(library GLOBAL PROPERTY BIOSLOGO_LAYER_LIBRARY_${layer})
    if(NOT library AND TARGET ${prefix}${layer})
      set(library ${prefix}${layer})
    endif()
    if(library)
      target_link_libraries(${target} PUBLIC ${library})
    endif()
  endforeach()
endfunction()

# A layer whose library is not named after it (the decoder's client).
function(bioslogo_layer_library name target)
  set_property(GLOBAL PROPERTY BIOSLOGO_LAYER_LIBRARY_${name} ${target})
endfunction()

# `cmake -P cmake/layers.cmake` prints the rules, one layer a line:
#   LAYER|the layers it may include|what it may not do
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  get_property(layers GLOBAL PROPERTY BIOSLOGO_LAYERS)
  foreach(layer IN LISTS layers)
    bioslogo_layer_reach(${layer} reach)
    get_property(forbidden GLOBAL PROPERTY BIOSLOGO_LAYER_NOT_${layer})
    list(JOIN reach " " reach)
    list(JOIN forbidden " " forbidden)
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${layer}|${reach}|${forbidden}")
  endforeach()
endif()
