# Build-time half of kwm_embed_resources (see cmake/Kwm.cmake), run as
#   cmake -DMANIFEST=<manifest> -DOUTPUT=<file.cpp> -P embed_resources.cmake
# The manifest, written at configure time, sets KWM_EMBED_TABLE and the lists
# KWM_EMBED_TYPES, KWM_EMBED_IDS and KWM_EMBED_FILES. The output is a C++ source
# with one byte array per file and the table function that lists them.

if(NOT MANIFEST OR NOT OUTPUT)
  message(FATAL_ERROR "embed_resources.cmake needs -DMANIFEST=... and -DOUTPUT=...")
endif()
include(${MANIFEST})

# Sixteen bytes to a line keeps the generated file readable in a diff.
string(REPEAT "[0-9a-f]" 32 kwm_line_pattern)

set(kwm_arrays "")
set(kwm_entries "")
list(LENGTH KWM_EMBED_FILES kwm_count)
math(EXPR kwm_last "${kwm_count} - 1")
foreach(i RANGE ${kwm_last})
  list(GET KWM_EMBED_TYPES ${i} kwm_type)
  list(GET KWM_EMBED_IDS ${i} kwm_id)
  list(GET KWM_EMBED_FILES ${i} kwm_file)
  if(NOT EXISTS "${kwm_file}")
    message(FATAL_ERROR "embed_resources: ${kwm_file} does not exist")
  endif()
  file(READ "${kwm_file}" kwm_hex HEX)
  string(LENGTH "${kwm_hex}" kwm_hex_length)
  if(kwm_hex_length EQUAL 0)
    # A zero-length array is not C++; the entry's size says there is nothing.
    set(kwm_bytes "0x00,")
    set(kwm_size "0")
  else()
    string(REGEX REPLACE "(${kwm_line_pattern})" "\\1\n    " kwm_hex "${kwm_hex}")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," kwm_bytes "${kwm_hex}")
    string(STRIP "${kwm_bytes}" kwm_bytes)
    set(kwm_size "sizeof kData${i}")
  endif()
  string(APPEND kwm_arrays "// type ${kwm_type}, id ${kwm_id}: ${kwm_file}\n"
         "const uint8_t kData${i}[] = {\n    ${kwm_bytes}\n};\n\n")
  string(APPEND kwm_entries "    {${kwm_type}u, ${kwm_id}u, kData${i}, ${kwm_size}},\n")
endforeach()

# The table function may sit in a namespace: "a::b::table" opens a::b.
string(REGEX MATCH "^(.*)::([A-Za-z_][A-Za-z0-9_]*)$" kwm_qualified "${KWM_EMBED_TABLE}")
if(kwm_qualified)
  set(kwm_open "namespace ${CMAKE_MATCH_1} {\n\n")
  set(kwm_close "\n}  // namespace ${CMAKE_MATCH_1}\n")
  set(kwm_function "${CMAKE_MATCH_2}")
else()
  set(kwm_open "")
  set(kwm_close "")
  set(kwm_function "${KWM_EMBED_TABLE}")
endif()

set(kwm_source "// Generated at build time by kwm_embed_resources; edit the embedded files instead.
#include \"platform/resource.h\"

namespace {

${kwm_arrays}const plat::ResourceEntry kEntries[] = {
${kwm_entries}};

const plat::ResourceTable kTable{kEntries, ${kwm_count}};

}  // namespace

${kwm_open}const plat::ResourceTable& ${kwm_function}() { return kTable; }
${kwm_close}")

# Rewritten only when it changes, so that a rebuilt but identical input does
# not recompile the target.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" kwm_previous)
  if(kwm_previous STREQUAL kwm_source)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${kwm_source}")
