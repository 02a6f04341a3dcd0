// The intent format, on which the start-up recovery decides what to add to or cut from the record
// files. Any bytes decode without harm, and what decodes is exactly what re-encodes to those bytes:
// taken as they come, and framed as an intent with its hash (so that the fuzzer reaches past the
// hash into the lines and lengths). An intent built from the input reads back as it was, names no
// file twice, and neither a torn copy of it, nor one torn or cleared over an earlier intent, reads
// as any other intent.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/intent_record.h"
#include "support/intent_bytes.h"

namespace labdesk::fuzz {
namespace {

std::string encoded(const std::vector<IntentFile>& files) {
  std::vector<IntentFileView> views;
  for (const IntentFile& file : files) views.push_back(file.view());
  return testing::joinedRuns(encodeIntent(views));
}

// What decodes re-encodes to the bytes it was read from, and names each file once.
void expectCanonical(std::string_view bytes, const std::vector<IntentFile>& files) {
  if (!bytes.starts_with(encoded(files))) fail("an intent read back encodes to other bytes");
  for (std::size_t i = 0; i < files.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (files[i].hostPath == files[j].hostPath) fail("an intent names one file twice");
    }
  }
}

void decodeAsIs(std::string_view bytes) {
  if (const auto files = decodeIntent(bytes)) expectCanonical(bytes, *files);
}

// The fuzzer's bytes taken a piece at a time; past their end, zeros and empty pieces.
class Pieces {
 public:
  explicit Pieces(std::string_view bytes) : left_(bytes) {}

  unsigned byte() {
    if (left_.empty()) return 0;
    const auto value = static_cast<unsigned char>(left_.front());
    left_.remove_prefix(1);
    return value;
  }
  std::uint64_t number() {
    std::uint64_t value = 0;
    for (int i = byte() % 9; i > 0; --i) value = value << 8 | byte();
    return value;
  }
  std::string_view piece() {
    const std::string_view taken = left_.substr(0, byte());
    left_.remove_prefix(taken.size());
    return taken;
  }
  std::string_view rest() const { return left_; }

 private:
  std::string_view left_;
};

// Up to four files, each its own (a block names a file once); the first file's block is a piece
// repeated (past a page, where the shared ends are compared a page at a time), each later one the
// first's with a span replaced by a piece, as the master and send files' blocks differ in a line or
// two.
std::vector<IntentFile> filesFrom(Pieces& pieces) {
  std::vector<IntentFile> files(1 + pieces.byte() % 4);
  for (std::size_t i = 0; i < files.size(); ++i) {
    IntentFile& file = files[i];
    file.hostPath = "/" + std::to_string(i) + "/" + std::string(pieces.piece());
    const std::string_view path = pieces.piece();
    file.path = textOf(reinterpret_cast<const std::uint8_t*>(path.data()), path.size());
    file.sizeBefore = pieces.number();
    if (i == 0) {
      const std::string_view unit = pieces.piece();
      for (unsigned times = 1 + pieces.byte() % 64; times > 0; --times) file.bytes += unit;
    } else {
      file.bytes = files[0].bytes;
      const unsigned high = pieces.byte();
      const std::size_t at = (high << 8 | pieces.byte()) % (file.bytes.size() + 1);
      const std::size_t cut = pieces.byte();
      file.bytes.replace(at, cut, pieces.piece());
    }
    if (file.bytes.empty()) file.bytes = "\r\n";
  }
  return files;
}

void expectNotAnIntent(std::string_view bytes, const char* what) {
  if (decodeIntent(bytes)) fail(what);
}

void roundTrip(Pieces& pieces) {
  const std::vector<IntentFile> files = filesFrom(pieces);
  const std::string intent = encoded(files);
  if (decodeIntent(intent) != files) fail("an intent does not read back as it was written");
  // Bytes after it are left from earlier intents.
  if (decodeIntent(intent + std::string(pieces.rest())) != files) {
    fail("what follows an intent changes it");
  }
  for (const std::size_t torn :
       {std::size_t{0}, std::size_t{1}, intent.size() / 2, intent.size() - 1}) {
    expectNotAnIntent(std::string_view(intent).substr(0, torn), "a torn intent reads as one");
  }

  // An earlier, longer intent of other blocks that the new one is written over.
  std::vector<IntentFile> earlierFiles = files;
  earlierFiles[0].bytes += std::string(1 + intent.size() / 2, '~');
  const std::string earlier = encoded(earlierFiles);
  for (const std::size_t torn : {std::size_t{1}, intent.size() / 2, intent.size() - 1}) {
    std::string over = earlier;
    over.replace(0, torn, intent, 0, torn);
    // Only where the bytes happen to be the whole of one of the two may it read as that one.
    const std::optional<std::vector<IntentFile>> read = decodeIntent(over);
    if (read && read != earlierFiles && read != files) {
      fail("an intent torn over an earlier one reads as another");
    }
  }
  std::string cleared = intent;
  cleared.replace(0, kClearedIntent.size(), kClearedIntent);
  expectNotAnIntent(cleared, "a cleared intent reads as one");
}

}  // namespace
}  // namespace labdesk::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace labdesk::fuzz;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  decodeAsIs(bytes);
  decodeAsIs(labdesk::testing::framedIntent(bytes));
  Pieces pieces(bytes);
  roundTrip(pieces);
  return 0;
}
