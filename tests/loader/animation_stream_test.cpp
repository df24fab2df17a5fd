// Streamed animation files: fixtures written by the project's own writer
// (loader/animation_stream_format.h) decoded whole and at every chunk size,
// with and without the fast path; the header, readiness and key-order rules;
// bad and cut files; the download through a fake host and the world's
// tracker, restarts and target binding.

#include "loader/animation_stream_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "animation_stream_fixtures.h"
#include "codec/payload_reader.h"
#include "codec/payload_writer.h"
#include "images/register.h"
#include "loader/animation_stream_format.h"
#include "loader/host_world_decoder.h"
#include "loader/record_factory.h"
#include "loader/world_state_writer.h"
#include "loop/locks.h"
#include "scene/animation_events.h"
#include "scene/animation_url.h"
#include "scene/channel.h"
#include "scene/channel_kinds.h"
#include "scene/download_host.h"
#include "scene/general_transform.h"
#include "scene/material.h"
#include "scene/world.h"

namespace kwm::loader {
namespace {

using namespace fixtures;

using Log = std::vector<std::string>;

WideString W(const char* s) { return WideString::fromUtf8(s); }

// Feeds `file` in chunks of `chunk` bytes (0: whole); the result of the last
// consume, then of finish.
struct FeedResult {
  // An empty file makes no consume call at all, so this stays true and the outcome rests on finish
  // alone.
  bool consumed = true;
  bool finished = false;
};

// Stops at the first refused chunk but still calls finish, so a test can check that a decoder that
// refused data also fails at its end. With chunk 7 a file of 10 bytes goes in as 7 and 3.
FeedResult feed(AnimationStreamDecoder& d, const Bytes& file, std::size_t chunk) {
  FeedResult r;
  // The lower bound of 1 keeps the step above zero for an empty file.
  const std::size_t step = chunk == 0 ? std::max<std::size_t>(file.size(), 1) : chunk;
  for (std::size_t at = 0; at < file.size() && r.consumed; at += step)
    r.consumed = d.consume(file.data() + at, std::min(step, file.size() - at));
  r.finished = d.finish();
  return r;
}

// Decodes into a fresh animation of the given stage, with targets bound as the stream is read, and
// returns its dump. The dump holds times in hex and the key values byte by byte, so two equal
// strings mean equal animations with no tolerance. The text is returned for failed decodes too,
// which is why callers pass a result when they need to know.
std::string decode(Stage& stage, const Bytes& file, std::size_t chunk, bool fast,
                   FeedResult* result = nullptr) {
  auto a = stage.animation();
  AnimationStreamDecoder d(*a, true);
  d.setFastPath(fast);
  const FeedResult r = feed(d, file, chunk);
  if (result) *result = r;
  return dump(*a);
}

// --- Replay ------------------------------------------------------------------

TEST(AnimationStreamReplay, EveryChunkSizeAndBothPathsGiveTheSameAnimation) {
  for (const FixtureCase& f : kFixtures) {
    SCOPED_TRACE(f.name);
    const Bytes file = fixture(f.content, f.compression);
    ASSERT_FALSE(file.empty());
    Stage stage;
    FeedResult whole;
    // The whole file on the fast path is the reference. Each fixture is then decoded ten more
    // times, five chunk sizes on two paths, and a chunk of 1 splits every length and value that is
    // wider than a byte across calls.
    const std::string expected = decode(stage, file, 0, true, &whole);
    EXPECT_TRUE(whole.consumed);
    EXPECT_TRUE(whole.finished);
    for (const std::size_t chunk :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{256}})
      for (const bool fast : {true, false}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk) + (fast ? " fast" : " careful"));
        FeedResult r;
        EXPECT_EQ(decode(stage, file, chunk, fast, &r), expected);
        EXPECT_TRUE(r.consumed);
        EXPECT_TRUE(r.finished);
      }
  }
}

