// What several cases of a suite compare against, made once per run: the
// direct decodes of fixtures and the longer streams made from them.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "reference/direct_decode.h"

// The value make() gives for key, made the first time the key is asked for
// and kept in cache for the rest of the run. Not for use from more than one
// thread.
template <typename Key, typename Value, typename Make>
const Value& Memoised(std::map<Key, Value>& cache, const Key& key, Make make) {
  auto found = cache.find(key);
  if (found == cache.end()) found = cache.emplace(key, make()).first;
  return found->second;
}

// The direct decode of a fixture, seekable or not.
const DirectDecode& FixtureDecode(const char* fixture, bool seekable);
// LongerThanTheAdaptorBuffer(fixture), and its direct decode as a stream that
// can seek.
const std::vector<unsigned char>& LongerStream(const char* fixture);
const DirectDecode& LongerStreamDecode(const char* fixture);
