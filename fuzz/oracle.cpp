/*
 * Steps a direct decode forward once for each block that is compared, and fails the run where the
 * two differ. An OutputOpen is only remembered until the next block, which checks it against the
 * start of a new logical stream. A seek goes to the direct decode as well and lets the next
 * block's position go back. Where the rules give up comparing after a seek, that lasts for the
 * rest of the run, while positions and repeated OutputOpen calls are still checked.
 */
#include "fuzz/oracle.h"

#include <string.h>

#include "fuzz/fuzz_checks.h"

Oracle::Oracle(const uint8_t* stream, size_t size, bool seekable, ComparisonRules rules)
    : reference_(stream, size, seekable), rules_(rules) {}

void Oracle::CheckOpen(int opened) {
  if (!rules_.same_open || (opened == 1) == reference_.opened()) return;
  FuzzFailf("oracle: Open returned %d, but the direct decode %s the stream", opened,
            reference_.opened() ? "opens" : "refuses");
}

void Oracle::OnSeek(unsigned int target_ms) {
  seek_since_block_ = true;
  if (!rules_.after_seeks) comparing_ = false;
  // Only noted here: the direct decode seeks when its next block is asked for, so of two seeks
  // before the same block the later one counts.
  reference_.Seek(target_ms);
}

void Oracle::OnOutputOpen(int rate, int channels) {
  if (open_pending_) FuzzFailf("oracle: block %d: a second OutputOpen with no block after the first", blocks_);
  open_pending_ = true;
  open_rate_ = rate;
  open_channels_ = channels;
}

void Oracle::OnBlock(const OutputBlock& block) {
  const int index = blocks_++;
  const bool opened_here = open_pending_;
  open_pending_ = false;
  // Equal positions pass, and so does a first block at any position, because seek_since_block_
  // starts out true.
  if (!seek_since_block_ && block.position_ms < last_position_ms_) {
    FuzzFailf("oracle: block %d: position %d ms after %d ms, with no seek between", index,
              block.position_ms, last_position_ms_);
  }
  seek_since_block_ = false;
  last_position_ms_ = block.position_ms;
  if (!comparing_) return;

  ReferenceBlock expected;
  if (!reference_.Next(&expected)) {
    FuzzFailf("oracle: block %d (%d bytes): the direct decode ended after %d blocks", index,
              block.byte_count, reference_.blocks());
  }
  if (opened_here != expected.new_link) {
    FuzzFailf("oracle: block %d: %s, but the direct decode's block %s a new logical stream", index,
              opened_here ? "OutputOpen came before it" : "no OutputOpen before it",
              expected.new_link ? "begins" : "does not begin");
  }
  if (opened_here && (open_rate_ != static_cast<int>(expected.rate) || open_channels_ != expected.channels)) {
    FuzzFailf("oracle: block %d: OutputOpen(%d Hz, %d channels), the direct decode has %ld Hz, %d channels",
              index, open_rate_, open_channels_, expected.rate, expected.channels);
  }
  const auto* pcm = static_cast<const unsigned char*>(block.pcm);
  long common = block.byte_count < expected.bytes ? block.byte_count : expected.bytes;
  long first = 0;
  while (first < common && pcm[first] == expected.pcm[first]) ++first;
  if (first < common) {
    // Back to the even byte where the 16-bit sample starts: a difference at byte 5 prints the
    // sample in bytes 4 and 5, low byte first.
    long sample = first & ~1L;
    FuzzFailf("oracle: block %d differs from the direct decode at byte %ld of %d: sample %d, direct %d",
              index, first, block.byte_count,
              static_cast<int16_t>(pcm[sample] | (pcm[sample + 1] << 8)),
              static_cast<int16_t>(expected.pcm[sample] | (expected.pcm[sample + 1] << 8)));
  }
  if (block.byte_count != expected.bytes) {
    FuzzFailf("oracle: block %d holds %d bytes, the direct decode's %ld (equal as far as both go)", index,
              block.byte_count, expected.bytes);
  }
}

void Oracle::OnOutputClose() {
  // Close or Shutdown may have stopped the thread: then any prefix is right.
  if (!rules_.whole_stream || !comparing_ || stopping_.load()) return;
  // A block found here has already been counted, hence the minus one below: after 12 equal blocks
  // a 13th makes the count 13, and the message names block 12, counted from 0.
  ReferenceBlock expected;
  if (reference_.Next(&expected)) {
    FuzzFailf("oracle: playback ended after %d blocks by itself, but the direct decode has block %d (%ld bytes)",
              blocks_, reference_.blocks() - 1, expected.bytes);
  }
}