// Compares with the source object by object, where the replay test only compares decodes with each
// other. A mistake that every chunk size shares would pass there and show here.
TEST(AnimationStreamReplay, TheDecodedAnimationIsTheSourceWithTimesInTheirSteps) {
  Stage stage;
  const auto src = source(stage, Content::manyKinds);
  const Bytes file = writeAnimationStream(*src, {0.0f, Compression::deflate});
  auto a = stage.animation();
  AnimationStreamDecoder d(*a, true);
  ASSERT_TRUE(feed(d, file, 0).finished);
  EXPECT_TRUE(a->headerReady());
  EXPECT_TRUE(a->autoStart());
  EXPECT_EQ(a->animStartTime(), 0.25f);
  EXPECT_EQ(a->loops(), 3);
  EXPECT_TRUE(a->bounce());
  EXPECT_EQ(a->events(), src->events());
  ASSERT_EQ(a->channelCount(), src->channelCount());
  for (int i = 0; i < src->channelCount(); ++i) {
    const AnimationChannel& want = *src->channel(i);
    const AnimationChannel& got = *a->channel(i);
    SCOPED_TRACE(want.name().toUtf8());
    EXPECT_EQ(got.kind(), want.kind());
    EXPECT_EQ(got.name(), want.name());
    ASSERT_EQ(got.keyCount(), want.keyCount());
    const AnimationURL::StreamChannel* info = a->streamChannel(i);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->totalKeys, want.keyCount());
    // Key times travel as 16-bit fractions of the channel's range, so the tolerance grows with the
    // range: 2 seconds give a step of about 0.00003 seconds. A range of no width gives a tolerance
    // of 0, and the time must then match exactly.
    const float step = (info->rangeEnd - info->rangeStart) / 65535.0f;
    for (int k = 0; k < want.keyCount(); ++k) {
      // One quantisation step at most.
      EXPECT_NEAR(got.keyTimes()[static_cast<size_t>(k)], want.keyTimes()[static_cast<size_t>(k)], step);
      // Values are not quantised, so they are compared as the exact bytes each channel would write
      // for the key.
      PayloadWriter wv, gv;
      want.writeStreamKey(k, wv);
      got.writeStreamKey(k, gv);
      EXPECT_EQ(bytesOf(gv), bytesOf(wv));
    }
    // The description is what a kind carries beyond its keys, such as the index list of the vertex
    // channel "bend".
    PayloadWriter wd, gd;
    want.writeStreamDescription(wd);
    got.writeStreamDescription(gd);
    EXPECT_EQ(bytesOf(gd), bytesOf(wd));
  }
  // Bound at once: the world's node and material, and a general transform
  // made for the name the world does not have (the path's "ghost").
  EXPECT_EQ(a->channel(0)->target(0), stage.box);
  EXPECT_EQ(a->channel(1)->target(0), stage.paint);
  // Channels keep the order in which source() adds them: move, fade, bend, turn, follow, glow.
  // Index 4 is therefore the path channel, the one that names "ghost".
  ASSERT_EQ(a->channel(4)->targetCount(), 1);
  EXPECT_EQ(a->channel(4)->target(0)->name(), W("ghost"));
  EXPECT_EQ(a->channel(4)->target(0)->kind(), ObjectKind::generalTransform);
  // The transform made for the missing name belongs to the binding only. It must not turn up in
  // the world's scene tree.
  EXPECT_EQ(stage.world.findSceneNode(W("ghost")), nullptr);
}

// --- The format's rules ---------------------------------------------------------

AnimationStreamHeader header(int32_t loops, bool bounce, float preload = 0.0f) {
  // The two leading values are fixed, so the tests here vary only loops, bounce and preload.
  return {false, 0.0f, loops, bounce, preload};
}

// An opacity channel, whose keys are the single floats that floatValue writes. The total is only
// what the channel announces; the keys are written separately, so a test can let the two disagree.
// The default target is the material that Stage puts in its world.
AnimationStreamChannel floatChannel(const char* name, int32_t total, const char* target = "paint") {
  AnimationStreamChannel c;
  c.tag = ObjectKind::opacityChannel;
  c.name = W(name);
  c.totalKeys = total;
  c.rangeStart = 0.0f;
  c.rangeEnd = 65535.0f;  // q decodes to about q seconds
  c.targets = {W(target)};
  return c;
}

// Checks the optional byte from both sides: the length that the writer gives the header, and the
// bounce that the decoder leaves in the animation.
TEST(AnimationStreamRules, TheBounceByteIsThereOnlyWhenLoopsIsNotOne) {
  struct Case {
    int32_t loops;
    bool bounce;
    // With a one-byte varint for these small loop counts, the sum is 1 + 4 + 1 + 4 = 10, and the
    // bounce byte makes it 11.
    std::size_t headerBytes;  // bool, float32, varint, [bool], float32
  };
  for (const Case& c : {Case{1, true, 10}, Case{0, true, 11}, Case{2, true, 11}, Case{2, false, 11}}) {
    SCOPED_TRACE(c.loops);
    AnimationStreamWriter w;
    w.header(header(c.loops, c.bounce));
    // The body opens with the header block's length, which fits in one byte at this size.
    EXPECT_EQ(w.body()[0], c.headerBytes);
    w.events({});
    w.channels({});
    w.keyCount(0);
    Stage stage;
    auto a = stage.animation();
    // A bounce the animation already had stays when the file has none.
    a->setBounce(true);
    AnimationStreamDecoder d(*a, true);
    ASSERT_TRUE(feed(d, w.file(Compression::none), 1).finished);
    EXPECT_EQ(a->loops(), c.loops);
    // The case {2, false} shows that a byte in the file overwrites the true set beforehand, while
    // loops 1 leaves that true alone.
    EXPECT_EQ(a->bounce(), c.loops == 1 ? true : c.bounce);
  }
}

