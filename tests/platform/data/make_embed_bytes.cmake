# Writes the byte values 1 to 255 in order to OUTPUT, and an empty file to EMPTY:
# build-time inputs for the resource embedding test.
set(bytes "")
foreach(value RANGE 1 255)
  string(ASCII ${value} byte)
  string(APPEND bytes "${byte}")
endforeach()
file(WRITE "${OUTPUT}" "${bytes}")
file(WRITE "${EMPTY}" "")
