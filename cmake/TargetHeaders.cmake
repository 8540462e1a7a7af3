# SPDX-License-Identifier: GPL-3.0-or-later
# The layers, kept by the compiler: a target finds the project's headers of its own and of the
# libraries it links, and no others.
#
# Sources name the project's headers by their path from the top of the tree ("run/TrialLoop.h").
# A folder cannot be a library's include path, as one folder may hold several libraries (run/
# holds six). So each target gets a folder of its own, ${CMAKE_BINARY_DIR}/include/<target>,
# with a link for every header in its source list at the header's path from the top, and that
# folder is its include directory: PUBLIC for a library (INTERFACE for an INTERFACE one), so it
# reaches the targets that link it, PUBLIC links passing it on and PRIVATE ones not; PRIVATE
# for a program. A header in no target's source list cannot be included by its path from the
# top anywhere, not even from its own folder.
#
# A new library or program adopts it by listing its headers with its sources, nothing more:
#     add_library(sonmira_media_example STATIC ExamplePlayer.cpp ExamplePlayer.h)
#     add_library(sonmira_example_api INTERFACE Example.h)
# sonmira_link_target_headers() runs once, at the end of the top CMakeLists.txt, over every
# target of the project, and again on each configure, which a changed CMakeLists.txt brings.
# Headers generated into the build tree (Qt's ui_*.h) come through Qt's own include paths.

set(SONMIRA_HEADER_LINKS ${CMAKE_BINARY_DIR}/include)

function(sonmira_targets_in directory result)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    sonmira_targets_in(${subdirectory} below)
    list(APPEND targets ${below})
  endforeach()
  set(${result} ${targets} PARENT_SCOPE)
endfunction()

function(sonmira_link_headers target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL EXECUTABLE)
    set(scope PRIVATE)
  elseif(type STREQUAL INTERFACE_LIBRARY)
    set(scope INTERFACE)
  elseif(type MATCHES "^(STATIC|SHARED|MODULE|OBJECT)_LIBRARY$")
    set(scope PUBLIC)
  else()
    return()
  endif()
  set(links ${SONMIRA_HEADER_LINKS}/${target})
  set(linked FALSE)
  get_target_property(sources ${target} SOURCES)
  get_target_property(folder ${target} SOURCE_DIR)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.h$" OR source MATCHES "\\$<")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${folder} NORMALIZE OUTPUT_VARIABLE header)
    cmake_path(IS_PREFIX PROJECT_BINARY_DIR ${header} NORMALIZE generated)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${header} NORMALIZE ours)
    if(generated OR NOT ours)
      continue()
    endif()
    cmake_path(RELATIVE_PATH header BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE name)
    cmake_path(GET name PARENT_PATH parent)
    file(MAKE_DIRECTORY ${links}/${parent})
    file(CREATE_LINK ${header} ${links}/${name} SYMBOLIC)
    set(linked TRUE)
  endforeach()
  if(linked)
    target_include_directories(${target} ${scope} ${links})
  endif()
endfunction()

function(sonmira_link_target_headers)
  file(REMOVE_RECURSE ${SONMIRA_HEADER_LINKS})
  sonmira_targets_in(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    sonmira_link_headers(${target})
  endforeach()
endfunction()

# The libraries of the program and the tools (not of tests/ and bench/), each with the
# project's libraries it links, as `library=linked,linked` joined by "+", for the check of
# docs/libraries.md.
function(sonmira_library_links result)
  sonmira_targets_in(${PROJECT_SOURCE_DIR} targets)
  set(libraries "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(folder ${target} SOURCE_DIR)
    cmake_path(RELATIVE_PATH folder BASE_DIRECTORY ${PROJECT_SOURCE_DIR})
    if(target MATCHES "^sonmira_" AND type MATCHES "^(STATIC|SHARED|INTERFACE)_LIBRARY$"
       AND NOT folder MATCHES "^(tests|bench)(/|$)")
      list(APPEND libraries ${target})
    endif()
  endforeach()
  set(entries "")
  foreach(library IN LISTS libraries)
    get_target_property(type ${library} TYPE)
    if(type STREQUAL INTERFACE_LIBRARY)
      get_target_property(links ${library} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(links ${library} LINK_LIBRARIES)
    endif()
    set(linked "")
    foreach(link IN LISTS links)
      if(link IN_LIST libraries)
        list(APPEND linked ${link})
      endif()
    endforeach()
    list(SORT linked)
    list(JOIN linked "," linked)
    list(APPEND entries "${library}=${linked}")
  endforeach()
  list(JOIN entries "+" entries)
  set(${result} ${entries} PARENT_SCOPE)
endfunction()