TEST(AnimationStreamRules, AKeyCountOfZeroEndsTheFileAfterTheChannels) {
  struct Case {
    const char* name;
    int channels;
    bool ready;
  };
  for (const Case& c : {Case{"with channels", 2, false}, Case{"without channels", 0, true}}) {
    SCOPED_TRACE(c.name);
    AnimationStreamWriter w;
    w.header(header(1, false));
    w.events({});
    std::vector<AnimationStreamChannel> list;
    // Each channel announces three keys that do not come, so the animation has channels without a
    // single key and stays unready. Without channels there is nothing to wait for, and it is ready
    // at once.
    for (int i = 0; i < c.channels; ++i) list.push_back(floatChannel("fade", 3));
    w.channels(list);
    w.keyCount(0);
    Stage stage;
    auto a = stage.animation();
    AnimationStreamDecoder d(*a, true);
    const Bytes file = w.file(Compression::none);
    ASSERT_TRUE(d.consume(file.data(), file.size()));
    EXPECT_EQ(d.mode(), StreamMode::end);
    EXPECT_EQ(a->channelCount(), c.channels);
    EXPECT_EQ(a->isReady(), c.ready);
    // Nothing may follow.
    const uint8_t more = 0;
    EXPECT_FALSE(d.consume(&more, 1));
    EXPECT_EQ(d.error(), StreamError::dataAfterEnd);
    EXPECT_EQ(a->channelCount(), c.channels);
    EXPECT_EQ(a->isReady(), c.ready);
    // The file was complete before the extra byte, but the error it raised sticks and finish
    // reports it.
    EXPECT_FALSE(d.finish());
  }
}

// Keys arrive as 300, 100, 400, 200 and must be stored as 100, 200, 300, 400. Each value equals
// its own q, so a value that did not move along with its time would show.
TEST(AnimationStreamRules, KeysOutOfOrderAreInsertedInTimeOrder) {
  AnimationStreamWriter w;
  w.header(header(1, false));
  w.events({});
  w.channels(std::vector{floatChannel("fade", 4)});
  w.keyCount(4);
  for (const uint16_t q : {300, 100, 400, 200}) w.key(0, q, floatValue(static_cast<float>(q)));
  Stage stage;
  auto a = stage.animation();
  AnimationStreamDecoder d(*a, true);
  ASSERT_TRUE(feed(d, w.file(), 3).finished);
  const AnimationChannel& c = *a->channel(0);
  ASSERT_EQ(c.keyCount(), 4);
  const auto& values = static_cast<const scene::FloatChannel&>(c).values();
  for (int k = 0; k < 4; ++k) {
    const float q = 100.0f * static_cast<float>(k + 1);
    // The expected time goes through dequantise, because the decoded time is only about q and a
    // literal 100 might not compare equal.
    EXPECT_EQ(c.keyTimes()[static_cast<size_t>(k)], dequantise(0.0f, 65535.0f, static_cast<uint16_t>(q)));
    // Each value stays with its time.
    EXPECT_EQ(values[static_cast<size_t>(k)], q);
  }
}

