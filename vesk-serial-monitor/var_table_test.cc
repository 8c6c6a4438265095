// The scope variable table under concurrent creation, growth and reads.
#include "var_table.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "env.h"

namespace {

size_t hashOf(const std::string& name) { return NameHash{}(name); }

TEST(VarTable, ReadsWritesAndAbsentNames) {
  VarTable table;
  EXPECT_EQ(table.get("x", hashOf("x")), std::nullopt) << "an empty table holds nothing";
  EXPECT_FALSE(table.assign("x", hashOf("x"), 1)) << "assign never creates";
  table.set("x", hashOf("x"), -5);
  table.set("x", hashOf("x"), 7);
  EXPECT_TRUE(table.assign("x", hashOf("x"), 9));
  EXPECT_EQ(table.get("x", hashOf("x")), 9);
  // Equal hashes, different names: both kept apart.
  table.set("a", 42, 1);
  table.set("b", 42, 2);
  EXPECT_EQ(table.get("a", 42), 1);
  EXPECT_EQ(table.get("b", 42), 2);
  EXPECT_EQ(table.get("c", 42), std::nullopt);
}

// Threads create their own variables (the table grows many times meanwhile)
// while reading and writing a shared one; nothing is lost.
TEST(VarTable, ConcurrentCreationGrowthAndReads) {
  VarTable table;
  constexpr int kThreads = 4, kEach = 400;
  const std::string shared = "shared";
  table.set(shared, hashOf(shared), 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        const std::string name = "v" + std::to_string(t) + "_" + std::to_string(i);
        table.set(name, hashOf(name), i);
        EXPECT_EQ(table.get(name, hashOf(name)), i);
        EXPECT_TRUE(table.get(shared, hashOf(shared)).has_value());
        table.set(shared, hashOf(shared), i);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kEach; ++i) {
      const std::string name = "v" + std::to_string(t) + "_" + std::to_string(i);
      ASSERT_EQ(table.get(name, hashOf(name)), i) << name;
    }
  }
}

}  // namespace
