// A chain whose links differ in rate, channels and setup, decoded with seeks
// back and forth between its links: each link must give what the same link
// gives as a file of its own. The other suites compare the plug-in with a
// decode by the same library, which a fault in the library's own link
// changes (a link decoded with another's setup, a read position not put
// back) would pass; a link played alone changes no link.
#include <errno.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "playback/stream_adaptor.h"
#include "reference/direct_decode.h"
#include "tests/support/generated_streams.h"
#include "tests/support/ogg_pages.h"
#include "tests/support/test_support.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CHAIN_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CHAIN_SANITIZED 1
#endif
#endif

namespace {

// The chain's links, each a fixture of one link with a serial number of its own.
// stereo44 and dump10 differ in setup alone, so that one holds no setup for the other.
const char* const kLinkFixtures[] = {"stereo44.ogg", "dump10.ogg", "mono11.ogg", "six48.ogg"};
constexpr int kLinks = sizeof kLinkFixtures / sizeof kLinkFixtures[0];

struct Link {
  std::vector<unsigned char> pcm;  // the link played alone, 16-bit
  int channels = 0;
  long rate = 0;
  long bitrate_nominal = 0;
  std::vector<std::string> comments;
  ogg_int64_t first_sample = 0;  // in the chain
  ogg_int64_t samples = 0;
};

std::vector<std::string> CommentsOf(const vorbis_comment* vc) {
  std::vector<std::string> out{vc->vendor ? vc->vendor : ""};
  for (int i = 0; i < vc->comments; ++i) out.emplace_back(vc->user_comments[i], vc->comment_lengths[i]);
  return out;
}

std::vector<Link> LinksPlayedAlone() {
  std::vector<Link> links;
  ogg_int64_t first_sample = 0;
  for (const char* fixture : kLinkFixtures) {
    std::vector<unsigned char> bytes = FixtureBytes(fixture);
    DirectDecoder alone(bytes, true);
    EXPECT_TRUE(alone.opened()) << fixture;
    EXPECT_EQ(ov_streams(alone.file()), 1) << fixture;
    Link link;
    const vorbis_info* vi = ov_info(alone.file(), 0);
    link.channels = vi->channels;
    link.rate = vi->rate;
    link.bitrate_nominal = vi->bitrate_nominal;
    link.comments = CommentsOf(ov_comment(alone.file(), 0));
    link.samples = ov_pcm_total(alone.file(), 0);
    link.first_sample = first_sample;
    first_sample += link.samples;
    const unsigned char* pcm;
    long bytes_read;
    while (alone.Next(&pcm, &bytes_read)) link.pcm.insert(link.pcm.end(), pcm, pcm + bytes_read);
    links.push_back(link);
  }
  return links;
}

std::vector<unsigned char> Chain() {
  std::vector<unsigned char> chain;
  for (const char* fixture : kLinkFixtures) {
    std::vector<unsigned char> bytes = FixtureBytes(fixture);
    chain.insert(chain.end(), bytes.begin(), bytes.end());
  }
  return chain;
}

// Reads from the decoder's position until frames of the link are in hand,
// and compares them with the link played alone from sample.
void ExpectLinkAt(DirectDecoder& chain, const Link& link, int link_number, ogg_int64_t sample,
                  ogg_int64_t frames) {
  size_t frame_bytes = static_cast<size_t>(link.channels) * 2;
  ASSERT_LE(sample + frames, link.samples);
  std::vector<unsigned char> got;
  const unsigned char* pcm;
  long bytes;
  while (got.size() < frames * frame_bytes && chain.Next(&pcm, &bytes)) {
    ASSERT_EQ(chain.link(), link_number) << "a block of another link";
    got.insert(got.end(), pcm, pcm + bytes);
  }
  ASSERT_GE(got.size(), frames * frame_bytes) << "the link ended early";
  EXPECT_EQ(memcmp(got.data(), link.pcm.data() + sample * frame_bytes, frames * frame_bytes), 0)
      << "link " << link_number << " from sample " << sample << " differs from the link played alone";
}

TEST(ChainOfDifferentLinks, PlaysEachLinkAsAlone) {
  std::vector<Link> links = LinksPlayedAlone();
  std::vector<unsigned char> bytes = Chain();
  DirectDecoder chain(bytes, true);
  ASSERT_TRUE(chain.opened());
  ASSERT_EQ(ov_streams(chain.file()), kLinks);
  for (int i = 0; i < kLinks; ++i) {
    SCOPED_TRACE(kLinkFixtures[i]);
    ASSERT_EQ(ov_pcm_total(chain.file(), i), links[i].samples);
    ExpectLinkAt(chain, links[i], i, 0, links[i].samples);
  }
  const unsigned char* pcm;
  long bytes_read;
  EXPECT_FALSE(chain.Next(&pcm, &bytes_read)) << "more than the links' samples";
}

// Sample-exact seeks, each into another link than the one before, forwards
// and back, and raw seeks to a link's first page.
struct SeekStep {
  int link;
  double fraction;  // of the link's samples; raw: a seek to the link's first page
  bool raw;
};

TEST(ChainOfDifferentLinks, SeeksBackAndForthBetweenLinks) {
  const SeekStep steps[] = {{3, 0.5, false}, {0, 0.25, false}, {1, 0.75, false}, {2, 0.0, true},
                            {1, 0.5, false}, {0, 0.0, true},   {3, 0.1, false},  {1, 0.0, true},
                            {0, 0.9, false}, {3, 0.0, true},   {0, 0.1, false},  {2, 0.99, false}};
  constexpr ogg_int64_t kFrames = 3000;
  std::vector<Link> links = LinksPlayedAlone();
  std::vector<unsigned char> bytes = Chain();
  DirectDecoder chain(bytes, true);
  ASSERT_TRUE(chain.opened());
  ASSERT_EQ(ov_streams(chain.file()), kLinks);

  for (const SeekStep& step : steps) {
    const Link& link = links[step.link];
    SCOPED_TRACE(std::string(kLinkFixtures[step.link]) + (step.raw ? " raw" : " pcm") + " at " +
                 std::to_string(step.fraction));
    ogg_int64_t sample = static_cast<ogg_int64_t>(step.fraction * link.samples);
    if (step.raw) {
      ogg_int64_t offset = 0;
      for (int i = 0; i < step.link; ++i) offset += ov_raw_total(chain.file(), i);
      ASSERT_EQ(ov_raw_seek(chain.file(), offset), 0);
      sample = 0;
    } else {
      ASSERT_EQ(ov_pcm_seek(chain.file(), link.first_sample + sample), 0);
    }
    ASSERT_EQ(ov_pcm_tell(chain.file()), link.first_sample + sample);
    ExpectLinkAt(chain, link, step.link, sample, std::min(kFrames, link.samples - sample));
  }

  // Every link still answers for itself, the current one or not.
  for (int i = 0; i < kLinks; ++i) {
    SCOPED_TRACE(kLinkFixtures[i]);
    const vorbis_info* vi = ov_info(chain.file(), i);
    ASSERT_NE(vi, nullptr);
    EXPECT_EQ(vi->channels, links[i].channels);
    EXPECT_EQ(vi->rate, links[i].rate);
    EXPECT_EQ(vi->bitrate_nominal, links[i].bitrate_nominal);
    EXPECT_EQ(CommentsOf(ov_comment(chain.file(), i)), links[i].comments);
  }
}

// The plug-in over the same chain delivers each link as alone, one output
// per format.
TEST(ChainOfDifferentLinks, ThePlugInDeliversEachLinkAsAlone) {
  std::vector<Link> links = LinksPlayedAlone();
  std::vector<unsigned char> expected;
  for (const Link& link : links) expected.insert(expected.end(), link.pcm.begin(), link.pcm.end());
  PluginHarness harness;
  ASSERT_EQ(harness.Open(Chain(), HostStreamOptions{}), 1);
  ASSERT_TRUE(harness.WaitForEnd());
  EXPECT_EQ(harness.Close(), 0);
  std::vector<unsigned char> pcm = harness.host.Pcm();
  ASSERT_EQ(pcm.size(), expected.size());
  EXPECT_TRUE(pcm == expected) << "the chain differs from its links played alone";
}

// A stream over bytes whose reads fail, while armed, anywhere in [fail_from,
// fail_to): a source that goes away part way.
struct FailingStream {
  const std::vector<unsigned char>* bytes;
  size_t position = 0;
  size_t fail_from = 0;
  size_t fail_to = 0;
  bool armed = false;
};

size_t FailingRead(void* out, size_t size, size_t count, void* source) {
  FailingStream* s = static_cast<FailingStream*>(source);
  if (s->armed && s->position >= s->fail_from && s->position < s->fail_to) {
    errno = EIO;
    return 0;
  }
  size_t n = std::min(size * count, s->bytes->size() - std::min(s->position, s->bytes->size()));
  if (n) memcpy(out, s->bytes->data() + s->position, n);
  s->position += n;
  return n / size;
}

int FailingSeek(void* source, ogg_int64_t offset, int whence) {
  FailingStream* s = static_cast<FailingStream*>(source);
  ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<ogg_int64_t>(s->position)
                                                                 : static_cast<ogg_int64_t>(s->bytes->size());
  if (base + offset < 0 || base + offset > static_cast<ogg_int64_t>(s->bytes->size())) return -1;
  s->position = static_cast<size_t>(base + offset);
  return 0;
}

long FailingTell(void* source) { return static_cast<long>(static_cast<FailingStream*>(source)->position); }

// A link's headers that cannot be read again when it becomes current fail the
// seek into it with the library's code, and only that seek: once they can
// be read, the link plays as alone, and every link still answers for itself.
TEST(ChainOfDifferentLinks, ASeekIntoALinkWhoseHeadersCannotBeReadFails) {
  std::vector<Link> links = LinksPlayedAlone();
  std::vector<unsigned char> bytes = Chain();
  const int target = 1;
  size_t header_start = FixtureBytes(kLinkFixtures[0]).size();
  size_t header_end = header_start + 200;  // inside the first header page
  ASSERT_LT(header_end, header_start + FixtureBytes(kLinkFixtures[target]).size());
  FailingStream stream{&bytes};
  const ov_callbacks callbacks = {FailingRead, FailingSeek, nullptr, FailingTell};
  DirectDecoder chain(&stream, callbacks);
  ASSERT_TRUE(chain.opened());
  const Link& link = links[target];
  ogg_int64_t sample = link.samples / 2;

  // A read that fails, then a changed stream (a header page whose checksum
  // no longer holds), then the stream as Open read it.
  stream.fail_from = header_start;
  stream.fail_to = header_end;
  stream.armed = true;
  EXPECT_EQ(ov_pcm_seek(chain.file(), link.first_sample + sample), OV_EREAD);
  stream.armed = false;
  bytes[header_start + 100] ^= 0x5a;
  EXPECT_EQ(ov_pcm_seek(chain.file(), link.first_sample + sample), OV_EBADLINK);
  bytes[header_start + 100] ^= 0x5a;
  for (int i = 0; i < kLinks; ++i) {
    EXPECT_EQ(ov_info(chain.file(), i)->channels, links[i].channels) << kLinkFixtures[i];
  }
  ASSERT_EQ(ov_pcm_seek(chain.file(), link.first_sample + sample), 0);
  ExpectLinkAt(chain, link, target, sample, 3000);
}

// ---------------------------------------------------------------- a chain of many short links

// Links of 0.3 s at 8 kHz, about 3 kB each. The library's open recursed once
// per link, and some 1,000 levels fill a 256 KiB stack: a sanitized build,
// four times slower and with larger frames, overflows it with fewer.
const char* const kShortLinkFixtures[] = {"title_none.ogg", "title_utf8.ogg"};
#ifdef CHAIN_SANITIZED
constexpr int kManyLinks = 5000;
#else
constexpr int kManyLinks = 20000;
#endif
constexpr size_t kSmallStackBytes = 256 * 1024;
constexpr uint32_t kFirstSerial = 0x10000;

struct ShortLink {
  std::vector<unsigned char> bytes;
  std::vector<unsigned char> pcm;  // played alone
  ogg_int64_t samples = 0;
  long rate = 0;
};

const std::vector<ShortLink>& ShortLinks() {
  static const std::vector<ShortLink> links = [] {
    std::vector<ShortLink> out;
    for (const char* fixture : kShortLinkFixtures) {
      ShortLink link;
      link.bytes = FixtureBytes(fixture);
      DirectDecoder alone(link.bytes, true);
      EXPECT_TRUE(alone.opened()) << fixture;
      link.samples = ov_pcm_total(alone.file(), 0);
      link.rate = ov_info(alone.file(), 0)->rate;
      EXPECT_EQ(ov_info(alone.file(), 0)->channels, 1) << fixture;
      const unsigned char* pcm;
      long bytes;
      while (alone.Next(&pcm, &bytes)) link.pcm.insert(link.pcm.end(), pcm, pcm + bytes);
      out.push_back(std::move(link));
    }
    return out;
  }();
  return links;
}

const ShortLink& ShortLinkOf(int link) { return ShortLinks()[link % ShortLinks().size()]; }

const std::vector<unsigned char>& ManyLinks() {
  static const std::vector<unsigned char> chain = [] {
    std::vector<std::vector<unsigned char>> sources;
    for (const ShortLink& link : ShortLinks()) sources.push_back(link.bytes);
    return ChainOfLinks(sources, kManyLinks, kFirstSerial);
  }();
  return chain;
}

ogg_int64_t FirstSampleOf(int link) {
  ogg_int64_t sample = 0;
  for (int i = 0; i < link; ++i) sample += ShortLinkOf(i).samples;
  return sample;
}

// Reads frames (mono) from the decoder's position and compares them with the
// link played alone from sample.
void ExpectShortLinkAt(DirectDecoder& chain, int link, ogg_int64_t sample, ogg_int64_t frames) {
  const ShortLink& alone = ShortLinkOf(link);
  std::vector<unsigned char> got;
  const unsigned char* pcm;
  long bytes;
  while (got.size() < static_cast<size_t>(frames) * 2 && chain.Next(&pcm, &bytes)) {
    ASSERT_EQ(chain.link(), link) << "a block of another link";
    got.insert(got.end(), pcm, pcm + bytes);
  }
  ASSERT_EQ(got.size(), static_cast<size_t>(frames) * 2) << "link " << link << " ended early or ran on";
  EXPECT_EQ(memcmp(got.data(), alone.pcm.data() + sample * 2, got.size()), 0)
      << "link " << link << " from sample " << sample << " differs from the link played alone";
}

// The library opens the chain on a small stack with every link where it was
// made: its offset, serial number and length; it plays a middle link from a
// seek, and the last link whole, as each is alone.
TEST(ManyShortLinks, OpenOnASmallStackAndPlayEachLinkAsAlone) {
  const std::vector<unsigned char>& bytes = ManyLinks();
  HostThread small_stack(
      [&] {
        DirectDecoder chain(bytes, true);
        ASSERT_TRUE(chain.opened());
        ASSERT_EQ(ov_streams(chain.file()), kManyLinks);
        ogg_int64_t offset = 0;
        for (int i = 0; i < kManyLinks; ++i) {
          const ShortLink& alone = ShortLinkOf(i);
          ASSERT_EQ(chain.file()->offsets[i], offset) << "link " << i;
          ASSERT_EQ(ov_serialnumber(chain.file(), i), static_cast<long>(kFirstSerial + i)) << "link " << i;
          ASSERT_EQ(ov_pcm_total(chain.file(), i), alone.samples) << "link " << i;
          offset += static_cast<ogg_int64_t>(alone.bytes.size());
        }

        const int middle = kManyLinks / 2 + 1;
        const ogg_int64_t into = ShortLinkOf(middle).samples / 3;
        ASSERT_EQ(ov_pcm_seek(chain.file(), FirstSampleOf(middle) + into), 0);
        ExpectShortLinkAt(chain, middle, into, ShortLinkOf(middle).samples - into);

        const int last = kManyLinks - 1;
        ASSERT_EQ(ov_pcm_seek(chain.file(), FirstSampleOf(last)), 0);
        ExpectShortLinkAt(chain, last, 0, ShortLinkOf(last).samples);
        const unsigned char* pcm;
        long got;
        EXPECT_FALSE(chain.Next(&pcm, &got)) << "more than the last link's samples";
      },
      kSmallStackBytes);
}

// Where ov_time_seek lands in the chain for a time in milliseconds, in the
// library's own arithmetic: its time totals are sums of doubles, so a time
// that names a whole sample may land one short of it.
ogg_int64_t TimeSeekLanding(unsigned int ms, int* link) {
  const double seconds = ms * 0.001;
  double time_total = 0;
  ogg_int64_t pcm_total = 0;
  for (*link = 0; *link < kManyLinks; ++*link) {
    const ShortLink& alone = ShortLinkOf(*link);
    double add = static_cast<double>(alone.samples) / static_cast<double>(alone.rate);
    if (seconds < time_total + add) break;
    time_total += add;
    pcm_total += alone.samples;
  }
  return pcm_total + static_cast<ogg_int64_t>((seconds - time_total) * static_cast<double>(ShortLinkOf(*link).rate));
}

// The chain's PCM from sample (in link) on, bytes of it, from the links played alone.
std::vector<unsigned char> LinksAloneFrom(int link, ogg_int64_t sample, size_t bytes) {
  std::vector<unsigned char> out;
  size_t from = static_cast<size_t>(sample - FirstSampleOf(link)) * 2;
  for (; out.size() < bytes && link < kManyLinks; ++link, from = 0) {
    const std::vector<unsigned char>& pcm = ShortLinkOf(link).pcm;
    out.insert(out.end(), pcm.begin() + static_cast<ptrdiff_t>(from), pcm.end());
  }
  if (out.size() > bytes) out.resize(bytes);
  return out;
}

// Through the plug-in: Open on a small stack reads the chain about once, in
// 64 KiB host reads, and playback from a seek into a middle link, then from
// a seek into the last link to the end, gives the links as alone.
TEST(ManyShortLinks, ThePlugInOpensOnASmallStackReadingTheChainOnce) {
  const std::vector<unsigned char>& bytes = ManyLinks();
  const unsigned int middle_ms = static_cast<unsigned int>(FirstSampleOf(kManyLinks / 2 + 1) * 1000 /
                                                           ShortLinkOf(0).rate) + 100;
  const unsigned int last_ms = static_cast<unsigned int>(FirstSampleOf(kManyLinks - 1) * 1000 /
                                                         ShortLinkOf(0).rate) + 150;
  int middle = 0, last = 0;
  const ogg_int64_t middle_sample = TimeSeekLanding(middle_ms, &middle);
  const ogg_int64_t last_sample = TimeSeekLanding(last_ms, &last);
  ASSERT_EQ(middle, kManyLinks / 2 + 1);
  ASSERT_EQ(last, kManyLinks - 1);

  PluginHarness harness;
  // The decoding thread waits until Open has returned, so that the counts
  // are Open's alone.
  TestEvent opened;
  static thread_local bool t_opening = false;
  harness.host.on_read = [&] {
    if (!t_opening) opened.Wait();
  };
  constexpr int kBlocksFromTheMiddle = 3;
  int blocks = 0;
  harness.host.on_write = [&](const OutputBlock&) {
    if (++blocks == kBlocksFromTheMiddle) harness.instance.Seek(&harness.instance, last_ms);
  };
  int result = 0;
  int64_t reads = 0, bytes_read = 0;
  {
    HostThread small_stack(
        [&] {
          t_opening = true;
          result = harness.Open(bytes, HostStreamOptions{}, "many.ogg", middle_ms);
          reads = harness.host.ReadCalls();
          bytes_read = harness.host.BytesRead();
          opened.Set();
        },
        kSmallStackBytes);
  }
  ASSERT_EQ(result, 1);
  const int64_t size = static_cast<int64_t>(bytes.size());
  EXPECT_LE(reads, size / kAdaptorBlockBytes + 2 * kManyLinks) << "host reads of Open";
  EXPECT_LE(bytes_read, 2 * size) << "bytes read by Open";
  ASSERT_TRUE(harness.WaitForEnd());
  EXPECT_EQ(harness.Close(), 0);

  // The seek into the last link is taken before the block after the one
  // whose write asked for it.
  std::vector<HostCall> writes = harness.Writes();
  std::vector<unsigned char> pcm = harness.host.Pcm();
  ASSERT_GT(writes.size(), static_cast<size_t>(kBlocksFromTheMiddle));
  size_t last_from = 0;
  for (int i = 0; i < kBlocksFromTheMiddle; ++i) last_from += static_cast<size_t>(writes[i].byte_count);
  EXPECT_LT(writes[kBlocksFromTheMiddle - 1].position_ms, static_cast<int>(last_ms));
  EXPECT_GT(writes[kBlocksFromTheMiddle].position_ms, static_cast<int>(last_ms));
  std::vector<unsigned char> from_middle(pcm.begin(), pcm.begin() + static_cast<ptrdiff_t>(last_from));
  EXPECT_TRUE(from_middle == LinksAloneFrom(middle, middle_sample, last_from))
      << "from the seek into link " << middle << " the PCM differs from the links played alone";
  std::vector<unsigned char> from_last(pcm.begin() + static_cast<ptrdiff_t>(last_from), pcm.end());
  EXPECT_TRUE(from_last == LinksAloneFrom(last, last_sample, SIZE_MAX))
      << "from the seek into the last link the PCM differs from the link played alone";
}

}  // namespace
