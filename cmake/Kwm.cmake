# Shared build settings and helpers for kwm22 targets.

set(KWM_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
    -Wunused -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough -Wformat=2)
if(KWM_WERROR)
  list(APPEND KWM_WARNINGS -Werror)
endif()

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
  if(K_SHARED)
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
  if(NOT K_TIMEOUT)
    set(K_TIMEOUT 120)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    TEST_PREFIX "${K_LABEL}."
    PROPERTIES LABELS "${K_LABEL};${K_EXTRA_LABELS}" TIMEOUT ${K_TIMEOUT})
  if(K_LABEL MATCHES "^(platform|loop|host|browser)$")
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
