# Writes a man page from a program's --help text:
#   cmake -DPROGRAM=<path> -DNAME=<name> -DVERSION=<x.y.z> -DOUT=<file.1> -P make_man.cmake
# The help's first line is the summary; the rest (usage, positionals, options)
# is kept as it prints, in a no-fill block, so the page says exactly what
# --help says.
if(NOT DEFINED PROGRAM OR NOT DEFINED NAME OR NOT DEFINED OUT)
  message(FATAL_ERROR "make_man: give -DPROGRAM, -DNAME and -DOUT")
endif()
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "make_man: ${PROGRAM} --help failed (${result})")
endif()
# The usage line names the program by the path it was run by.
string(REPLACE "${PROGRAM}" "${NAME}" help "${help}")
string(REGEX MATCH "^[^\n]*" summary "${help}")
string(LENGTH "${summary}" summaryLength)
string(SUBSTRING "${help}" ${summaryLength} -1 body)
string(STRIP "${body}" body)
# roff: a backslash is written as \e, and a line starting with . or ' is
# protected by \&.
foreach(var summary body)
  string(REPLACE "\\" "\\e" ${var} "${${var}}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" ${var} "${${var}}")
endforeach()
string(REGEX REPLACE "^${NAME}: " "" short "${summary}")
string(TOUPPER "${NAME}" upper)
file(WRITE "${OUT}" ".TH ${upper} 1 \"\" \"${NAME} ${VERSION}\" \"User Commands\"\n"
  ".SH NAME\n${NAME} \\- ${short}\n"
  ".SH DESCRIPTION\n${summary}\n"
  ".SH OPTIONS\n.nf\n${body}\n.fi\n"
  ".SH SEE ALSO\nkwm-render(1), kwm-view(1), kwm-pack(1)\n")
