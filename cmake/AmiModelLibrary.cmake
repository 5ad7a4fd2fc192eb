# ami_add_model_library(<name> SOURCES ... OBJECTS ...)
# A deliverable: a shared library exporting only the three IBIS-AMI entry points, with the
# C++ runtime linked in so that it loads into any host, with or without a C++ runtime.
set(AMI_EXPORTS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ami_exports.map)

function(ami_add_model_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;OBJECTS" ${ARGN})
  set(objects)
  foreach(obj IN LISTS ARG_OBJECTS)
    list(APPEND objects $<TARGET_OBJECTS:${obj}>)
  endforeach()
  add_library(${name} SHARED ${ARG_SOURCES} ${objects})
  set_target_properties(${name} PROPERTIES PREFIX "lib" LINK_DEPENDS ${AMI_EXPORTS_SCRIPT})
  target_include_directories(${name} PRIVATE
    ${PROJECT_SOURCE_DIR}/include/public_headers
    ${PROJECT_SOURCE_DIR}/amiparams)
  target_link_options(${name} PRIVATE
    -Wl,--version-script=${AMI_EXPORTS_SCRIPT} -Wl,--no-undefined -Wl,-z,defs)
  target_link_libraries(${name} PRIVATE model_frame m)
  if(NOT AMI_SANITIZE)
    # The sanitizer runtimes need the shared C++ runtime to see every new and delete.
    # The built-in C++ runtime allocates its exception pool once at load; staying loaded after
    # dlclose keeps that one pool per process instead of losing one per load.
    target_link_options(${name} PRIVATE -static-libstdc++ -Wl,--exclude-libs,ALL -Wl,-z,nodelete)
  endif()
endfunction()

# ami_add_library_checks(<target>): the exported-symbol check, and in the shipped build the
# dependency check and a run of the plain C host, which has no C++ runtime of its own.
function(ami_add_library_checks target)
  set(deps OFF)
  if(NOT AMI_SANITIZE)
    set(deps ON)
  endif()
  add_test(NAME ${target}.LibraryExportsAndDependencies
           COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:${target}> -DCHECK_DEPENDENCIES=${deps}
                   -P ${PROJECT_SOURCE_DIR}/cmake/CheckModelLibrary.cmake)
endfunction()
