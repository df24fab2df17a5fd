// URLs between the browser and the engine: conversion of the browser's text,
// the relative-URL test and resolution against a world's base.
#pragma once

#include <cstddef>
#include <string>

#include "core/wide_string.h"
#include "scene/relative_url.h"

namespace kwm::host {

// The longest URL taken from the browser, in 16-bit units; longer text is cut
// there. It is the largest buffer length a 16-bit signed count can describe.
inline constexpr std::size_t kMaxUrlUnits = 32767;

// Browser text is multi-byte in the system code page, which is UTF-8 here.
// Null reads as empty.
WideString urlFromBrowser(const char* text);
std::string urlToBrowser(const WideString& url);

// The world stream's URL as the instance keeps it: converted, with its first
// '|' (a local file written "C|/...") turned into ':'.
WideString worldUrlFromBrowser(const char* text);

// The module's one relative-URL rule (scene/relative_url.h), so that the
// download manager and the clipart resolve a URL alike.
using scene::isRelativeUrl;
using scene::resolveUrl;

}  // namespace kwm::host
