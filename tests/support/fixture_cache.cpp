/*
 * Keeps decodes and generated streams in function-local maps, so that repeated requests cost one
 * lookup. The references handed out stay valid as entries are added, because std::map does not
 * move its elements.
 */
#include "tests/support/fixture_cache.h"

#include <string>

#include "tests/support/generated_streams.h"
#include "tests/support/test_support.h"

const DirectDecode& FixtureDecode(const char* fixture, bool seekable) {
  static std::map<std::pair<std::string, bool>, DirectDecode> cache;
  // The seekable flag is part of the key because the two modes record different results.
  return Memoised(cache, std::make_pair(std::string(fixture), seekable),
                  [&] { return DecodeDirectly(FixtureBytes(fixture), seekable); });
}

const std::vector<unsigned char>& LongerStream(const char* fixture) {
  static std::map<std::string, std::vector<unsigned char>> cache;
  return Memoised(cache, std::string(fixture), [&] { return LongerThanTheAdaptorBuffer(fixture); });
}

const DirectDecode& LongerStreamDecode(const char* fixture) {
  static std::map<std::string, DirectDecode> cache;
  return Memoised(cache, std::string(fixture), [&] { return DecodeDirectly(LongerStream(fixture), true); });
}
