// The table of kept names: one place per name, and its bounds.
#include "interned_names.h"

#include <gtest/gtest.h>

#include <string>

TEST(InternedNames, OnePlacePerName) {
  InternedNames names;
  const std::string n = "n";
  const char* first = names.intern(n);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(names.intern(std::string("n")), first);
  EXPECT_NE(names.intern("m"), first);
  EXPECT_EQ(std::string_view(first, 1), "n");
  EXPECT_EQ(names.keep(n).data(), first);
}

TEST(InternedNames, KeepsNoNameBeyondItsBounds) {
  InternedNames names;
  const std::string tooLong(InternedNames::kMaxNameLength + 1, 'x');
  EXPECT_EQ(names.intern(tooLong), nullptr);
  EXPECT_EQ(names.keep(tooLong).data(), tooLong.data());  // the caller's own text

  const char* early = names.intern("early");
  for (size_t i = 1; i < InternedNames::kMaxNames; ++i) ASSERT_NE(names.intern("v" + std::to_string(i)), nullptr);
  EXPECT_EQ(names.intern("late"), nullptr);
  EXPECT_EQ(names.intern("early"), early);  // names kept before stay found
}
