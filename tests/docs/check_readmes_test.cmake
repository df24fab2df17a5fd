# The README check on small trees made here, one per case: a sound tree passes,
# and each kind of fault fails with a message that names it.
#   cmake -DCHECK=<check_readmes.cmake> -DWORK=<scratch dir> -P check_readmes_test.cmake
cmake_minimum_required(VERSION 3.25)

set(failures 0)

# A tree of two libraries, `core/` (headers in include/core/) and `lib/` with a
# nested library `lib/sub/`, each with a README that names its headers.
function(make_tree root)
  file(REMOVE_RECURSE "${root}")
  file(WRITE "${root}/docs/layout.md" "# Layout\n\n| dir | holds |\n|---|---|\n| `core/` | types |\n| `lib/` | code |\n| `tests/<dir>/` | tests |\n")
  file(WRITE "${root}/core/CMakeLists.txt" "")
  file(WRITE "${root}/core/include/core/types.h" "")
  file(WRITE "${root}/core/README.md" "# core\n\n- `core/types.h`: the types.\n")
  file(WRITE "${root}/lib/CMakeLists.txt" "")
  file(WRITE "${root}/lib/include/lib/api.h" "")
  file(WRITE "${root}/lib/src/internal/detail.h" "")
  file(WRITE "${root}/lib/README.md" "# lib\n\n`lib/api.h`, `src/internal/detail.h`, `api.h`; uses `core/types.h`.\n")
  file(WRITE "${root}/lib/sub/include/sub/part.h" "")
  file(WRITE "${root}/lib/sub/README.md" "# lib/sub\n\n`sub/part.h`\n")
  file(WRITE "${root}/tests/README.md" "# tests\n")
  # Build trees are not looked at, whatever they hold.
  file(WRITE "${root}/build/default/include/gen/made.h" "")
endfunction()

# case(NAME EXPECT <pass|fail> [MESSAGE text] SETUP <cmake code>)
function(check_case name)
  cmake_parse_arguments(C "" "EXPECT;MESSAGE;SETUP" "" ${ARGN})
  set(root "${WORK}/${name}")
  make_tree("${root}")
  cmake_language(EVAL CODE "${C_SETUP}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} -P ${CHECK}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(all "${out}${err}")
  set(ok TRUE)
  if(C_EXPECT STREQUAL "pass" AND NOT rc EQUAL 0)
    set(ok FALSE)
  elseif(C_EXPECT STREQUAL "fail" AND rc EQUAL 0)
    set(ok FALSE)
  endif()
  if(C_MESSAGE)
    string(FIND "${all}" "${C_MESSAGE}" at)
    if(at EQUAL -1)
      set(ok FALSE)
    endif()
  endif()
  if(ok)
    message(STATUS "ok   ${name}")
  else()
    message(STATUS "FAIL ${name} (expected ${C_EXPECT} with \"${C_MESSAGE}\"):\n${all}")
    math(EXPR f "${failures} + 1")
    set(failures ${f} PARENT_SCOPE)
  endif()
endfunction()

check_case(sound EXPECT pass SETUP "")
check_case(missing_readme EXPECT fail MESSAGE "core/ has no README.md"
  SETUP "file(REMOVE \"\${root}/core/README.md\")")
check_case(nested_library_without_readme EXPECT fail MESSAGE "lib/sub/ has no README.md"
  SETUP "file(REMOVE \"\${root}/lib/sub/README.md\")")
check_case(tests_without_readme EXPECT fail MESSAGE "tests/ has no README.md"
  SETUP "file(REMOVE \"\${root}/tests/README.md\")")
check_case(header_gone EXPECT fail MESSAGE "lib/README.md names lib/api.h, which does not exist"
  SETUP "file(REMOVE \"\${root}/lib/include/lib/api.h\")")
check_case(bare_name_of_another_directory EXPECT fail MESSAGE "core/README.md names api.h"
  SETUP "file(APPEND \"\${root}/core/README.md\" \"see `api.h`\\n\")")
check_case(misspelt_header EXPECT fail MESSAGE "names core/type.h"
  SETUP "file(APPEND \"\${root}/core/README.md\" \"`core/type.h`\\n\")")
check_case(listed_directory_missing EXPECT fail MESSAGE "lists gone/, which does not exist"
  SETUP "file(APPEND \"\${root}/docs/layout.md\" \"| `gone/` | nothing |\\n\")")
check_case(unlisted_directory EXPECT fail MESSAGE "extra/ builds something but docs/layout.md does not list it"
  SETUP "file(WRITE \"\${root}/extra/CMakeLists.txt\" \"\")\nfile(WRITE \"\${root}/extra/README.md\" \"\")")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) failed")
endif()
