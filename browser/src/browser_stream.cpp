/*
 * Drives one stream from its source into the module as a state machine that service() advances
 * step by step. While opening, it polls for the source's first event and offers the stream to the
 * module; once open, it alternates between polling for a chunk and writing that chunk out. The
 * module can call back during a plug-in call, so state_ and sourceEnded_ are looked at again after
 * such calls. Both ways of finishing, end() for an opened stream and notify() for one that never
 * opened, set Finished, file the record with the embed and then tell the observers.
 */
#include "internal/browser_stream.h"

#include <algorithm>
#include <limits>

#include "browser/browser.h"
#include "browser/page.h"
#include "internal/plugin_calls.h"

namespace kwm::browser {

BrowserStream::BrowserStream(Embed& embed, int id, std::string url, std::string asked, bool requested,
                             void* notifyData, std::shared_ptr<StreamSource> source, std::string refusal)
    : embed_(embed),
      id_(id),
      url_(std::move(url)),
      requested_(requested),
      notifyData_(notifyData),
      source_(std::move(source)),
      refusal_(std::move(refusal)) {
  // These read the members, not the parameters, because url has already been moved from.
  record_.id = id_;
  record_.url = url_;
  record_.requested = requested_;
  info_.id = id_;
  info_.url = url_;
  // info_.requested holds the URL text as asked for, while record_.requested is the flag; in info_
  // that flag is fromModule.
  info_.requested = std::move(asked);
  info_.fromModule = requested_;
}

BrowserStream::~BrowserStream() {
  if (source_) source_->cancel();
}

bool BrowserStream::service(PluginCalls& calls, bool* blocked) {
  switch (state_) {
    case State::Opening: {
      SourceEvent event = source_->poll();
      switch (event.kind) {
        case SourceEvent::Kind::None:
          return false;
        case SourceEvent::Kind::Open:
          return open(calls, event);
        case SourceEvent::Kind::Data:
          // A source that skips its Open breaks its contract; the stream fails.
          source_->cancel();
          record_.why = "the source sent data before it opened";
          notify(calls, NPRES_NETWORK_ERR);
          return true;
        case SourceEvent::Kind::End:
          // A failure without a reason gets a default text, while a clean end keeps its empty one.
          record_.why =
              event.why.empty() && event.reason != NPRES_DONE ? "it could not be opened" : event.why;
          notify(calls, event.reason);
          return true;
      }
      return false;
    }
    case State::Open: {
      bool worked = false;
      // The source is polled only once the last chunk is fully taken, so at most one chunk is held
      // here and an End is never seen while bytes still wait.
      if (pendingPos_ == pending_.size() && !sourceEnded_) {
        SourceEvent event = source_->poll();
        switch (event.kind) {
          case SourceEvent::Kind::None:
            return false;
          case SourceEvent::Kind::Open:
            return false;
          case SourceEvent::Kind::Data:
            pending_ = std::move(event.data);
            pendingPos_ = 0;
            worked = true;
            break;
          case SourceEvent::Kind::End:
            sourceEnded_ = true;
            reason_ = event.reason;
            record_.why = event.why;
            worked = true;
            break;
        }
      }
      // The write may itself set sourceEnded_, when the module refuses bytes or destroys the
      // stream; the check below then ends the stream in this same step.
      if (pendingPos_ < pending_.size()) worked |= writePending(calls, blocked);
      if (state_ == State::Open && sourceEnded_ && pendingPos_ == pending_.size()) {
        end(calls, reason_);
        worked = true;
      }
      return worked;
    }
    case State::Finished:
      return false;
  }
  return false;
}

bool BrowserStream::open(PluginCalls& calls, SourceEvent& event) {
  mimeType_ = event.mimeType;
  record_.mimeType = event.mimeType;
  record_.length = event.length;
  record_.httpStatus = event.httpStatus;
  np_ = NPStream{};
  np_.ndata = this;
  // np_ borrows the string's buffer, so url_ must stay unchanged for as long as the module may use
  // np_.
  np_.url = url_.c_str();
  np_.end = event.length;
  np_.notifyData = requested_ ? notifyData_ : nullptr;
  // The module may overwrite this through the pointer passed to newStream(); the value left there
  // decides between writing bytes and handing over a file.
  stype_ = NP_NORMAL;
  info_.mimeType = mimeType_;
  info_.length = event.length;
  info_.httpStatus = event.httpStatus;
  // Observers hear of the opening before the module is asked, so a stream the module refuses still
  // gives them a streamOpened followed by a streamEnded.
  embed_.page().browser().notifyObservers([&](BrowserObserver& o) { o.streamOpened(embed_, info_); });
  NPError error = calls.newStream(embed_, id_, mimeType_.data(), &np_, &stype_);
  if (error != NPERR_NO_ERROR) {
    // The module refused the stream: it never hears NPP_DestroyStream for it.
    moduleRefused_ = true;
    source_->cancel();
    record_.why = "the module refused the stream (NPP_NewStream answered " + std::to_string(error) + ")";
    notify(calls, NPRES_NETWORK_ERR);
    return true;
  }
  state_ = State::Open;
  record_.opened = true;
  return true;
}

// Offers the pending bytes until they are gone, the module holds back, or the stream ends. With
// 5000 bytes pending and a ready answer of 4096, len is 4096; if the module takes 1000,
// pendingPos_ and offset_ advance by 1000 and the module is asked again with 4000 left.
bool BrowserStream::writePending(PluginCalls& calls, bool* blocked) {
  if (stype_ == NP_ASFILEONLY) {
    // The module wants only the file: the bytes are not written to it.
    pending_ = {};
    pendingPos_ = 0;
    return true;
  }
  // Progress means bytes taken or the stream ended; asking and being told to
  // wait is not, so a blocked stream lets the loop wait instead of spinning.
  bool progressed = false;
  while (pendingPos_ < pending_.size()) {
    int32_t ready = calls.writeReady(embed_, id_, &np_);
    if (state_ != State::Open || sourceEnded_) return true;  // destroyed from inside the call
    if (ready <= 0) {
      *blocked = true;
      break;
    }
    size_t remaining = pending_.size() - pendingPos_;
    int32_t len = static_cast<int32_t>(std::min<size_t>(
        {remaining, static_cast<size_t>(ready), static_cast<size_t>(std::numeric_limits<int32_t>::max())}));
    int32_t taken = calls.write(embed_, id_, &np_, offset_, len, pending_.data() + pendingPos_);
    // cancelByModule() has emptied pending_ by now, so advancing pendingPos_ would move it past
    // the end of the buffer.
    if (state_ != State::Open || sourceEnded_) return true;
    if (taken < 0) {
      // A negative answer asks the browser to end the stream.
      moduleEnded_ = true;
      source_->cancel();
      sourceEnded_ = true;
      reason_ = NPRES_NETWORK_ERR;
      record_.why = "the module refused its bytes (NPP_Write answered " + std::to_string(taken) + ")";
      pending_ = {};
      pendingPos_ = 0;
      return true;
    }
    if (taken == 0) {
      // Taking nothing is holding back, as a 0 from NPP_WriteReady is.
      *blocked = true;
      break;
    }
    progressed = true;
    // A module may claim more than it was offered: an answer of 6000 to a len of 4096 counts as
    // 4096, which keeps the copy below inside pending_.
    taken = std::min(taken, len);
    if (keepBytes())
      record_.bytes.insert(record_.bytes.end(), pending_.begin() + static_cast<ptrdiff_t>(pendingPos_),
                           pending_.begin() + static_cast<ptrdiff_t>(pendingPos_) + taken);
    record_.bytesTaken += static_cast<uint64_t>(taken);
    embed_.page().browser().notifyObservers(
        [&](BrowserObserver& o) { o.bytesTaken(embed_, info_, static_cast<uint32_t>(taken)); });
    pendingPos_ += static_cast<size_t>(taken);
    offset_ += taken;
  }
  if (pendingPos_ == pending_.size()) {
    pending_ = {};
    pendingPos_ = 0;
  }
  return progressed;
}

// Makes no plug-in call, since the module is still inside its own call here. Dropping the pending
// bytes and setting sourceEnded_ is what lets the next service() go straight to end() with this
// reason.
void BrowserStream::cancelByModule(NPReason reason) {
  moduleEnded_ = true;
  source_->cancel();
  sourceEnded_ = true;
  reason_ = reason;
  record_.why = "the module ended it (NPN_DestroyStream)";
  pending_ = {};
  pendingPos_ = 0;
}

// Ends the stream at once instead of waiting for service(). The text is set first because record()
// moves record_ away; a finished stream only has its source cancelled again.
void BrowserStream::abandon(PluginCalls& calls) {
  source_->cancel();
  if (state_ != State::Finished) record_.why = "its embed went away first";
  if (state_ == State::Open) {
    end(calls, NPRES_USER_BREAK);
  } else if (state_ == State::Opening) {
    notify(calls, NPRES_USER_BREAK);
  }
}

void BrowserStream::end(PluginCalls& calls, NPReason reason) {
  // Only a complete download is offered as a file. This runs while the state is still Open, so
  // owns() still recognises np_ during the call.
  if ((stype_ == NP_ASFILE || stype_ == NP_ASFILEONLY) && reason == NPRES_DONE) {
    std::string path = source_->localPath();
    calls.streamAsFile(embed_, id_, &np_, path.empty() ? nullptr : path.c_str());
  }
  // Finished before the call: the stream's NPStream is dead for NPN_DestroyStream
  // from here on, even from inside NPP_DestroyStream.
  state_ = State::Finished;
  record(reason);
  calls.destroyStream(embed_, id_, &np_, reason);
  if (requested_) calls.urlNotify(embed_, url_.c_str(), reason, notifyData_);
  ended();
}

// Finishes a stream the module never accepted, so there is no destroyStream() call; only a
// requested stream has a notification to send.
void BrowserStream::notify(PluginCalls& calls, NPReason reason) {
  state_ = State::Finished;
  record(reason);
  if (requested_) calls.urlNotify(embed_, url_.c_str(), reason, notifyData_);
  ended();
}

void BrowserStream::ended() {
  embed_.page().browser().notifyObservers([&](BrowserObserver& o) { o.streamEnded(embed_, info_, end_); });
}

bool BrowserStream::keepBytes() const { return !requested_ && embed_.spec().keepWorldBytes; }

// Fills end_ from record_ before record_ is moved to the embed, because ended() reads end_
// afterwards. A reason of NPRES_DONE clears any text set earlier.
void BrowserStream::record(NPReason reason) {
  record_.reason = reason;
  if (reason == NPRES_DONE) record_.why.clear();
  end_.reason = reason;
  end_.bytesTaken = record_.bytesTaken;
  end_.opened = record_.opened;
  end_.httpStatus = record_.httpStatus;
  end_.why = record_.why;
  // The order matters, as the specific causes also carry a general reason: a stream the module
  // refused arrives with NPRES_NETWORK_ERR and would otherwise count as NetworkError. A refusal
  // comes first and replaces the source's own text.
  if (!refusal_.empty()) {
    end_.outcome = StreamOutcome::Refused;
    end_.why = refusal_;
  } else if (moduleRefused_) {
    end_.outcome = StreamOutcome::ModuleRefused;
  } else if (moduleEnded_) {
    end_.outcome = StreamOutcome::ModuleEnded;
  } else if (reason == NPRES_DONE) {
    end_.outcome = StreamOutcome::Done;
  } else if (reason == NPRES_USER_BREAK) {
    end_.outcome = StreamOutcome::UserBreak;
  } else {
    end_.outcome = StreamOutcome::NetworkError;
  }
  embed_.records_.push_back(std::move(record_));
  record_ = StreamRecord{};
}

}  // namespace kwm::browser
