// The relative-URL rule: which URLs of a world's content are relative, and how
// they are resolved against the world's base path.
//
// One rule for the whole module: the clipart resolves its sub-world's URL
// with it, and the host's download manager resolves every request with it, so
// that a URL names the same file whichever side looks at it.
#pragma once

#include "core/wide_string.h"

namespace kwm::scene {

// Empty is relative; a leading '/' or '\' is not. Otherwise the first ':' among
// the first 8 units (or, when there is none, the first '|') decides: relative
// unless a '/' or '\' follows it. Without either the URL is relative. So
// "http://h/x", "/x", "C:\x" are absolute, and "img/a.png" and "word:file"
// are relative.
bool isRelativeUrl(const WideString& url);

// A relative URL is appended to the base as it is (no separator added: a base
// path ends in one); any other URL is returned unchanged.
WideString resolveUrl(const WideString& url, const WideString& base);

}  // namespace kwm::scene
