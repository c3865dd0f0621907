# Sources whose file-local names clash with a neighbour's when their folder is compiled in
# batches (CMAKE_UNITY_BUILD): each is compiled on its own.
set(PMX_UNITY_SKIP
  tests/support/board_line.cpp
)

# Marks the listed sources in every target that compiles them, in the folder that made it.
function(pmx_skip_unity_clashes)
  list(TRANSFORM PMX_UNITY_SKIP PREPEND ${CMAKE_SOURCE_DIR}/ OUTPUT_VARIABLE skipped)
  pmx_targets_below(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(sources ${target} SOURCES)
    get_target_property(folder ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${folder})
      if(path IN_LIST skipped)
        set_source_files_properties(${path} DIRECTORY ${folder} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
endfunction()
