// The Windows-1252 codec with its "&#N;" references: what is encoded comes back, and any bytes
// decode and expand without harm.
#include "fuzz_support.h"
#include "runtime/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace labdesk;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::u16string decoded = decodeWindows1252(bytes);
  if (encodeWindows1252(decoded) != bytes) fuzz::fail("bytes do not survive decode and encode");
  static_cast<void>(expandCharacterReferences(decoded));

  const std::u16string text = fuzz::textOf(data, size);
  // A reference typed literally may stand for a character: only texts without one come back.
  if (text.find(u"&#") == std::u16string::npos) {
    const std::u16string back =
        expandCharacterReferences(decodeWindows1252(encodeWindows1252(text)));
    if (back != text) fuzz::fail("text does not survive encode, decode and expand");
  }
  return 0;
}
