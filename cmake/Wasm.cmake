# The WebAssembly build, made with Debian's emscripten through the `wasm` preset.
# zlib and libpng come from scripts/wasm-deps.sh (built once into the build tree
# from Debian's source packages); GoogleTest from the sources Debian ships with
# libgtest-dev. Every object carries -pthread: the module runs on shared memory
# with real threads (the update thread, the timer thread), and a program's main
# runs on a thread of its own (PROXY_TO_PTHREAD), so that it may block while the
# browser's or node's own thread keeps starting workers and delivering events.

set(KWM_WASM_DEPS ${CMAKE_BINARY_DIR}/deps CACHE PATH "zlib and libpng built for WebAssembly")
execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/wasm-deps.sh ${KWM_WASM_DEPS}
                RESULT_VARIABLE deps_result)
if(NOT deps_result EQUAL 0)
  message(FATAL_ERROR "scripts/wasm-deps.sh could not build zlib and libpng for WebAssembly")
endif()

# wasm-ld takes archives whole as GNU ld does; CMake's emscripten platform
# just does not say so.
set(CMAKE_CXX_LINK_LIBRARY_USING_WHOLE_ARCHIVE "LINKER:--whole-archive" "<LINK_ITEM>" "LINKER:--no-whole-archive")
set(CMAKE_CXX_LINK_LIBRARY_USING_WHOLE_ARCHIVE_SUPPORTED TRUE)

add_compile_options(-pthread)
add_link_options(-pthread)

add_library(ZLIB::ZLIB STATIC IMPORTED)
set_target_properties(ZLIB::ZLIB PROPERTIES IMPORTED_LOCATION ${KWM_WASM_DEPS}/lib/libz.a
                      INTERFACE_INCLUDE_DIRECTORIES ${KWM_WASM_DEPS}/include)
add_library(PNG::PNG STATIC IMPORTED)
set_target_properties(PNG::PNG PROPERTIES IMPORTED_LOCATION ${KWM_WASM_DEPS}/lib/libpng16.a
                      INTERFACE_INCLUDE_DIRECTORIES ${KWM_WASM_DEPS}/include
                      INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)

# Link settings of every program: main on its own thread, a pool of workers
# made before main starts (a thread started while its creator blocks would
# otherwise wait for the browser's thread to make a worker), memory that grows.
# Nothing lives in the first 64 KiB: as on the system the module was written
# for, a pointer below 0x10000 is a small integer in disguise (a class atom, a
# resource id), never an address, and the platform layer tells them apart so.
set(KWM_WASM_PROGRAM_LINK -sPROXY_TO_PTHREAD -sEXIT_RUNTIME -sPTHREAD_POOL_SIZE=8
    -sALLOW_MEMORY_GROWTH -sINITIAL_MEMORY=64MB -sGLOBAL_BASE=65536
    # Growth with threads makes the JavaScript side check its views of the
    # heap on each access; the host touches the heap once a frame.
    -Wno-pthreads-mem-growth)

add_library(Freetype::Freetype STATIC IMPORTED)
set_target_properties(Freetype::Freetype PROPERTIES IMPORTED_LOCATION ${KWM_WASM_DEPS}/lib/libfreetype.a
                      INTERFACE_INCLUDE_DIRECTORIES ${KWM_WASM_DEPS}/include/freetype2
                      INTERFACE_LINK_LIBRARIES PNG::PNG)

# The tools the build runs (the progress world's packer, the cursor compiler,
# the scripting glue's generator) are native programs: those of the native
# build beside this one (`cmake --build --preset default --target kwm-pack
# kwm-make-cursors kwm-make-glue`).
set(KWM_NATIVE_TOOLS ${CMAKE_SOURCE_DIR}/build/default/bin CACHE PATH "Native kwm-pack, kwm-make-cursors, kwm-make-glue")
foreach(tool kwm-pack kwm-make-cursors kwm-make-glue)
  if(NOT EXISTS ${KWM_NATIVE_TOOLS}/${tool})
    message(FATAL_ERROR "${KWM_NATIVE_TOOLS}/${tool} is missing: build the native tools first "
                        "(cmake --preset default && cmake --build --preset default --target kwm-pack "
                        "kwm-make-cursors kwm-make-glue)")
  endif()
  add_executable(${tool} IMPORTED GLOBAL)
  set_target_properties(${tool} PROPERTIES IMPORTED_LOCATION ${KWM_NATIVE_TOOLS}/${tool})
endforeach()

add_subdirectory(core)
add_subdirectory(loader/codec)
add_subdirectory(platform)
# The module, as the native build lays it out, with the page's browser half.
add_subdirectory(loop)
add_subdirectory(scene)
add_subdirectory(geometry)
add_subdirectory(images)
add_subdirectory(renderer)
add_subdirectory(loader)
add_subdirectory(resources)
add_subdirectory(host)
add_subdirectory(bridge)
add_subdirectory(web)

if(KWM_BUILD_TESTS)
  enable_testing()
  # GoogleTest from source, built like everything else here (it names its
  # targets GTest::gtest and the rest itself).
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  include(GoogleTest)
  add_subdirectory(tests/platform)
endif()

# The module in headless Chromium (tests/web/web_test.py): it also needs the
# native build's kwm-render and examples beside this tree.
if(KWM_BUILD_TESTS)
  find_package(Python3 COMPONENTS Interpreter)
  get_filename_component(kwm_build_root ${CMAKE_BINARY_DIR} DIRECTORY)
  if(Python3_FOUND)
    add_test(NAME web.chromium
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/web/web_test.py
                     --source ${CMAKE_SOURCE_DIR} --build ${kwm_build_root})
    set_tests_properties(web.chromium PROPERTIES LABELS web TIMEOUT 600)
  endif()
endif()

