# Writes what scripts/check-layering reads: for every target of the tree its
# type, source directory, sources, include directories and link libraries,
# as CMake holds them once every CMakeLists.txt has run. One line per
# property: target, property, then the values joined by "|".

function(velmora_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    velmora_collect_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(velmora_write_layering file)
  velmora_collect_targets(${PROJECT_SOURCE_DIR} targets)
  set(content "")
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(dir ${t} SOURCE_DIR)
    string(APPEND content "${t}\tTYPE\t${type}\n${t}\tSOURCE_DIR\t${dir}\n")
    foreach(prop SOURCES INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES LINK_LIBRARIES
                 INTERFACE_LINK_LIBRARIES)
      get_target_property(values ${t} ${prop})
      if(NOT values)
        set(values "")
      endif()
      string(JOIN "|" joined ${values})
      string(APPEND content "${t}\t${prop}\t${joined}\n")
    endforeach()
  endforeach()
  file(CONFIGURE OUTPUT ${file} CONTENT "${content}" @ONLY)
endfunction()
