/*
 * Carries the browser's calls into the module's function table and leaves a record of each. A
 * PluginCalls method opens a trace line with the arguments, calls the module, completes that line
 * with the result and then tells the observers. Opening the line first lets whatever is traced
 * during the call appear nested below it. An entry the module left null is not called: the line
 * ends in "missing entry", observers get the missing flag, and the caller receives a fixed
 * fallback value. The text helpers at the top and the name functions serve the trace lines.
 */
#include "internal/plugin_calls.h"

#include <cstdio>

#include "browser/browser.h"
#include "browser/page.h"
#include "browser/trace.h"
#include "platform/window.h"

namespace kwm::browser {
namespace {

std::string result(int value) { return " = " + std::to_string(value); }

constexpr const char* kMissing = " = missing entry";

// The answer lives on this stack frame and is handed over by reference, so an observer that wants
// it later has to copy it. A stream id or message of 0 stands for a call that has none to report.
void tell(Embed& embed, ModuleCall call, int64_t value, bool missing, int streamId = 0,
          unsigned message = 0) {
  ModuleCallResult answer;
  answer.call = call;
  answer.result = value;
  answer.missing = missing;
  answer.streamId = streamId;
  answer.message = message;
  embed.page().browser().notifyObservers([&](BrowserObserver& o) { o.moduleCalled(embed, answer); });
}

// A 200 by 100 window at the origin reads "window 200x100 at 0,0". Any type other than
// NPWindowTypeDrawable is written as "window".
std::string windowText(const NPWindow* window) {
  if (!window) return "no window";
  std::string kind = window->type == NPWindowTypeDrawable ? "drawable " : "window ";
  return kind + std::to_string(window->width) + "x" + std::to_string(window->height) + " at " +
         std::to_string(window->x) + "," + std::to_string(window->y);
}

std::string streamText(int id) { return "stream " + std::to_string(id); }

std::string streamTypeName(uint16_t type) {
  switch (type) {
    case NP_NORMAL:
      return "NP_NORMAL";
    case NP_SEEK:
      return "NP_SEEK";
    case NP_ASFILE:
      return "NP_ASFILE";
    case NP_ASFILEONLY:
      return "NP_ASFILEONLY";
    // The type is written by the module, so a value outside the four known ones is shown as its
    // number.
    default:
      return "stream type " + std::to_string(type);
  }
}

}  // namespace

// Keeps a traced string on one line and its end unmistakable: the text a"b followed by a newline
// becomes "a\"b\x0A". A null pointer gives null without quotes, which tells it apart from an empty
// string.
std::string quoted(const char* text) {
  if (!text) return "null";
  std::string out = "\"";
  for (const char* c = text; *c; ++c) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for control characters;
    // as unsigned they are copied through unchanged.
    unsigned char u = static_cast<unsigned char>(*c);
    if (u == '"' || u == '\\') {
      out += '\\';
      out += *c;
    } else if (u < 0x20 || u == 0x7F) {
      // The escape takes four characters and the terminator, so eight bytes are enough.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", u);
      out += escape;
    } else {
      out += *c;
    }
  }
  return out + "\"";
}

const char* outcomeName(StreamOutcome outcome) {
  switch (outcome) {
    case StreamOutcome::Done:
      return "done";
    case StreamOutcome::NetworkError:
      return "network error";
    case StreamOutcome::UserBreak:
      return "broken off";
    case StreamOutcome::Refused:
      return "refused";
    case StreamOutcome::ModuleRefused:
      return "refused by the module";
    case StreamOutcome::ModuleEnded:
      return "ended by the module";
  }
  // Reached only by a value outside the enumeration. The switch has no default, which lets a
  // compiler warn when a new outcome is not named.
  return "unknown outcome";
}

