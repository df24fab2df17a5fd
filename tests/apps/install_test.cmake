# Installs the build into a fresh prefix and uses it from there, as a user
# of the package would: kwm-render, finding the module beside its own bin,
# renders the installed showcase; the man pages and the other tools are in
# their places.
#   cmake -DBUILD=<build tree> -DPREFIX=<empty directory> -P install_test.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${PREFIX}" RESULT_VARIABLE result
  OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${result})")
endif()
foreach(file bin/kwm-render bin/kwm-view bin/kwm-pack lib/libkwm22.so lib/libkwmplatform.so
    share/kwm22/examples/showcase.kwm share/kwm22/examples/tiles.png share/man/man1/kwm-render.1
    share/man/man1/kwm-view.1 share/man/man1/kwm-pack.1)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "the install has no ${file}")
  endif()
endforeach()
# Run from the prefix alone: the build tree's libraries must not be what is found.
execute_process(COMMAND env -u LD_LIBRARY_PATH "${PREFIX}/bin/kwm-render"
    "${PREFIX}/share/kwm22/examples/showcase.kwm" --size 160x120 --stats -o "${PREFIX}/showcase.png"
  RESULT_VARIABLE result OUTPUT_VARIABLE stats ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the installed kwm-render failed (${result}): ${errors}")
endif()
if(NOT stats MATCHES "world started" OR NOT errors STREQUAL "")
  message(FATAL_ERROR "the installed showcase did not render whole: ${stats} ${errors}")
endif()
file(SIZE "${PREFIX}/showcase.png" size)
if(size LESS 1000)
  message(FATAL_ERROR "the picture is ${size} bytes")
endif()
execute_process(COMMAND ldd "${PREFIX}/bin/kwm-render" OUTPUT_VARIABLE linked)
if(linked MATCHES "${BUILD}/lib/")
  message(FATAL_ERROR "the installed kwm-render links the build tree: ${linked}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
