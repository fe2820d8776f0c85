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

#include "reference/direct_decode.h"
#include "tests/support/generated_streams.h"
#include "tests/support/test_support.h"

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

}  // namespace
