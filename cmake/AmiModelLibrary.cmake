# ami_add_model_library(<name> SOURCES ... OBJECTS ...)
# A deliverable: a shared library exporting only the three IBIS-AMI entry points, with the
# C++ runtime linked in so that it loads into any host, with or without a C++ runtime.
set(AMI_EXPORTS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ami_exports.map)

# The oldest glibc the shipped libraries load on: no symbol version above GLIBC_2.17 (CentOS 7)
# and GCC_4.2.0. Unused sections go, which takes the C++ runtime's random device and file
# streams (arc4random, getentropy, fstat64) with them; GlibcFloor.c answers the rest. The
# sanitizer build links the shared C++ runtime and is never shipped, so it takes none of this.
set(AMI_GLIBC_FLOOR 2.17)
set(AMI_GCC_FLOOR 4.2.0)
if(NOT AMI_SANITIZE)
  add_library(glibc_floor OBJECT ${PROJECT_SOURCE_DIR}/models/frame/GlibcFloor.c)
  # Own sections, so that a library which never calls log drops the wrapper and its import;
  # unwind tables, so that the once's clean-up also runs when a routine throws.
  target_compile_options(glibc_floor PRIVATE -ffunction-sections -fdata-sections -fexceptions)
endif()

function(ami_hold_glibc_floor name)
  target_sources(${name} PRIVATE $<TARGET_OBJECTS:glibc_floor>)
  target_link_options(${name} PRIVATE -Wl,--gc-sections -Wl,--wrap=log)
endfunction()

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
    ami_hold_glibc_floor(${name})
  endif()
endfunction()

# ami_add_library_checks(<target>): the exported-symbol check, and in the shipped build the
# dependency check and the symbol-version floor.
function(ami_add_library_checks target)
  set(deps OFF)
  if(NOT AMI_SANITIZE)
    set(deps ON)
  endif()
  add_test(NAME ${target}.LibraryExportsAndDependencies
           COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:${target}> -DCHECK_DEPENDENCIES=${deps}
                   -P ${PROJECT_SOURCE_DIR}/cmake/CheckModelLibrary.cmake)
  if(NOT AMI_SANITIZE)
    add_test(NAME ${target}.SymbolVersionsWithinFloor
             COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:${target}> -DGLIBC_FLOOR=${AMI_GLIBC_FLOOR}
                     -DGCC_FLOOR=${AMI_GCC_FLOOR} -P ${PROJECT_SOURCE_DIR}/cmake/CheckSymbolVersions.cmake)
  endif()
endfunction()