const char* reasonName(NPReason reason) {
  switch (reason) {
    case NPRES_DONE:
      return "NPRES_DONE";
    case NPRES_NETWORK_ERR:
      return "NPRES_NETWORK_ERR";
    case NPRES_USER_BREAK:
      return "NPRES_USER_BREAK";
    default:
      return "unknown reason";
  }
}

// Returns null for a message it doesn't know, unlike the other name functions here; handleEvent
// then prints the number instead.
const char* messageName(unsigned message) {
  switch (message) {
    case plat::WM_PAINT:
      return "WM_PAINT";
    case plat::WM_MOUSEMOVE:
      return "WM_MOUSEMOVE";
    case plat::WM_LBUTTONDOWN:
      return "WM_LBUTTONDOWN";
    case plat::WM_LBUTTONUP:
      return "WM_LBUTTONUP";
    case plat::WM_LBUTTONDBLCLK:
      return "WM_LBUTTONDBLCLK";
    case plat::WM_RBUTTONDOWN:
      return "WM_RBUTTONDOWN";
    case plat::WM_RBUTTONUP:
      return "WM_RBUTTONUP";
    case plat::WM_RBUTTONDBLCLK:
      return "WM_RBUTTONDBLCLK";
    case plat::WM_MBUTTONDOWN:
      return "WM_MBUTTONDOWN";
    case plat::WM_MBUTTONUP:
      return "WM_MBUTTONUP";
    case plat::WM_MBUTTONDBLCLK:
      return "WM_MBUTTONDBLCLK";
    case plat::WM_MOUSEWHEEL:
      return "WM_MOUSEWHEEL";
    case plat::WM_SETCURSOR:
      return "WM_SETCURSOR";
    case plat::WM_SIZE:
      return "WM_SIZE";
    case plat::WM_KEYDOWN:
      return "WM_KEYDOWN";
    case plat::WM_KEYUP:
      return "WM_KEYUP";
    case plat::WM_CHAR:
      return "WM_CHAR";
    default:
      return nullptr;
  }
}

std::string embedTag(const Embed& embed) { return "#" + std::to_string(embed.id()); }

// The names in argn must not be null, since each is made into a std::string, while a null value in
// argv is shown as null. The arguments src and a.txt, then loop with no value, read [src="a.txt",
// loop=null].
NPError PluginCalls::newInstance(Embed& embed, char* mimeType, int16_t argc, char** argn, char** argv,
                                 NPSavedData* saved) {
  std::string params;
  for (int16_t i = 0; i < argc; ++i) params += (i ? ", " : "") + std::string(argn[i]) + "=" + quoted(argv[i]);
  std::string savedText = saved ? "saved " + std::to_string(saved->len) + " bytes" : "no saved data";
  // The returned index is kept because nested calls may add lines before this one gets its result.
  size_t line = trace_.begin("NPP_New(" + embedTag(embed) + ", " + quoted(mimeType) + ", NP_EMBED, [" +
                             params + "], " + savedText + ")");
  if (!funcs_.newp) {
    trace_.end(line, kMissing);
    tell(embed, ModuleCall::New, NPERR_INVALID_PLUGIN_ERROR, true);
    return NPERR_INVALID_PLUGIN_ERROR;
  }
  NPError error = funcs_.newp(mimeType, embed.npp(), NP_EMBED, argc, argn, argv, saved);
  trace_.end(line, result(error));
  // Observers are told after the line is complete, so a note they write comes after the result and
  // outside this call's nesting.
  tell(embed, ModuleCall::New, error, false);
  return error;
}

// The save argument must point to a pointer, which is read after the call whatever error the
// module returns; the caller should set it to null beforehand, as a module with nothing to save
// may leave it untouched.
NPError PluginCalls::destroy(Embed& embed, NPSavedData** save) {
  size_t line = trace_.begin("NPP_Destroy(" + embedTag(embed) + ")");
  if (!funcs_.destroy) {
    trace_.end(line, kMissing);
    tell(embed, ModuleCall::Destroy, NPERR_INVALID_PLUGIN_ERROR, true);
    return NPERR_INVALID_PLUGIN_ERROR;
  }
  NPError error = funcs_.destroy(embed.npp(), save);
  // Only the record's address is shown here: whether it may be read is for
  // the stand-in's allocator to say (Browser::keepSavedData).
  trace_.end(line, result(error) + (*save ? ", saved data returned" : ""));
  tell(embed, ModuleCall::Destroy, error, false);
  return error;
}