// Readiness as keys arrive: the key after which the animation is first
// ready (or -1 for never), for the preload and the announced totals.
TEST(AnimationStreamRules, ReadinessFollowsThePreload) {
  struct Key {
    uint32_t channel;
    uint16_t q;  // about q seconds
  };
  struct Case {
    const char* name;
    float preload;
    int32_t totals[2];
    std::vector<Key> keys;
    // A zero-based index into keys. A channel counts as satisfied once it has a key and either has
    // one past the preload or has all its announced keys. In the fourth case channel 0 is done
    // with its only key at 2 seconds, so the key at 12 seconds on channel 1, index 2, makes the
    // animation ready.
    int readyAfter;
  };
  const Case cases[] = {
      {"preload 0: one key per channel", 0.0f, {3, 3}, {{0, 1}, {0, 2}, {1, 1}, {1, 2}}, 2},
      {"preload 0: the second channel first", 0.0f, {3, 3}, {{1, 5}, {0, 5}}, 1},
      {"preload 10: both past it", 10.0f, {3, 3}, {{0, 5}, {1, 11}, {0, 9}, {0, 11}}, 3},
      {"preload 10: a channel with all its keys", 10.0f, {1, 3}, {{0, 2}, {1, 4}, {1, 12}}, 2},
      {"preload 10: never past it", 10.0f, {3, 3}, {{0, 1}, {1, 2}, {0, 3}}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnimationStreamWriter w;
    w.header(header(1, false, c.preload));
    w.events({});
    w.channels(std::vector{floatChannel("a", c.totals[0]), floatChannel("b", c.totals[1])});
    // Announces the keys without writing them. The file then ends after the count, and the loop
    // below can feed one key at a time and look at readiness after each.
    w.keyCount(static_cast<int32_t>(c.keys.size()));
    Stage stage;
    auto a = stage.animation();
    AnimationStreamDecoder d(*a, true);
    const Bytes head = w.file(Compression::none);
    ASSERT_TRUE(d.consume(head.data(), head.size()));
    int readyAfter = -1;
    for (std::size_t k = 0; k < c.keys.size(); ++k) {
      // A new writer per key gives a body that holds just that key block. It can follow the head
      // directly because the stream is uncompressed.
      AnimationStreamWriter one;
      one.key(c.keys[k].channel, c.keys[k].q, floatValue(1.0f));
      ASSERT_TRUE(d.consume(one.body().data(), one.body().size()));
      if (readyAfter < 0 && a->isReady()) readyAfter = static_cast<int>(k);
    }
    EXPECT_EQ(readyAfter, c.readyAfter);
    // Finishing depends on the number of keys received, not on readiness: the last case is never
    // ready and still finishes.
    EXPECT_TRUE(d.finish());
  }
}

// --- Bad files -------------------------------------------------------------------

// A good start (header, no events, one float channel, key count 2, one good
// key) followed by `tail`.
Bytes withTail(const std::function<void(AnimationStreamWriter&)>& tail, bool goodStart = true) {
  // The good start announces two keys and writes one, so an empty tail already makes a truncated
  // file, and a faulty tail leaves exactly one key to be kept. Without the good start the tail has
  // to write everything after the file header. The result is uncompressed, so the tail's bytes
  // reach the decoder as written.
  AnimationStreamWriter w;
  if (goodStart) {
    w.header(header(1, false));
    w.events({});
    w.channels(std::vector{floatChannel("fade", 2)});
    w.keyCount(2);
    w.key(0, 7, floatValue(0.5f));
  }
  tail(w);
  return w.file(Compression::none);
}

Bytes bytesWithLength(uint32_t length) {
  PayloadWriter p;
  // A length of four bytes, the form used before channel and key blocks. 0x80000000 becomes the
  // lowest int32 and so reads as negative.
  p.writeInt32(static_cast<int32_t>(length));
  return bytesOf(p);
}

// Each case names the error, and how much of the animation must survive it. Faults up to and
// including the channel block leave no channel behind; later faults keep the channel and its one
// good key.
TEST(AnimationStreamFailures, EachFaultEndsInItsStateAndKeepsWhatWasRead) {
  struct Case {
    const char* name;
    Bytes file;
    StreamError error;
    int keysKept;  // in channel 0; -1 when there is no channel
  };
  Bytes badMagic = withTail([](AnimationStreamWriter&) {});
  badMagic[2] = 'M';
  Bytes badInflate = withTail([](AnimationStreamWriter& w) { w.key(0, 9, floatValue(1.0f)); });
  {
    AnimationStreamWriter w;
    w.header(header(1, false));
    Bytes z = w.file(Compression::deflate);
    // Flipping all bits turns the low four bits of this byte, the compression method, from 8 into
    // 7. Inflate accepts only 8, so the stream is refused at its start.
    z[kAnimationStreamHeaderSize] ^= 0xFF;  // the zlib header's first byte
    badInflate = z;
  }
  const Case cases[] = {
      {"bad magic", badMagic, StreamError::badMagic, -1},
      {"corrupt zlib stream", badInflate, StreamError::inflate, -1},
      {"header length 0", withTail([](AnimationStreamWriter& w) { w.raw(std::vector<uint8_t>{0}); }, false),
       StreamError::emptyBlock, -1},
      {"header too short",
       withTail(
           [](AnimationStreamWriter& w) {
             // A length of 3 and three bytes to match it, where the shortest header takes 10. The
             // block is complete, so the fault is its content and not a cut.
             w.raw(std::vector<uint8_t>{3, 1, 0, 0});
           },
           false),
       StreamError::badHeader, -1},
      {"event block length 0",
       withTail(
           [](AnimationStreamWriter& w) {
             w.header(header(1, false));
             w.rawBlock({});
           },
           false),
       StreamError::emptyBlock, -1},
      {"event count beyond the block",
       withTail(
           [](AnimationStreamWriter& w) {
             w.header(header(1, false));
             // Announces nine events in a block that ends right after the count.
             w.rawBlock(std::vector<uint8_t>{9});
           },
           false),
       StreamError::badEvents, -1},
      {"negative channel block length",
       withTail(
           [](AnimationStreamWriter& w) {
             w.header(header(1, false));
             w.events({});
             w.raw(bytesWithLength(0x80000000u));
           },
           false),
       StreamError::badLength, -1},
      {"a tag that is no channel",
       withTail(
           [](AnimationStreamWriter& w) {
             w.header(header(1, false));
             w.events({});
             AnimationStreamChannel c = floatChannel("fade", 1);
             // A valid object kind that is not a channel, unlike the next case, whose tag has no
             // class at all.
             c.tag = ObjectKind::material;
             w.channels(std::vector{c});
           },
           false),
       StreamError::badChannels, -1},
      {"a tag without a class",
       withTail(
           [](AnimationStreamWriter& w) {
             w.header(header(1, false));
             w.events({});
             AnimationStreamChannel c = floatChannel("fade", 1);
             c.tag = static_cast<ObjectKind>(200);
             w.channels(std::vector{c});
           },
           false),
       StreamError::badChannels, -1},
      {"a vertex channel without its indices",
       withTail(
           [](AnimationStreamWriter& w) {
             w.header(header(1, false));
             w.events({});
             AnimationStreamChannel c = floatChannel("bend", 1);
             // Only the tag changes, so the index list that this kind reads from its description
             // is not there.
             c.tag = ObjectKind::vertexChannel33;
             w.channels(std::vector{c});
           },
           false),
       StreamError::badChannels, -1},
      {"channel index out of range",
       withTail([](AnimationStreamWriter& w) { w.key(1, 9, floatValue(1.0f)); }),
       StreamError::badChannelIndex, 1},
      {"huge channel index",
       withTail([](AnimationStreamWriter& w) { w.key(0xFFFFFFFFu, 9, floatValue(1.0f)); }),
       StreamError::badChannelIndex, 1},
      {"key value short", withTail([](AnimationStreamWriter& w) {
         // Two bytes where the float value needs four.
         w.key(0, 9, std::vector<uint8_t>{1, 2});
       }),
       StreamError::shortKey, 1},
      {"key time short", withTail([](AnimationStreamWriter& w) {
         // Channel index 0 and then one of the two bytes of the time.
         w.rawBlock(std::vector<uint8_t>{0, 1});
       }),
       StreamError::shortKey, 1},
      {"key block length 0", withTail([](AnimationStreamWriter& w) { w.rawBlock({}); }),
       StreamError::emptyBlock, 1},
      {"cut inside a key block", withTail([](AnimationStreamWriter& w) {
         // The length says 7, the size of a float key: 1 byte of index, 2 of time and 4 of value.
         // Only two of those bytes follow.
         w.raw(std::vector<uint8_t>{7, 0, 0, 0, 0, 9});
       }),
       StreamError::truncated, 1},
      {"fewer keys than announced", withTail([](AnimationStreamWriter&) {}), StreamError::truncated, 1},
      {"cut inside a length", withTail([](AnimationStreamWriter& w) {
         // Two of the four bytes of a key block's length.
         w.raw(std::vector<uint8_t>{7, 0});
       }),
       StreamError::truncated, 1},
  };
  for (const Case& c : cases) {
    // The whole file, single bytes, and a size that cuts across blocks: a fault must give the same
    // error and keep the same keys however the data is split.
    for (const std::size_t chunk : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
      SCOPED_TRACE(std::string(c.name) + " chunk " + std::to_string(chunk));
      Stage stage;
      auto a = stage.animation();
      AnimationStreamDecoder d(*a, true);
      const FeedResult r = feed(d, c.file, chunk);
      EXPECT_FALSE(r.finished);
      EXPECT_EQ(d.error(), c.error);
      // A cut cannot be told from data still on its way, so consume accepts all of it and only
      // finish reports the truncation. The other faults are refused by consume itself.
      EXPECT_EQ(r.consumed, c.error == StreamError::truncated);
      if (c.keysKept < 0) {
        EXPECT_EQ(a->channelCount(), 0);
      } else {
        ASSERT_EQ(a->channelCount(), 1);
        EXPECT_EQ(a->channel(0)->keyCount(), c.keysKept);
      }
      // Sticky: nothing more is taken.
      const uint8_t more = 0;
      EXPECT_FALSE(d.consume(&more, 1));
    }
  }
}

// Three keys arrive where both the key count and the channel's total say 2. The count is therefore
// a minimum for finish and not a limit, and the extra key is inserted like the others.
TEST(AnimationStreamFailures, KeyBlocksBeyondTheAnnouncedCountAreAccepted) {
  const Bytes file = withTail([](AnimationStreamWriter& w) {
    w.key(0, 9, floatValue(1.0f));
    w.key(0, 11, floatValue(2.0f));
  });
  Stage stage;
  auto a = stage.animation();
  AnimationStreamDecoder d(*a, true);
  ASSERT_TRUE(feed(d, file, 2).finished);
  EXPECT_EQ(a->channel(0)->keyCount(), 3);
}

// Tries every proper prefix, the empty one included, each with a new stage and decoder so that no
// state carries over.
TEST(AnimationStreamFailures, EveryCutOfAFixtureFailsWithoutReadingPastIt) {
  for (const Compression compression : {Compression::none, Compression::deflate}) {
    const Bytes file = fixture(Content::manyKinds, compression);
    for (std::size_t cut = 0; cut < file.size(); ++cut) {
      SCOPED_TRACE(cut);
      Stage stage;
      auto a = stage.animation();
      AnimationStreamDecoder d(*a, true);
      // A copy of just the cut bytes. With a pointer into the full file, a read past the cut would
      // find the real next bytes and go unnoticed.
      const Bytes part(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut));
      const FeedResult r = feed(d, part, 5);
      // The last bytes of a zlib stream (the final block's end and the
      // checksum) can go without losing any body byte.
      if (compression == Compression::deflate && cut + 8 >= file.size()) continue;
      EXPECT_FALSE(r.finished) << "of " << file.size();
    }
  }
}

