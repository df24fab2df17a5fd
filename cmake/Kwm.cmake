# Shared build settings and helpers for kwm22 targets.

set(KWM_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
    -Wunused -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough -Wformat=2)
if(KWM_WERROR)
  list(APPEND KWM_WARNINGS -Werror)
endif()

# kwm_gcc12_restrict_false_positive(SOURCES...)
# GCC 12 at -O3 warns -Wrestrict inside libstdc++ for `"literal" + std::string&&`:
# the operator inserts the literal at the front of the temporary, and once that
# is inlined the optimiser takes the string's own buffer for a memcpy overlapping
# itself with an impossible length. The copy is correct (GCC 13 no longer warns),
# so the warning is switched off for the sources that use the pattern, with GCC
# 12 only; everything else keeps it as an error.
function(kwm_gcc12_restrict_false_positive)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS -Wno-restrict)
  endif()
endfunction()

set(KWM_SANITIZE_FLAGS "")
if(KWM_SANITIZE STREQUAL "address")
  set(KWM_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
elseif(KWM_SANITIZE STREQUAL "thread")
  set(KWM_SANITIZE_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT KWM_SANITIZE STREQUAL "")
  message(FATAL_ERROR "KWM_SANITIZE must be address, thread or empty")
endif()
if(KWM_SANITIZE_FLAGS)
  add_compile_options(${KWM_SANITIZE_FLAGS})
  add_link_options(${KWM_SANITIZE_FLAGS})
endif()

# kwm_library(NAME [STATIC|SHARED|INTERFACE] SOURCES ... DEPS ... PRIVATE_DEPS ...)
# One library per top-level directory. Public headers live in <dir>/include.
function(kwm_library name)
  cmake_parse_arguments(K "STATIC;SHARED;INTERFACE" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(K_INTERFACE)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${name} INTERFACE ${K_DEPS})
    return()
  endif()
  # WebAssembly links one module with no shared libraries: there the shared
  # libraries are static ones that the module takes in whole.
  if(K_SHARED AND NOT EMSCRIPTEN)
    add_library(${name} SHARED ${K_SOURCES})
  else()
    add_library(${name} STATIC ${K_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                     PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${KWM_WARNINGS})
  target_link_libraries(${name} PUBLIC ${K_DEPS} PRIVATE ${K_PRIVATE_DEPS})
endfunction()

# kwm_test(NAME LABEL SOURCES ... LIBS ...)
# A GoogleTest executable whose cases CTest lists one by one, labelled with the
# top-level directory it tests. Tests that need a display carry the extra label
# "display" and are named *_display.
set_property(GLOBAL PROPERTY KWM_THREADED_TESTS "")
function(kwm_test name)
  cmake_parse_arguments(K "" "LABEL;TIMEOUT" "SOURCES;LIBS;EXTRA_LABELS" ${ARGN})
  add_executable(${name} ${K_SOURCES})
  target_compile_options(${name} PRIVATE ${KWM_WARNINGS})
  target_link_libraries(${name} PRIVATE ${K_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  if(EMSCRIPTEN)
    # Run by node, which also lets the test reach the host's files.
    target_link_options(${name} PRIVATE ${KWM_WASM_PROGRAM_LINK} -sNODERAWFS)
  endif()
  if(NOT K_TIMEOUT)
    set(K_TIMEOUT 120)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    TEST_PREFIX "${K_LABEL}."
    PROPERTIES LABELS "${K_LABEL}" TIMEOUT ${K_TIMEOUT})
  # More than one label cannot pass through the discovery's property list
  # (it flattens the list, so a second label became a property name and took
  # TIMEOUT as its value): the discovered tests get them from a script CTest
  # reads after the list of tests.
  if(K_EXTRA_LABELS)
    set(labels ${K_LABEL} ${K_EXTRA_LABELS})
    set(script "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
    file(WRITE "${script}"
      "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${labels}\")\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
  endif()
  if(K_LABEL MATCHES "^(platform|loop|scene|host|browser|video|bridge)$")
    set_property(GLOBAL APPEND PROPERTY KWM_THREADED_TESTS ${name})
  endif()
endfunction()

# kwm_bench(NAME SOURCES ... LIBS ...)
function(kwm_bench name)
  cmake_parse_arguments(K "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${K_SOURCES})
  target_compile_options(${name} PRIVATE ${KWM_WARNINGS})
  target_link_libraries(${name} PRIVATE ${K_LIBS} benchmark::benchmark)
endfunction()

# kwm_embed_resources(TARGET <target> TABLE <function> ENTRIES <type> <id> <file> ...
#                     [DEPENDS <targets>...])
# Compiles each file into <target> as a byte array under a numeric resource type
# and id, and defines `const plat::ResourceTable& <function>()` (the caller's own
# header declares it; a qualified name such as ns::table is defined in ns).
# Relative file names are taken from the current source directory; give files
# that the build makes as absolute paths. A file made by a custom command of
# this directory is followed by name; one made in another directory also needs
# that directory's target under DEPENDS. The target must come from the current
# directory, since only there do its sources see this directory's custom
# commands. The target links kwmplatform itself (findResource lives there).
set(KWM_EMBED_RESOURCES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_resources.cmake)
function(kwm_embed_resources)
  cmake_parse_arguments(K "" "TARGET;TABLE" "ENTRIES;DEPENDS" ${ARGN})
  if(K_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kwm_embed_resources: unexpected arguments ${K_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET "${K_TARGET}")
    message(FATAL_ERROR "kwm_embed_resources: TARGET '${K_TARGET}' is not a target")
  endif()
  get_target_property(target_dir ${K_TARGET} SOURCE_DIR)
  if(NOT target_dir STREQUAL CMAKE_CURRENT_SOURCE_DIR)
    message(FATAL_ERROR "kwm_embed_resources: call it in ${target_dir}, where ${K_TARGET} is made")
  endif()
  if(NOT K_TABLE MATCHES "^[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)*$")
    message(FATAL_ERROR "kwm_embed_resources: TABLE '${K_TABLE}' is not a C++ function name")
  endif()
  list(LENGTH K_ENTRIES entry_words)
  math(EXPR left_over "${entry_words} % 3")
  if(entry_words EQUAL 0 OR NOT left_over EQUAL 0)
    message(FATAL_ERROR "kwm_embed_resources: ENTRIES needs <type> <id> <file> triples")
  endif()

  set(types "")
  set(ids "")
  set(files "")
  set(keys "")
  math(EXPR last "${entry_words} - 1")
  foreach(i RANGE 0 ${last} 3)
    math(EXPR id_at "${i} + 1")
    math(EXPR file_at "${i} + 2")
    list(GET K_ENTRIES ${i} type)
    list(GET K_ENTRIES ${id_at} id)
    list(GET K_ENTRIES ${file_at} file)
    foreach(number IN ITEMS ${type} ${id})
      # A 32-bit unsigned value: decimal, at most ten digits, at most 2^32 - 1.
      string(LENGTH "${number}" digits)
      if(NOT number MATCHES "^[0-9]+$" OR digits GREATER 10 OR number GREATER 4294967295)
        message(FATAL_ERROR "kwm_embed_resources: '${number}' is not a resource type or id")
      endif()
    endforeach()
    math(EXPR type "${type}")
    math(EXPR id "${id}")
    if("${type}/${id}" IN_LIST keys)
      message(FATAL_ERROR "kwm_embed_resources: type ${type} id ${id} is listed twice")
    endif()
    get_filename_component(file "${file}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND keys "${type}/${id}")
    list(APPEND types ${type})
    list(APPEND ids ${id})
    list(APPEND files "${file}")
  endforeach()

  string(REPLACE "::" "_" stem "${K_TARGET}_${K_TABLE}")
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/kwm_resources)
  set(manifest ${out_dir}/${stem}.cmake)
  set(source ${out_dir}/${stem}.cpp)
  set(manifest_text "set(KWM_EMBED_TABLE \"${K_TABLE}\")\nset(KWM_EMBED_TYPES ${types})\nset(KWM_EMBED_IDS ${ids})\nset(KWM_EMBED_FILES \"\")\n")
  foreach(file IN LISTS files)
    string(APPEND manifest_text "list(APPEND KWM_EMBED_FILES [==[${file}]==])\n")
  endforeach()
  # Written only when it changes, so that configuring again rebuilds nothing.
  file(CONFIGURE OUTPUT ${manifest} CONTENT "${manifest_text}" @ONLY)

  add_custom_command(OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${manifest} -DOUTPUT=${source} -P ${KWM_EMBED_RESOURCES_SCRIPT}
    DEPENDS ${files} ${manifest} ${KWM_EMBED_RESOURCES_SCRIPT} ${K_DEPENDS}
    COMMENT "Embedding resources of ${K_TARGET} (${K_TABLE})"
    VERBATIM)
  target_sources(${K_TARGET} PRIVATE ${source})
endfunction()
