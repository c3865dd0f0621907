# Reads the layer table (scripts/layers.txt), adds the folders of src/ in its order, and checks
# that each folder's library links only what its row may use. scripts/check-layers.sh checks
# the includes against the same table.
#
# Folder "x/y" builds the library parlomax_x_y; core also owns parlomax_plain (its parts
# without Qt). app has no library: it is the executable.

set(PMX_LAYER_TABLE ${CMAKE_SOURCE_DIR}/scripts/layers.txt)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PMX_LAYER_TABLE})

function(pmx_layer_target folder out)
  string(REPLACE "/" "_" key "${folder}")
  set(${out} parlomax_${key} PARENT_SCOPE)
endfunction()

# Sets PMX_LAYER_FOLDERS (bottom first) and, per folder key, PMX_LAYER_ROW_<key>,
# PMX_LAYER_WINDOWS_<key> and PMX_LAYER_USES_<key> (folder names, "below" expanded).
function(pmx_read_layer_table)
  file(STRINGS ${PMX_LAYER_TABLE} lines REGEX "^[0-9]")
  set(folders "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
    list(POP_FRONT fields row folder windows)
    string(REPLACE "/" "_" key "${folder}")
    set(uses "")
    if(fields STREQUAL "below")
      foreach(lower IN LISTS folders)
        string(REPLACE "/" "_" lowerKey "${lower}")
        if(PMX_LAYER_ROW_${lowerKey} LESS row)
          list(APPEND uses ${lower})
        endif()
      endforeach()
    elseif(NOT fields STREQUAL "-")
      foreach(used IN LISTS fields)
        if(NOT used IN_LIST folders)
          message(FATAL_ERROR "${PMX_LAYER_TABLE}: ${folder} uses ${used}, which has no row above it in the table")
        endif()
        list(APPEND uses ${used})
      endforeach()
    endif()
    list(APPEND folders ${folder})
    set(PMX_LAYER_ROW_${key} ${row})
    set(PMX_LAYER_ROW_${key} ${row} PARENT_SCOPE)
    set(PMX_LAYER_WINDOWS_${key} ${windows} PARENT_SCOPE)
    set(PMX_LAYER_USES_${key} ${uses} PARENT_SCOPE)
  endforeach()
  set(PMX_LAYER_FOLDERS ${folders} PARENT_SCOPE)
endfunction()

# Adds every folder of the table that has a CMakeLists.txt, bottom first; fails on a folder of
# src/ with a CMakeLists.txt that is neither in the table nor inside a folder that is.
function(pmx_add_layer_folders)
  file(GLOB_RECURSE lists RELATIVE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/*/CMakeLists.txt)
  foreach(list IN LISTS lists)
    get_filename_component(dir ${list} DIRECTORY)
    set(owned FALSE)
    foreach(folder IN LISTS PMX_LAYER_FOLDERS)
      if(dir STREQUAL folder OR dir MATCHES "^${folder}/")
        set(owned TRUE)
      endif()
    endforeach()
    if(NOT owned)
      message(FATAL_ERROR "src/${dir} has no row in the layer table ${PMX_LAYER_TABLE}")
    endif()
  endforeach()
  foreach(folder IN LISTS PMX_LAYER_FOLDERS)
    if(EXISTS ${CMAKE_SOURCE_DIR}/src/${folder}/CMakeLists.txt)
      add_subdirectory(${CMAKE_SOURCE_DIR}/src/${folder} ${CMAKE_BINARY_DIR}/src/${folder})
    endif()
  endforeach()
endfunction()

# Fails when a folder's library links a folder library its row may not use, or, where its row
# says "no" windows, Qt Widgets (or a Qt module built on it) or a folder library with windows:
# checked for every windowless folder, this keeps Widgets out of their whole link closure.
# Run after every folder is added.
function(pmx_check_layer_links)
  foreach(folder IN LISTS PMX_LAYER_FOLDERS)
    if(folder STREQUAL "app" OR NOT EXISTS ${CMAKE_SOURCE_DIR}/src/${folder}/CMakeLists.txt)
      continue()
    endif()
    string(REPLACE "/" "_" key "${folder}")
    pmx_layer_target(${folder} target)
    if(NOT TARGET ${target})
      message(FATAL_ERROR "src/${folder}/CMakeLists.txt defines no library ${target}")
    endif()
    set(allowed ${target} parlomax_plain)
    foreach(used IN LISTS PMX_LAYER_USES_${key})
      pmx_layer_target(${used} usedTarget)
      list(APPEND allowed ${usedTarget})
    endforeach()
    get_target_property(links ${target} LINK_LIBRARIES)
    get_target_property(interfaceLinks ${target} INTERFACE_LINK_LIBRARIES)
    foreach(item IN LISTS links interfaceLinks)
      string(REGEX MATCHALL "parlomax_[A-Za-z0-9_]+|Qt6?::(Widgets|PrintSupport|MultimediaWidgets)" names "${item}")
      foreach(name IN LISTS names)
        string(REGEX REPLACE "^parlomax_" "" usedKey "${name}")
        if(PMX_LAYER_WINDOWS_${key} STREQUAL "no" AND PMX_LAYER_WINDOWS_${usedKey} STREQUAL "yes")
          message(FATAL_ERROR "src/${folder}/CMakeLists.txt: ${target} links ${name}, a library with "
            "windows, but its row in ${PMX_LAYER_TABLE} says it has no windows")
        endif()
        if(name MATCHES "::(Widgets|PrintSupport|MultimediaWidgets)$")
          if(PMX_LAYER_WINDOWS_${key} STREQUAL "no")
            message(FATAL_ERROR "src/${folder}/CMakeLists.txt: ${target} links ${name}, but its row in "
              "${PMX_LAYER_TABLE} says it has no windows")
          endif()
        elseif(NOT name IN_LIST allowed)
          message(FATAL_ERROR "src/${folder}/CMakeLists.txt: ${target} links ${name}, which its row in "
            "${PMX_LAYER_TABLE} may not use (it may use: ${PMX_LAYER_USES_${key}})")
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()

pmx_read_layer_table()
