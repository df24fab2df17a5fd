# Proves that the catalogue check notices drift: a copy of the catalogue with one fault of each
# kind must fail the check, and every fault must be named in its output.
#   cmake -DJAVA=<java> -DCHECK_JAR=<jar> -DKWM22_JAR=<jar> -DCATALOGUE=<file> -DOUT=<dir>
#         -P catalogue_drift.cmake
cmake_minimum_required(VERSION 3.25)
file(READ "${CATALOGUE}" text)

# Each fault: the line as it is, what it becomes, and a piece of the report that must appear.
set(faults
  "native setZoom (F)V world|native setZoom (I)V world|Camera: native setZoom(I)V"
  "native getZoom ()F world\n|\n|Camera: native getZoom()F in the jar but not in the catalogue"
  "native getFront ()F world|native getFront ()F locked|lock locked is not one of"
  "field m_peer I|field m_peer J|the jar's field is I"
  "method getPeer ()I|method getPeerHandle ()I|method getPeerHandle ()I"
  "class com/talvora/kwm22/Fog\n|class com/talvora/kwm22/Fogg\n|Fogg: in the catalogue"
  "native getBack ()F world|native getBack  ()F world|must be separated by single spaces")

foreach(fault IN LISTS faults)
  string(REPLACE "|" ";" parts "${fault}")
  list(GET parts 0 from)
  list(GET parts 1 to)
  string(REPLACE "\\n" "\n" from "${from}")
  string(REPLACE "\\n" "\n" to "${to}")
  string(FIND "${text}" "${from}" at)
  if(at LESS 0)
    message(FATAL_ERROR "catalogue_drift: the catalogue has no line '${from}' to break")
  endif()
  string(REPLACE "${from}" "${to}" text "${text}")
endforeach()
file(WRITE "${OUT}/drifted-catalogue.txt" "${text}")

execute_process(COMMAND "${JAVA}" -cp "${CHECK_JAR}" CatalogueCheck "${OUT}/drifted-catalogue.txt"
                        "${KWM22_JAR}" --classes 33 --natives 492
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 1)
  message(FATAL_ERROR "catalogue_drift: the check exited ${rc} on a drifted catalogue:\n${out}${err}")
endif()
set(missed 0)
foreach(fault IN LISTS faults)
  string(REPLACE "|" ";" parts "${fault}")
  list(GET parts 2 want)
  string(FIND "${out}" "${want}" at)
  if(at LESS 0)
    message(STATUS "not reported: ${want}")
    math(EXPR missed "${missed} + 1")
  endif()
endforeach()
if(missed GREATER 0)
  message(FATAL_ERROR "catalogue_drift: ${missed} fault(s) not reported; the check said:\n${out}")
endif()
message(STATUS "catalogue_drift: every fault reported")
