// Tests of reading and writing the project manifest.
#include "manifest.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

// Each case is parsed without a problem pointer; an exact key wins over a case variant whichever
// comes first, because fieldKey looks up the exact key before scanning.
TEST(Manifest, ReadsKeysInAnyCaseAndRefusesWrongTypes) {
  struct Case {
    const char* json;
    bool valid;
    std::string main;
    const char* why;
  };
  // A null value counts as valid and leaves the field empty, while the empty file fails because it
  // is not JSON at all.
  const Case cases[] = {
      {R"({"main": "a.kesh"})", true, "a.kesh", "exact key"},
      {R"({"Main": "a.kesh"})", true, "a.kesh", "key in another case"},
      {R"({"MAIN": "b.kesh", "main": "a.kesh"})", true, "a.kesh", "exact match wins, before"},
      {R"({"main": "a.kesh", "mAiN": "b.kesh"})", true, "a.kesh", "exact match wins, after"},
      {R"({"main": null, "other": 5})", true, "", "null and unknown keys"},
      {R"({})", true, "", "empty object"},
      {R"({"main": 3})", false, "", "number for a text"},
      {R"({"Name": ["x"]})", false, "", "wrong type under a case-variant key"},
      {R"({"dependencies": ["pid"]})", false, "", "dependencies not an object"},
      {R"({"dependencies": {"pid": 1}})", false, "", "dependency file not a text"},
      {R"({"main": "a.kesh",)", false, "", "broken JSON"},
      {R"([1, 2])", false, "", "not an object"},
      {"", false, "", "empty file"},
  };
  for (const auto& c : cases) {
    auto m = parseManifest(c.json);
    EXPECT_EQ(m.has_value(), c.valid) << c.why;
    if (m) {
      EXPECT_EQ(m->Main, c.main) << c.why;
    }
  }
  // Every field matches in another case, but a dependency's own name keeps its case, so the map
  // holds Pid, not pid.
  auto full = parseManifest(R"({"NAME": "n", "Template": "t", "VERSION": "1", "Dependencies": {"Pid": "pid.kesh"}})");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->Name, "n");
  EXPECT_EQ(full->Template, "t");
  EXPECT_EQ(full->Version, "1");
  ASSERT_TRUE(full->Dependencies);
  EXPECT_EQ(full->Dependencies->at("Pid"), "pid.kesh");
  // Without the key, Dependencies stays empty rather than holding an empty map.
  EXPECT_FALSE(parseManifest(R"({"name": "n"})")->Dependencies) << "no key, no map";
}

TEST(Manifest, WritesFixedLayoutWithEscapes) {
  manifest m;
  m.Name = "a<b>&c";
  m.Template = "basic";
  m.Main = "src/main.kesh";
  // The map orders CYBER before pid, since upper-case letters sort before lower-case bytes, and
  // the unset Version is still written as an empty text.
  m.Dependencies = std::map<std::string, std::string>{{"pid", "pid.kesh"}, {"CYBER", "cyber.kesh"}};
  EXPECT_EQ(manifestText(m),
            "{\n"
            "  \"name\": \"a<b>&c\",\n"
            "  \"template\": \"basic\",\n"
            "  \"version\": \"\",\n"
            "  \"main\": \"src/main.kesh\",\n"
            "  \"dependencies\": {\n"
            "    \"CYBER\": \"cyber.kesh\",\n"
            "    \"pid\": \"pid.kesh\"\n"
            "  }\n"
            "}\n");

  const std::pair<std::string, std::string> escapes[] = {
      {"<>&\xe2\x80\xa8|\xe2\x80\xa9", "<>&\xe2\x80\xa8|\xe2\x80\xa9"},  // nothing JSON does not need
      {"x\xffy\xc3", "x\\ufffdy\\ufffd"},                         // each invalid byte
      {"\xef\xbf\xbd ok \xc3\xa9", "\xef\xbf\xbd ok \xc3\xa9"},   // valid text, U+FFFD itself included, stays
      {"\xef\xb7\x90\xff", "\xef\xb7\x90\\ufffd"},                // a noncharacter in the text does not confuse
      {"q\"\\\n\x01", "q\\\"\\\\\\n\\u0001"},                     // ordinary JSON escapes
  };
  for (const auto& [text, escaped] : escapes) {
    manifest e;
    e.Name = text;
    std::string written = manifestText(e);
    EXPECT_NE(written.find("\"name\": \"" + escaped + "\","), std::string::npos) << written;
    // Dependencies is left unset here, yet the writer always emits an empty object as the last
    // key.
    EXPECT_NE(written.find("\"dependencies\": {}\n}\n"), std::string::npos);
  }
  manifest round;
  round.Name = "x\xe2\x80\xa8<&>";
  round.Dependencies = std::map<std::string, std::string>{};
  // A line separator and <&> survive the round trip byte for byte.
  auto back = parseManifest(manifestText(round));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Name, round.Name);
}

TEST(Manifest, OtherKeysComeBackAfterTheFieldsAndNestingIsBounded) {
  // name is taken as a field, so only z and Extra remain other keys and are written after
  // dependencies in the file's order.
  auto m = parseManifest(R"({"z": 1, "name": "n", "Extra": {"a": [true, null, "<&>"]}})");
  ASSERT_TRUE(m);
  std::string text = manifestText(*m);
  const std::string tail =
      "  \"dependencies\": {},\n"
      "  \"z\": 1,\n"
      "  \"Extra\": {\n"
      "    \"a\": [\n      true,\n      null,\n      \"<&>\"\n    ]\n  }\n"
      "}\n";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << "in the file's order";

  auto nested = [](size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  // Two hundred levels stay under kMaxManifestNesting, so the value is kept and its JSON text
  // survives a rewrite unchanged.
  auto deep = parseManifest(R"({"deep": )" + nested(200) + "}");
  ASSERT_TRUE(deep);
  auto again = parseManifest(manifestText(*deep));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->OtherKeys, deep->OtherKeys);
  // Writing a value walks its levels one call each: a file far deeper than any
  // manifest is refused as a broken one rather than crashing the writer.
  EXPECT_FALSE(parseManifest(R"({"deep": )" + nested(500000) + "}"));
}
