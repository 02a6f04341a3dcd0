// numericValue and convertToNumber on any text: a number or a failure, nothing else.
#include "fuzz_support.h"
#include "runtime/failure.h"
#include "runtime/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::u16string text = labdesk::fuzz::textOf(data, size);
  // Both converters get the same text, and each must either return a value or raise one of the two
  // failure numbers checked below.
  for (auto convert : {&labdesk::numericValue, &labdesk::convertToNumber}) {
    try {
      const double value = convert(text);
      // Each returned value also goes through numberText, so it must not crash on any value a
      // converter yields.
      static_cast<void>(labdesk::numberText(value));
    } catch (const labdesk::Failure& failure) {
      // Any other Failure number aborts the run through fuzz::fail.
      if (failure.number() != labdesk::failure::kOverflow &&
          failure.number() != labdesk::failure::kTypeMismatch) {
        labdesk::fuzz::fail("an unexpected failure number");
      }
    }
  }
  return 0;
}
