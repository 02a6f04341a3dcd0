// The files in tests/fixtures/, read whole, with no test framework needed to read them.
#pragma once

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace labdesk::testing {

// A fixture's path from its place below tests/fixtures/, such as "session/notes_Ann_Lee.txt".
inline std::string fixturePath(std::string_view relativePath) {
  return std::string(LABDESK_FIXTURES) + "/" + std::string(relativePath);
}

// A fixture's bytes. One that cannot be read throws, naming it, so that the test stops there and
// not at a comparison with an empty text.
inline std::string fixtureBytes(std::string_view relativePath) {
  const std::string path = fixturePath(relativePath);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the fixture " + path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace labdesk::testing
