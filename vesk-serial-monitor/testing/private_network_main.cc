// Entry point of the test binaries that use the fixed control port: each test
// process runs in a private network namespace (see private_network.h).
#include <gtest/gtest.h>

#include <cstdio>

#include "testing/private_network.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!GTEST_FLAG_GET(list_tests)) {
    std::string why = isolateControlPort();
    if (!why.empty()) {
      std::fprintf(stderr, "[control-port tests] %s\n", why.c_str());
      return 1;
    }
  }
  return RUN_ALL_TESTS();
}