// A null window is allowed here: it is traced as "no window" and passed on as it is.
NPError PluginCalls::setWindow(Embed& embed, NPWindow* window) {
  size_t line = trace_.begin("NPP_SetWindow(" + embedTag(embed) + ", " + windowText(window) + ")");
  if (!funcs_.setwindow) {
    trace_.end(line, kMissing);
    tell(embed, ModuleCall::SetWindow, NPERR_INVALID_PLUGIN_ERROR, true);
    return NPERR_INVALID_PLUGIN_ERROR;
  }
  NPError error = funcs_.setwindow(embed.npp(), window);
  trace_.end(line, result(error));
  tell(embed, ModuleCall::SetWindow, error, false);
  return error;
}

// The stream must not be null, because its url, end and notifyData are read for the trace before
// the module sees it. The notifyData pointer itself is not printed, only whether there is one.
NPError PluginCalls::newStream(Embed& embed, int streamId, char* mimeType, NPStream* stream,
                               uint16_t* stype) {
  size_t line = trace_.begin("NPP_NewStream(" + embedTag(embed) + ", " + quoted(mimeType) + ", " +
                             streamText(streamId) + " " + quoted(stream->url) + " length " +
                             std::to_string(stream->end) + (stream->notifyData ? ", notify" : "") + ")");
  if (!funcs_.newstream) {
    trace_.end(line, kMissing);
    tell(embed, ModuleCall::NewStream, NPERR_INVALID_PLUGIN_ERROR, true);
    return NPERR_INVALID_PLUGIN_ERROR;
  }
  // The false tells the module that the stream is not seekable.
  NPError error = funcs_.newstream(embed.npp(), mimeType, stream, false, stype);
  // The stream type is shown only on success; after an error the module need not have set it, and
  // the value would mean nothing.
  trace_.end(line, result(error) + (error == NPERR_NO_ERROR ? ", " + streamTypeName(*stype) : ""));
  tell(embed, ModuleCall::NewStream, error, false, streamId);
  return error;
}

// The reason is passed to the module as given; the trace shows it by name, or as "unknown reason"
// when it is none of the three known ones.
NPError PluginCalls::destroyStream(Embed& embed, int streamId, NPStream* stream, NPReason reason) {
  size_t line = trace_.begin("NPP_DestroyStream(" + embedTag(embed) + ", " + streamText(streamId) + ", " +
                             reasonName(reason) + ")");
  if (!funcs_.destroystream) {
    trace_.end(line, kMissing);
    tell(embed, ModuleCall::DestroyStream, NPERR_INVALID_PLUGIN_ERROR, true);
    return NPERR_INVALID_PLUGIN_ERROR;
  }
  NPError error = funcs_.destroystream(embed.npp(), stream, reason);
  trace_.end(line, result(error));
  tell(embed, ModuleCall::DestroyStream, error, false, streamId);
  return error;
}

void PluginCalls::streamAsFile(Embed& embed, int streamId, NPStream* stream, const char* path) {
  size_t line = trace_.begin("NPP_StreamAsFile(" + embedTag(embed) + ", " + streamText(streamId) + ", " +
                             quoted(path) + ")");
  if (!funcs_.asfile) {
    trace_.end(line, kMissing);
    tell(embed, ModuleCall::StreamAsFile, 0, true);
    return;
  }
  funcs_.asfile(embed.npp(), stream, path);
  // The entry returns nothing, so an empty result closes the line; the call to end is still needed
  // to undo the nesting begun above.
  trace_.end(line, "");
  tell(embed, ModuleCall::StreamAsFile, 0, false, streamId);
}