TEST(AnimationStreamFailures, AnInflateThatCannotAllocateFailsCleanly) {
  const Bytes file = fixture(Content::moves, Compression::deflate);
  Stage stage;
  auto a = stage.animation();
  AnimationStreamDecoder d(*a, true);
  // Has to be set before the first consume, which is where the inflate state gets allocated. The
  // error differs from the one for corrupt data.
  d.setInflateAllocator({[](voidpf, uInt, uInt) -> voidpf { return Z_NULL; }, [](voidpf, voidpf) {}, Z_NULL});
  EXPECT_FALSE(d.consume(file.data(), file.size()));
  EXPECT_EQ(d.error(), StreamError::inflateInit);
}

// --- Targets ---------------------------------------------------------------------

TEST(AnimationStreamTargets, DeferredBindingsWaitForTheInstall) {
  // With false the decoder keeps the target names to itself, so the file can be read to its end
  // while the channels have no targets. It must live until bindDeferredTargets has been called.
  const Bytes file = fixture(Content::manyKinds, Compression::deflate);
  Stage stage;
  auto a = stage.animation();
  AnimationStreamDecoder d(*a, false);
  ASSERT_TRUE(feed(d, file, 0).finished);
  for (int i = 0; i < a->channelCount(); ++i) EXPECT_EQ(a->channel(i)->targetCount(), 0);
  d.bindDeferredTargets();
  EXPECT_EQ(a->channel(0)->target(0), stage.box);
  EXPECT_EQ(a->channel(1)->target(0), stage.paint);
  EXPECT_EQ(a->channel(4)->target(0)->name(), W("ghost"));
  // Bound once.
  d.bindDeferredTargets();
  EXPECT_EQ(a->channel(0)->targetCount(), 1);
}

