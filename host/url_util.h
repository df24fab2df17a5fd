// URLs between the browser and the engine: conversion of the browser's text,
// the relative-URL test and resolution against a world's base.
#pragma once

#include <cstddef>
#include <string>

#include "core/wide_string.h"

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

// Empty is relative; a leading '/' or '\' is not. Otherwise the first ':' among
// the first 8 units (or, when there is none, the first '|') decides: relative
// unless a '/' or '\' follows it. Without either the URL is relative. So
// "http://h/x", "/x", "C:\x" are absolute, and "img/a.png" and "word:file"
// are relative.
bool isRelativeUrl(const WideString& url);

// A relative URL is appended to the base as it is (no separator added, the
// base ends in one); any other URL is returned unchanged.
WideString resolveUrl(const WideString& url, const WideString& base);

}  // namespace kwm::host
