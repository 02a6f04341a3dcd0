// The intent's format: an intent reads back as it was written, and nothing else reads as one. The
// start-up recovery adds to and cuts from the record files what an intent says.
#include "platform/intent_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/intent_bytes.h"

namespace labdesk {
namespace {

using namespace std::string_literals;
using testing::framedIntent;
using testing::joinedRuns;

// The master and send files' blocks of one response: they share their first byte and their line
// end, so the send file's part holds only the byte between.
const std::string kBody = "labdesk intent 2\n2\n5 4 2 1 0 0\n7 4 2 1 1 2\n/mm\0ab\r\n/ss\0c"s;
const std::vector<IntentFile> kFiles = {{u"m", "/m", 5, "ab\r\n"}, {u"s", "/s", 7, "ac\r\n"}};

TEST(IntentRecord, ReadsBackAsWrittenWhateverFollowsIt) {
  const std::vector<IntentFileView> views = {kFiles[0].view(), kFiles[1].view()};
  const std::string written = joinedRuns(encodeIntent(views));
  EXPECT_EQ(written, framedIntent(kBody));
  EXPECT_EQ(decodeIntent(written), kFiles);
  // Bytes left from a longer, earlier intent.
  EXPECT_EQ(decodeIntent(written + "labdesk intent 2\n1\n"), kFiles);
}

TEST(IntentRecord, WhatTheWriterWouldNotWriteIsNoIntent) {
  const std::string whole = framedIntent(kBody);
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"torn: its last byte missing", whole.substr(0, whole.size() - 1)},
      {"cleared over", "0\n" + whole.substr(2)},
      {"another hash",
       [&] {
         std::string changed = whole;
         changed[changed.size() - 2] ^= 1;
         return changed;
       }()},
      {"another header", framedIntent("labdesk intent 1" + kBody.substr(16))},
      {"a number with a leading zero",
       framedIntent("labdesk intent 2\n2\n05 4 2 1 0 0\n7 4 2 1 1 2\n/mm\0ab\r\n/ss\0c"s)},
      {"ends shared short of what they share",
       framedIntent("labdesk intent 2\n2\n5 4 2 1 0 0\n7 4 2 1 0 2\n/mm\0ab\r\n/ss\0ac"s)},
      {"one file named twice",
       framedIntent("labdesk intent 2\n2\n5 4 2 1 0 0\n7 4 2 1 1 2\n/mm\0ab\r\n/ms\0c"s)},
      {"bytes left over", framedIntent(kBody + "x")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decodeIntent(c.bytes), std::nullopt) << c.name;
  }
}

}  // namespace
}  // namespace labdesk
