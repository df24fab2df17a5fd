// Runs inside the module's own JavaScript (linked with --post-js), where the
// heap views follow the memory as it grows: the page's host copies bytes in
// and frames out of shared memory through these two only.
Module['kwmCopyIn'] = function (bytes) {
  var at = _malloc(bytes.length > 0 ? bytes.length : 1);
  if (at) HEAPU8.set(bytes, at);
  return at;
};
Module['kwmCopyOut'] = function (at, length) {
  // slice copies: the result is the page's own memory, not a view of the heap.
  return HEAPU8.slice(at, at + length);
};
Module['kwmCopyString'] = function (text) {
  var length = lengthBytesUTF8(text) + 1;
  var at = _malloc(length);
  if (at) stringToUTF8(text, at, length);
  return at;
};