int32_t PluginCalls::writeReady(Embed& embed, int streamId, NPStream* stream) {
  size_t line = trace_.begin("NPP_WriteReady(" + embedTag(embed) + ", " + streamText(streamId) + ")");
  if (!funcs_.writeready) {
    // Without the entry the module cannot hold data back.
    trace_.end(line, kMissing);
    // This is 2147483647, the largest int32_t, so the caller sees no limit on how much it may
    // offer.
    tell(embed, ModuleCall::WriteReady, 0x7FFFFFFF, true);
    return 0x7FFFFFFF;
  }
  int32_t ready = funcs_.writeready(embed.npp(), stream);
  trace_.end(line, result(ready));
  tell(embed, ModuleCall::WriteReady, ready, false, streamId);
  return ready;
}

// Returns the module's count unchanged: it may be less than len when only part was taken, or
// negative for a failure, and the caller has to deal with both.
int32_t PluginCalls::write(Embed& embed, int streamId, NPStream* stream, int32_t offset, int32_t len,
                           void* buffer) {
  size_t line = trace_.begin("NPP_Write(" + embedTag(embed) + ", " + streamText(streamId) + ", offset " +
                             std::to_string(offset) + ", " + std::to_string(len) + ")");
  if (!funcs_.write) {
    trace_.end(line, kMissing);
    // A missing entry gives the same kind of answer as a failed write, a negative count, rather
    // than 0, which would read as nothing taken yet.
    tell(embed, ModuleCall::Write, -1, true);
    return -1;
  }
  int32_t taken = funcs_.write(embed.npp(), stream, offset, len, buffer);
  trace_.end(line, result(taken));
  tell(embed, ModuleCall::Write, taken, false, streamId);
  return taken;
}

// The rectangle only changes the trace text, taking the place of wParam and lParam; the module
// gets the same event either way. A paint of the area from 0,0 to 200,100 reads "WM_PAINT
// 0,0-200,100".
int16_t PluginCalls::handleEvent(Embed& embed, NPEvent* event, const plat::RECT* paintRect) {
  const char* name = messageName(event->event);
  std::string what = name ? name : "message " + std::to_string(event->event);
  if (paintRect) {
    const plat::RECT* rect = paintRect;
    what += " " + std::to_string(rect->left) + "," + std::to_string(rect->top) + "-" +
            std::to_string(rect->right) + "," + std::to_string(rect->bottom);
  } else {
    what += ", " + std::to_string(event->wParam) + ", " + std::to_string(event->lParam);
  }
  size_t line = trace_.begin("NPP_HandleEvent(" + embedTag(embed) + ", " + what + ")");
  if (!funcs_.event) {
    trace_.end(line, kMissing);
    tell(embed, ModuleCall::HandleEvent, 0, true);
    // Zero means the event was not handled, so a module without the entry looks like one that
    // ignores all events.
    return 0;
  }
  int16_t handled = funcs_.event(embed.npp(), event);
  trace_.end(line, result(handled));
  tell(embed, ModuleCall::HandleEvent, handled, false, 0, event->event);
  return handled;
}

// The notifyData pointer goes back to the module untouched and is left out of the trace.
void PluginCalls::urlNotify(Embed& embed, const char* url, NPReason reason, void* notifyData) {
  size_t line =
      trace_.begin("NPP_URLNotify(" + embedTag(embed) + ", " + quoted(url) + ", " + reasonName(reason) + ")");
  if (!funcs_.urlnotify) {
    trace_.end(line, kMissing);
    tell(embed, ModuleCall::UrlNotify, 0, true);
    return;
  }
  funcs_.urlnotify(embed.npp(), url, reason, notifyData);
  trace_.end(line, "");
  tell(embed, ModuleCall::UrlNotify, 0, false);
}

}  // namespace kwm::browser