// --- The download ------------------------------------------------------------

// The host's download manager as an item sees it (one entry per client), the
// test playing the streamed sink.
class FakeHost final : public scene::DownloadHost {
 public:
  // The log is shared with the listeners of a test, so a single list shows the order of events
  // across the host, the tracker and the world loader.
  explicit FakeHost(Log& log) : log_(log) {}

  bool startDownload(const WideString& url, scene::DownloadClient& client, scene::DownloadSinkKind kind,
                     const WideString&) override {
    // Holds one client at a time, without owning it. Nothing in deliver lets go of it, so another
    // start succeeds only after a cancel or forget has cleared client_.
    if (client_ || kind != scene::DownloadSinkKind::streamed) return false;
    client_ = &client;
    log_.push_back("start " + url.toUtf8());
    return true;
  }
  void cancelDownload(scene::DownloadClient& client) override {
    // A client other than the held one is ignored, so a late cancel cannot drop somebody else's
    // request.
    if (client_ == &client) client_ = nullptr;
  }
  void forgetDownload(scene::DownloadClient& client) override { cancelDownload(client); }
  bool worldStarted() const override { return false; }
  void addProgressBytes(uint32_t count) override { progress += count; }
  void downloadReady(scene::WorldObject& item, int32_t status) override {
    log_.push_back("ready " + item.name().toUtf8() + " " + std::to_string(status));
  }
  void downloadComplete(scene::WorldObject& item, int32_t status) override {
    log_.push_back("complete " + item.name().toUtf8() + " " + std::to_string(status));
  }

  // Delivers `file` in chunks, logging each, then ends the request.
  void deliver(const Bytes& file, std::size_t chunk, bool success = true) {
    // A local copy, since a callback during receive may cancel the download and clear client_
    // while the request still has to be ended.
    scene::DownloadClient* client = client_;
    // A failed assertion here leaves deliver only; the calling test goes on to its own checks.
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(client->beginReceive());
    for (std::size_t at = 0; at < file.size(); at += chunk) {
      // Logged before the data is handed over, so whatever a block sets off appears after it in
      // the log.
      log_.push_back("block");
      if (!client->receive(file.data() + at, std::min(chunk, file.size() - at))) {
        log_.push_back("refused");
        client->endReceive(false);
        return;
      }
    }
    client->endReceive(success);
  }

  scene::DownloadClient* client_ = nullptr;
  uint32_t progress = 0;

 private:
  Log& log_;
};

class TrackerLog final : public scene::DownloadListener {
 public:
  // Writes into the same log as the host, which lets the tests check tracker calls against item
  // calls.
  explicit TrackerLog(Log& log) : log_(log) {}
  void importantReady() override { log_.push_back("importantReady"); }
  void allComplete() override { log_.push_back("allComplete"); }

 private:
  Log& log_;
};

// Three keys per channel with preload 0: ready after the first key of the
// second channel, which lies in the file's second half.
Bytes downloadFixture() {
  // Left uncompressed so that the place of a key in the file follows from the number of keys
  // before it.
  AnimationStreamWriter w;
  w.header(header(1, false, 0.0f));
  w.events({});
  w.channels(std::vector{floatChannel("a", 3), floatChannel("b", 3)});
  w.keyCount(6);
  for (uint16_t q : {1, 2, 3}) w.key(0, q, floatValue(1.0f));
  for (uint16_t q : {1, 2, 3}) w.key(1, q, floatValue(1.0f));
  return w.file(Compression::none);
}

