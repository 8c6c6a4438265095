// Tests of circuit file generation: the embedded base design, the two splices
// read back with a real XML parser, the error paths and the checked write.
#include "crumbgen.h"

#include <expat.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "xml_escape.h"
#include "xml_wellformed.h"
#include "testing/design_reader.h"

namespace fs = std::filesystem;

namespace {

using clitest::Design;
using clitest::DesignReader;

// Reads the base design the same way the generator does; a read failure is recorded without
// stopping the test, and the data is still returned.
std::string baseFile() {
  EmbeddedRead r = cruBaseFS().readFile("crubase/happy-birthday.cru");
  EXPECT_FALSE(r.error);
  return std::string(r.data);
}

// Pins the traits of the base file that the generator's plain string search relies on: CR LF line
// ends, a single name line, the Nano (toolID 20) as the last component and the self-closing serial
// buffer element.
TEST(CruBase, EmbeddedDesignHasTheExpectedShape) {
  std::string base = baseFile();
  EXPECT_TRUE(base.starts_with("<?xml version=\"1.0\"?>\r\n<SaveData xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                               "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\r\n"));
  EXPECT_EQ(base.find('\t'), std::string::npos);
  for (size_t lf = base.find('\n'); lf != std::string::npos; lf = base.find('\n', lf + 1)) {
    // The file opens with the XML declaration, so no line feed sits at offset 0 and lf - 1 is in
    // range.
    ASSERT_EQ(base[lf - 1], '\r') << "every line ends with CR LF, offset " << lf;
  }
  EXPECT_NE(base.find("\r\n  <name>New Design</name>\r\n"), std::string::npos);
  // First and last match at the same offset means at most one name line; the check above makes it
  // exactly one.
  EXPECT_EQ(base.find("\n  <name>"), base.rfind("\n  <name>")) << "exactly one name line";
  EXPECT_NE(base.find("<imageData>iVBORw0KGgo"), std::string::npos) << "a PNG thumbnail in base64";
  for (const char* tail : {"<frequency>10000</frequency>", "<timeStep>0.0001</timeStep>",
                           "<throttling>false</throttling>", "<pivotPos>", "<pivotRot>", "<camPos>"}) {
    EXPECT_NE(base.find(tail), std::string::npos) << tail;
  }
  EXPECT_FALSE(xmlSyntaxError(base));

  Design d = DesignReader::read(base);
  ASSERT_EQ(d.error, "");
  EXPECT_EQ(d.name, "New Design");
  std::vector<std::string> tools;
  for (const auto& c : d.components) tools.push_back(c.toolID);
  // The Nano comes last, which matches the generator's rfind for toolID 20 picking the final Nano
  // block.
  EXPECT_EQ(tools, (std::vector<std::string>{"0", "1", "1", "2", "2", "2", "2", "2", "3", "7", "18", "20"}));
  const Design::Component& nano = d.components.back();
  EXPECT_EQ(nano.tiePoints, 30);
  EXPECT_TRUE(nano.sketch.find("tone(") != std::string::npos && nano.sketch.find("void loop()") != std::string::npos)
      << "the Nano carries a buzzer melody sketch";
  EXPECT_NE(base.find("<anyType xsi:type=\"xsd:string\" />"), std::string::npos);
}

// The base file with the name line and the sketch element rewritten by hand.
std::string expectedFile(const std::string& escapedName, const std::string& escapedSketch) {
  std::string base = baseFile();
  const std::string nameLine = "  <name>New Design</name>";
  // The new line gets a bare LF appended and the base's CR LF stays after it, as the generator
  // does: the CR after the replaced line keeps that line feed from being consumed.
  base.replace(base.find(nameLine), nameLine.size(), "  <name>" + escapedName + "</name>\n");
  const std::string open = "<anyType xsi:type=\"xsd:string\">";
  // Splices the first sketch element of the whole file, so this equals the generator's result only
  // while the Nano holds the first such element.
  size_t from = base.find(open);
  size_t to = base.find("</anyType>", from) + std::string("</anyType>").size();
  base.replace(from, to - from, open + escapedSketch + "</anyType>");
  return base;
}

TEST(GenerateCRU, SplicesNameAndSketchAndKeepsEverythingElse) {
  struct Case {
    // An empty readBackSketch means the sketch must read back exactly as given.
    std::string sketch, name, readBackSketch;
    const char* why;
  } cases[] = {
      {"void setup(){\n\tSerial.begin(9600);\n}\n", "blink", "", "tabs and line feeds"},
      {"char *s = \"a<b && c>d\";\r\n", "R&D", "", "quotes, markup and CR"},
      {"", "empty", "", "an empty sketch"},
      {"(DO (PRINT \"hi\")) ; a script, not a sketch", "doctor", "", "any text is accepted"},
      {"x \xFF\x01 y", "caf\xC3\xA9 $1 $$", "x \xEF\xBF\xBD\xEF\xBF\xBD y", "invalid bytes; a name with dollars"},
  };
  const std::string oldSketch = DesignReader::read(baseFile()).components.back().sketch;
  for (const Case& c : cases) {
    CruResult r = GenerateCRU(c.sketch, c.name);
    ASSERT_FALSE(r.error) << *r.error;
    // Byte equality with the hand splice shows that nothing outside the name line and the sketch
    // element changed, and that dollar signs in a name are copied as they stand.
    EXPECT_EQ(r.bytes, expectedFile(xmlEscape(c.name), xmlEscape(c.sketch))) << c.why;
    EXPECT_FALSE(xmlSyntaxError(r.bytes)) << c.why;

    Design d = DesignReader::read(r.bytes);
    ASSERT_EQ(d.error, "") << c.why;
    EXPECT_EQ(d.name, c.name) << c.why;
    EXPECT_EQ(d.components.back().sketch, c.readBackSketch.empty() ? c.sketch : c.readBackSketch) << c.why;
    EXPECT_EQ(r.bytes.find(xmlEscape(oldSketch)), std::string::npos) << "the base sketch is gone: " << c.why;
    EXPECT_EQ(GenerateCRU(c.sketch, c.name).bytes, r.bytes) << "deterministic: " << c.why;
  }
  std::string out = GenerateCRU("s", "R&D $x").bytes;
  // Traced: "R&D $x" escapes to "R&amp;D $x", the new line ends in LF, and the base's CR LF and
  // the components element follow unchanged.
  EXPECT_NE(out.find("\r\n  <name>R&amp;D $x</name>\n\r\n  <components>"), std::string::npos);
}

// Each text is kept in a static vector for the rest of the run, because the returned tree only
// views it.
EmbeddedFS baseWith(const std::string& text) {
  static std::vector<std::string> keep;  // the tree views its texts
  keep.push_back(text);
  return EmbeddedFS{{"crubase/happy-birthday.cru", keep.back()}};
}

// The smallest Nano block that generates: toolID 20, a sketch element holding "old" and the serial
// buffer element.
constexpr const char* kNano =
    "<SaveComponent><toolID>20</toolID><data><anyType xsi:type=\"xsd:string\">old</anyType>"
    "<anyType xsi:type=\"xsd:string\" /></data></SaveComponent>";

TEST(GenerateCRU, ErrorsLeaveNoBytes) {
  // Traced in order: toolID 2 is no Nano; the only SaveComponent follows the toolID, so the
  // backward search finds none; a self-closing element does not match the opening tag; an unclosed
  // element has no end; a sketch element before the component is never searched; a base without
  // the serial buffer fails only after splicing.
  struct Case {
    std::string base, error;
  } cases[] = {
      {"<a><toolID>2</toolID></a>", "base .cru does not contain a Nano component (toolID 20)"},
      {"<a><toolID>20</toolID><SaveComponent></a>", "cannot locate Nano component block in base .cru"},
      {"<SaveComponent><toolID>20</toolID><anyType xsi:type=\"xsd:string\" /></SaveComponent>",
       "cannot locate sketch code element in Nano data"},
      {"<SaveComponent><toolID>20</toolID><anyType xsi:type=\"xsd:string\">unclosed",
       "cannot locate sketch code element in Nano data"},
      {"<anyType xsi:type=\"xsd:string\">before</anyType><SaveComponent><toolID>20</toolID></SaveComponent>",
       "cannot locate sketch code element in Nano data"},
      {"<SaveComponent><toolID>20</toolID><anyType xsi:type=\"xsd:string\">a</anyType></SaveComponent>",
       "serial buffer element missing after injection (template changed?)"},
  };
  for (const Case& c : cases) {
    CruResult r = generateCRUFrom(baseWith(c.base), "sketch", "n");
    EXPECT_EQ(r.error.value_or("(none)"), c.error) << c.base;
    EXPECT_EQ(r.bytes, "");
  }
  EmbeddedFS empty{{"crubase/other.cru", "x"}};
  // A tree without the base path yields the tree's own open error, passed through unchanged.
  EXPECT_EQ(generateCRUFrom(empty, "", "n").error.value_or(""), "open crubase/happy-birthday.cru: file does not exist");
}

TEST(GenerateCRU, NameLineRules) {
  const std::string nano = kNano;
  struct Case {
    // want is a prefix, so only the start of the output is compared; the starting-line case stays
    // untouched because the text has no name line after a line feed, and in the multi-line case
    // the search for "<" skips past the embedded LF.
    std::string base, want, why;
  } cases[] = {
      {"<r>\r\n  <name>Old</name>\r\n" + nano, "<r>\r\n  <name>A&amp;B</name>\n\r\n", "CR LF is kept after the new LF"},
      {"<r>\n  <name>Old</name>\n" + nano, "<r>\n  <name>A&amp;B</name>\n" + nano.substr(0, 15), "a following LF is consumed"},
      {"<r>\n  <name>a</name>\n  <name>b</name>x", "<r>\n  <name>A&amp;B</name>\n  <name>A&amp;B</name>\nx",
       "every name line"},
      {"<r>\n  <name>multi\nline</name>\n", "<r>\n  <name>A&amp;B</name>\n\n<", "the old name may span lines"},
      {"  <name>first</name>\n", "  <name>first</name>\n", "a name line only at the very start is not replaced"},
      {"<r>\n   <name>deeper</name>\n  <name><b/></name>\n", "<r>\n   <name>deeper</name>\n  <name><b/></name>\n",
       "other indentation or markup inside: no name line"},
      {"<r>\n<x/>\n", "<r>\n<x/>\n", "no name line is no error"},
  };
  for (const Case& c : cases) {
    // The Nano block is appended to every base, so each case reaches the name rules and generates
    // without error.
    CruResult r = generateCRUFrom(baseWith(c.base + "\n" + nano), "s", "A&B");
    ASSERT_FALSE(r.error) << c.why << ": " << *r.error;
    EXPECT_TRUE(r.bytes.starts_with(c.want)) << c.why << "\n" << r.bytes;
  }
}

/// A temporary folder, removed with the test.
struct TempDir {
  fs::path path;
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "kesh-cru-XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

// Reads in binary mode so that CR LF pairs and every other byte come back unaltered.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(WriteCRU, WritesChecksAndKeepsTheFile) {
  TempDir dir;
  const std::string path = (dir.path / "design.cru").string();
  // The longer old file shows that a write replaces the whole content rather than overwriting only
  // its start.
  std::ofstream(path) << std::string(100000, 'x');  // a longer old file is truncated

  std::string good = GenerateCRU("int x;\n", "d").bytes;
  EXPECT_FALSE(WriteCRU(path, good));
  EXPECT_EQ(slurp(path), good);
  // umask can only be read by setting it, so it is set to 0 and restored at once; the expected
  // mode is 0644 less the mask.
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(fs::status(path).permissions(), fs::perms(0644 & ~mask));

  struct Case {
    std::string data;
    bool wellFormed;
    const char* why;
  } cases[] = {
      {"<a><b></a>", false, "mismatched tag"},
      {"<a>&bogus;</a>", false, "undefined entity"},
      {"", false, "no root element"},
      {"<?xml version=\"1.0\"?>\r\n<a x=\"1\">t</a>", true, "minimal document"},
      {"<a/>junk after the root", true, "the check ends with the root element"},
  };
  for (const Case& c : cases) {
    CmdError err = WriteCRU(path, c.data);
    EXPECT_EQ(!err, c.wellFormed) << c.why;
    if (err) {
      EXPECT_TRUE(err->starts_with("generated .cru is not well-formed XML: XML syntax error on line 1: ")) << *err;
    }
    EXPECT_EQ(slurp(path), c.data) << "the file stays: " << c.why;
  }

  CmdError missing = WriteCRU((dir.path / "no" / "x.cru").string(), good);
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, "open " + (dir.path / "no" / "x.cru").string() + ": No such file or directory");
}

// 200000 nested elements must be checked without exhausting the stack; dropping the last character
// leaves the final end tag unclosed, which must be reported.
TEST(WellFormedCheck, DeepNestingDoesNotCrash) {
  std::string deep;
  for (int i = 0; i < 200000; ++i) deep += "<a>";
  for (int i = 0; i < 200000; ++i) deep += "</a>";
  EXPECT_FALSE(xmlSyntaxError(deep));
  EXPECT_TRUE(xmlSyntaxError(deep.substr(0, deep.size() - 1)));
}

}  // namespace
