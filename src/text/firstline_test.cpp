#include <gtest/gtest.h>

#include "support/textfile.h"
#include "text/textstore.h"

namespace ftindex {
namespace {

TEST(FirstLine, EndsAtANewlineTheNextDocumentOrTheEndOfTheFile) {
  testing::TextFile t;
  // TEXTFILE: TAG "Title\nbody\n" TAG "one line" TAG TAG "last"
  for (const char* document : {"Title\nbody\n", "one line", "", "last"})
    ASSERT_TRUE(appendDocument(t.store(), document).ok());
  struct Case {
    TEXTPTR start;
    size_t maxBytes;
    std::optional<std::string> line;
  };
  const Case cases[] = {
      {0, 80, "Title"},   {12, 80, "one line"}, {21, 80, ""},
      {22, 80, "last"},   {12, 3, "one"},       {22, 4, "last"},
      {1, 80, std::nullopt},  // inside a document: no TAG there
      {27, 80, std::nullopt},  // past the end of the file
      {-5, 80, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(firstLine(t.store(), c.start, c.maxBytes), c.line) << "at " << c.start;
}

}  // namespace
}  // namespace ftindex