TEST(AnimationStreamDownload, TheTrackerHearsReadinessBeforeTheEndAndDoneAtTheEnd) {
  Log log;
  FakeHost host(log);
  TrackerLog trackerLog(log);
  Stage stage;
  stage.world.setDownloadHost(&host);
  scene::DownloadTracker& tracker = stage.world.downloadTracker();
  tracker.setListener(&trackerLog);
  auto a = stage.animation();
  a->setUrl(W("walk.kwa"));
  a->setImportant(true);
  tracker.registerItem(*a);
  tracker.begin();
  const Bytes file = downloadFixture();
  // Blocks of a third of the file: the second channel's first key comes in
  // the third block.
  host.deliver(file, (file.size() + 2) / 3);
  EXPECT_EQ(log, (Log{"start walk.kwa", "block", "block", "block", "ready walk 1", "importantReady",
                      "complete walk 1", "allComplete"}));
  EXPECT_TRUE(a->isReady());
  EXPECT_TRUE(a->complete());
  // Each byte is counted once, although the file came in several blocks.
  EXPECT_EQ(host.progress, file.size());
  EXPECT_FALSE(a->transferInFlight());
}

// In neither case does the item become ready, yet the tracker must still report importantReady, or
// a world waiting for it would never be shown. The cut file ends with a successful request, so its
// failure, status 0, comes from the decoder. The corrupt one is refused in its only block.
TEST(AnimationStreamDownload, ABadOrCutFileStillLetsTheWorldGoOn) {
  struct Case {
    const char* name;
    std::size_t keep;  // bytes of the fixture delivered
    bool corrupt;
    Log tail;
  };
  const Bytes file = downloadFixture();
  const Case cases[] = {
      {"cut inside the channels", 40, false, {"complete walk 0", "importantReady", "allComplete"}},
      {"corrupt", file.size(), true, {"refused", "complete walk 0", "importantReady", "allComplete"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Log log;
    FakeHost host(log);
    TrackerLog trackerLog(log);
    Stage stage;
    stage.world.setDownloadHost(&host);
    stage.world.downloadTracker().setListener(&trackerLog);
    auto a = stage.animation();
    a->setUrl(W("walk.kwa"));
    a->setImportant(true);
    stage.world.downloadTracker().registerItem(*a);
    stage.world.downloadTracker().begin();
    Bytes bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(c.keep));
    if (c.corrupt) bytes[0] = 'X';
    host.deliver(bytes, bytes.size());
    ASSERT_GE(log.size(), c.tail.size());
    // Compares only the end of the log, because the start and block lines before it are the same
    // in both cases and not the point.
    EXPECT_EQ(Log(log.end() - static_cast<std::ptrdiff_t>(c.tail.size()), log.end()), c.tail);
    EXPECT_FALSE(a->isReady());
    EXPECT_FALSE(a->complete());
  }
}

class LoadLog final : public WorldLoadListener {
 public:
  explicit LoadLog(Log& log) : log_(log) {}
  void worldReady(scene::World&) override { log_.push_back("worldReady"); }
  void worldComplete(scene::World&) override { log_.push_back("worldComplete"); }

 private:
  Log& log_;
};

// The whole road: a world file holding an important streamed animation is
// decoded; its end starts the animation's download, whose readiness installs
// the world, and only then are the channels bound to the world's objects.
TEST(AnimationStreamDownload, AnImportantAnimationHoldsTheWorldBackAndBindsAtItsInstall) {
  Bytes worldFile;
  {
    // The inner scope destroys the source world before the decoding starts, so the loaded world
    // can share no object with it.
    Stage source;
    auto a = source.animation();
    a->setUrl(W("walk.kwa"));
    a->setImportant(true);
    source.world.animations().push_back(std::move(a));
    // The world's lock is held while the writer walks through its state.
    loop::WorldLock lock(source.world.lockHandle());
    worldFile = WorldStateWriter(source.world).write();
  }
  Log log;
  FakeHost host(log);
  LoadLog loadLog(log);
  scene::World world;
  world.setDownloadHost(&host);
  HostWorldDecoder decoder(world, world.downloadTracker(), false, &loadLog);
  ASSERT_TRUE(decoder.consume(worldFile.data(), worldFile.size()));
  ASSERT_TRUE(decoder.finish());
  // The world file has been read to its end, but the important item is still outstanding: its
  // download has started and worldReady has not been reported.
  EXPECT_EQ(log, (Log{"start walk.kwa"}));
  EXPECT_FALSE(decoder.installed());
  // 16-byte blocks: the world is shown with the first keys of both channels,
  // three blocks before the file ends.
  host.deliver(fixture(Content::moves, Compression::deflate), 16);
  // The number of blocks follows from the deflated size: 11 blocks of 16 bytes mean a file of 161
  // to 176 bytes. A change to the fixture or to the compression can shift these lines without any
  // change in behaviour.
  EXPECT_EQ(log, (Log{"start walk.kwa", "block", "block", "block", "block", "block", "block", "block",
                      "block", "ready walk 1", "worldReady", "block", "block", "block", "complete walk 1",
                      "worldComplete"}));
  ASSERT_TRUE(decoder.installed());
  auto* a = dynamic_cast<AnimationURL*>(world.findAnimation(W("walk")));
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->channelCount(), 2);
  EXPECT_EQ(a->channel(0)->targetCount(), 1);
  // Looked up in the loaded world, which shows that the names were resolved against its own
  // objects.
  EXPECT_EQ(a->channel(0)->target(0), world.findSceneNode(W("box")));
  EXPECT_EQ(a->channel(1)->target(0), world.findMaterial(W("paint")));
  EXPECT_TRUE(a->complete());
}

