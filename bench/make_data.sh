#!/usr/bin/env bash
# Generates the benchmark's input files into the folder given (default
# build/bench-data). Deterministic: sox runs in repeatable mode (-R) and
# every stream has a fixed serial number. Files already there are kept.
#
#   stereo44_q5.ogg  10 min, 2 ch, 44100 Hz, quality 5, music-like
#   mono22_q0.ogg    10 min, 1 ch, 22050 Hz, quality 0
#   six48_q3.ogg     10 min, 6 ch, 48000 Hz, quality 3
#   chain200.ogg     200 links of 1 s, 2 ch, 44100 Hz, quality 3 (seekable chain)
#   single200.ogg    the same 200 s of audio as one link
#   short10.ogg      10 s, 2 ch, 44100 Hz, quality 5 (for many Open/Close cycles)
#   links100.ogg, links1000.ogg, links5000.ogg, links20000.ogg
#                    seekable chains of that many short links (about 3 KB
#                    each, two fixtures in turn, each link with a serial
#                    number of its own), for the cost of Open of a long chain
#
# Needs: sox, oggenc (vorbis-tools), python3.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=${1:-"$ROOT/build/bench-data"}
mkdir -p "$OUT"
cd "$OUT"
OUT=$PWD
TMP="$(mktemp -d "$OUT/tmp.XXXXXX")"
trap 'rm -rf "$TMP"' EXIT

# Sixteen chords (three note frequencies each, Hz), 1.5 s apiece: 24 s of
# progression that repeats under a noise bed that never repeats.
CHORDS=(
  "261.63 329.63 196.00" "220.00 261.63 329.63" "174.61 220.00 261.63" "196.00 246.94 293.66"
  "293.66 349.23 220.00" "246.94 293.66 392.00" "261.63 329.63 392.00" "196.00 246.94 293.66"
  "329.63 392.00 246.94" "220.00 277.18 329.63" "293.66 369.99 220.00" "196.00 246.94 293.66"
  "174.61 220.00 261.63" "164.81 196.00 246.94" "146.83 174.61 220.00" "196.00 246.94 293.66"
)

# progression OUT RATE CHANNELS: the 24 s progression at the given rate.
progression() {
  local out=$1 rate=$2 chans=$3 i=0 mix
  if [ "$chans" -eq 2 ]; then
    mix=("1v0.30,2v0.20,3v0.14" "1v0.18,2v0.26,3v0.20")
  else
    mix=("1v0.28,2v0.24,3v0.18")
  fi
  local parts=()
  for chord in "${CHORDS[@]}"; do
    read -r f1 f2 f3 <<<"$chord"
    sox -R -V1 -r "$rate" -c 3 -n -b 16 "$TMP/seg$i.wav" \
      synth 1.5 sine "$f1" sine "$f2" triangle "$f3" \
      remix "${mix[@]}" fade t 0.02 1.5 0.08
    parts+=("$TMP/seg$i.wav")
    i=$((i + 1))
  done
  sox -R -V1 "${parts[@]}" "$out"
}

# music OUT RATE CHANNELS SECONDS: the progression repeated, over pink noise
# with a slow tremolo, so that no two stretches are alike.
music() {
  local out=$1 rate=$2 chans=$3 seconds=$4
  progression "$TMP/prog_${rate}_${chans}.wav" "$rate" "$chans"
  local repeats=$(( (seconds + 23) / 24 - 1 ))
  sox -R -V1 "$TMP/prog_${rate}_${chans}.wav" "$TMP/tone.wav" repeat "$repeats" trim 0 "$seconds"
  sox -R -V1 -r "$rate" -c "$chans" -n -b 16 "$TMP/noise.wav" \
    synth "$seconds" pinknoise vol 0.05 tremolo 0.3 60
  sox -R -V1 -m "$TMP/tone.wav" "$TMP/noise.wav" "$out"
}

# encode_music NAME RATE CHANNELS SECONDS QUALITY SERIAL: music() encoded as
# NAME, unless NAME is there already.
encode_music() {
  local name=$1 rate=$2 chans=$3 seconds=$4 quality=$5 serial=$6
  [ ! -f "$name" ] || return 0
  music "$TMP/music.wav" "$rate" "$chans" "$seconds"
  oggenc -Q -q "$quality" --serial "$serial" -o "$TMP/out.ogg" "$TMP/music.wav"
  mv "$TMP/out.ogg" "$name"
  echo "bench data: $name"
}

encode_music stereo44_q5.ogg 44100 2 600 5 501
encode_music short10.ogg 44100 2 10 5 505
encode_music mono22_q0.ogg 22050 1 600 0 502

if [ ! -f six48_q3.ogg ]; then
  # One slowly swept tone per channel plus noise; raw input keeps the
  # channel order as generated.
  sox -R -V1 -r 48000 -c 6 -n -b 16 "$TMP/six.wav" synth 600 \
    sine 200-260 sine 300-390 sine 400-520 sine 500-650 sine 600-780 sine 50-65 \
    vol 0.4 tremolo 0.2 40
  sox -R -V1 -r 48000 -c 6 -n -b 16 "$TMP/six_noise.wav" synth 600 pinknoise vol 0.03
  sox -R -V1 -m "$TMP/six.wav" "$TMP/six_noise.wav" -t raw -e signed-integer -b 16 -L "$TMP/six.raw"
  oggenc -Q -q 3 --serial 503 -r -B 16 -C 6 -R 48000 --raw-endianness 0 -o "$TMP/out.ogg" "$TMP/six.raw"
  mv "$TMP/out.ogg" six48_q3.ogg
  echo "bench data: six48_q3.ogg"
fi

if [ ! -f chain200.ogg ] || [ ! -f single200.ogg ]; then
  music "$TMP/chain.wav" 44100 2 200
  oggenc -Q -q 3 --serial 504 -o "$TMP/single.ogg" "$TMP/chain.wav"
  : > "$TMP/chain.ogg"
  for i in $(seq 0 199); do
    sox -R -V1 "$TMP/chain.wav" "$TMP/link.wav" trim "$i" 1
    oggenc -Q -q 3 --serial $((10000 + i)) -o "$TMP/link.ogg" "$TMP/link.wav"
    cat "$TMP/link.ogg" >> "$TMP/chain.ogg"
  done
  mv "$TMP/single.ogg" single200.ogg
  mv "$TMP/chain.ogg" chain200.ogg
  echo "bench data: chain200.ogg, single200.ogg"
fi

# Copies, not encodes: the 20,000 links (about 60 MB) take some 25 s.
for count in 100 1000 5000 20000; do
  [ ! -f "links$count.ogg" ] || continue
  python3 "$ROOT/tools/ogg/make_chain.py" "$TMP/out.ogg" "$count" \
    "$ROOT/tests/fixtures/title_none.ogg" "$ROOT/tests/fixtures/title_utf8.ogg"
  mv "$TMP/out.ogg" "links$count.ogg"
  echo "bench data: links$count.ogg"
done