TEST(AnimationStreamDownload, SetUrlRestartsTheStream) {
  Log log;
  FakeHost host(log);
  Stage stage;
  stage.world.setDownloadHost(&host);
  auto a = stage.animation();
  // Starts the request by itself, with no tracker begin in this test.
  ASSERT_TRUE(a->setURL(W("one.kwa")));
  host.deliver(fixture(Content::manyKinds, Compression::deflate), 64);
  ASSERT_EQ(a->channelCount(), 6);
  ASSERT_TRUE(a->isReady());
  // The host still holds the client of the first request, so the restart has to release it before
  // the new start is accepted.
  ASSERT_TRUE(a->setURL(W("two.kwa")));
  // Reset at once: nothing of the first file is left.
  EXPECT_EQ(a->channelCount(), 0);
  EXPECT_FALSE(a->isReady());
  EXPECT_FALSE(a->headerReady());
  host.deliver(downloadFixture(), 5);
  EXPECT_EQ(a->channelCount(), 2);
  EXPECT_TRUE(a->isReady());
  // Refused while running; nothing changes.
  ASSERT_TRUE(a->start(0.0f));
  // The refusal must come before the reset, otherwise the running animation would lose its
  // channels.
  EXPECT_FALSE(a->setURL(W("three.kwa")));
  EXPECT_EQ(a->channelCount(), 2);
  EXPECT_EQ(a->url(), W("two.kwa"));
}

TEST(AnimationStreamDownload, WithoutAHostTheDownloadEndsAtOnceAsFailed) {
  Log log;
  TrackerLog trackerLog(log);
  Stage stage;
  stage.world.downloadTracker().setListener(&trackerLog);
  auto a = stage.animation();
  a->setUrl(W("walk.kwa"));
  a->setImportant(true);
  stage.world.downloadTracker().registerItem(*a);
  stage.world.downloadTracker().begin();
  // There is no host to log a start or a completion, so the tracker's two calls are the whole log.
  // Both come from within begin, and a world without a host does not hang.
  EXPECT_EQ(log, (Log{"importantReady", "allComplete"}));
  EXPECT_FALSE(a->isReady());
}

// --- Overrun -----------------------------------------------------------------

class OverrunLog final : public scene::AnimationListener {
 public:
  void animationStart(scene::Animation&) override {}
  void animationStop(scene::Animation&) override {}
  void animationLoop(scene::Animation&) override {}
  void animationOverrun(AnimationURL&) override { ++overruns; }
  void animationEvent(scene::Animation&, const WideString&) override {}
  int overruns = 0;
};

// An overrun is reported when playback passes the last received key while the channel still
// expects more, and it is not repeated until another key arrives. The channel announces three keys
// and starts with those at about 1 and 2 seconds.
TEST(AnimationStreamOverrun, PlaybackPastTheReceivedKeysIsReportedOncePerKey) {
  Stage stage;
  OverrunLog events;
  stage.world.setAnimationListener(&events);
  AnimationStreamWriter w;
  w.header(header(1, false));
  w.events({});
  w.channels(std::vector{floatChannel("fade", 3)});
  w.keyCount(3);
  w.key(0, 1, floatValue(0.0f));
  w.key(0, 2, floatValue(1.0f));
  auto a = stage.animation();
  // The end lies beyond all the update times used here, so running out of keys is not mistaken for
  // the end of the animation.
  a->setAnimEndTime(10.0f);
  AnimationStreamDecoder d(*a, true);
  const Bytes head = w.file(Compression::none);
  ASSERT_TRUE(d.consume(head.data(), head.size()));
  ASSERT_TRUE(a->isReady());
  ASSERT_TRUE(a->start(0.0f));
  a->update(1.0f);  // key time 1: between the keys
  EXPECT_EQ(events.overruns, 0);
  a->update(3.0f);  // past the last received key, one still to come
  a->update(4.0f);
  EXPECT_EQ(events.overruns, 1);
  // Only the key block is sent, since the decoder already has the file header and everything up to
  // the second key.
  AnimationStreamWriter more;
  more.key(0, 5, floatValue(2.0f));
  ASSERT_TRUE(d.consume(more.body().data(), more.body().size()));
  a->update(4.5f);  // before the new key
  EXPECT_EQ(events.overruns, 1);
  // 6 is past the last key at about 5, but all three announced keys are in, so there is nothing
  // left to wait for and the count stays at 1.
  a->update(6.0f);  // past it, and every key has come
  EXPECT_EQ(events.overruns, 1);
  EXPECT_TRUE(d.finish());
}

}  // namespace
}  // namespace kwm::loader
