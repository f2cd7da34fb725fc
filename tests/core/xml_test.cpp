/*
 * Tests the XML layer from single numbers up to whole files in mounted archives. Text goes through
 * PrepareXmlText, which decodes it to UTF-8 and cuts off unfinished ends, and then through a
 * reader whose nodes are flattened into strings that can be compared in one step. The file tests
 * share process-wide state: the mounted archives, a work folder and, in one test, the numeric
 * locale, so the order of mounting and resetting matters. XmlFileProblem is checked beside the
 * reader, because it gives a reason for a damaged file where the reader merely stops early.
 */
#include "core/xml.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "io_fixtures.h"
#include "support/temp_folder.h"
#include "support/zip_members.h"

namespace {

using io_fixtures::Zip;

// Every node as one line: "E name a=1 b=2", "/name", "T text", "C comment", "D cdata", "?".
std::vector<std::string> Nodes(XmlReader& reader) {
  std::vector<std::string> out;
  while (reader.Read()) {
    std::string line;
    switch (reader.NodeType()) {
      case XmlNodeType::Element:
        line = std::string("E ") + reader.NodeName();
        for (int i = 0; i < reader.AttributeCount(); ++i) {
          line += std::string(" ") + reader.AttributeName(i) + "=" + reader.AttributeValue(i);
        }
        // An element closed in its own tag gets " /" and yields no later "/name" line, so <a/> and
        // <a></a> give different lists.
        if (reader.IsEmptyElement()) line += " /";
        break;
      case XmlNodeType::ElementEnd:
        line = std::string("/") + reader.NodeName();
        break;
      case XmlNodeType::Text:
        line = std::string("T ") + reader.NodeData();
        break;
      case XmlNodeType::Comment:
        line = std::string("C ") + reader.NodeData();
        break;
      case XmlNodeType::CData:
        line = std::string("D ") + reader.NodeData();
        break;
      // An unexpected node type still takes a place in the list, so it shows up as a mismatch
      // instead of vanishing.
      default:
        line = "?";
    }
    out.push_back(line);
  }
  return out;
}

std::vector<std::string> NodesOf(std::string_view text) {
  std::unique_ptr<XmlReader> reader = CreateXmlReaderFromMemory(text);
  // EXPECT and not ASSERT, because gtest's ASSERT macros need a function returning void. The next
  // line therefore handles the null reader itself and returns an empty list.
  EXPECT_TRUE(reader);
  return reader ? Nodes(*reader) : std::vector<std::string>{};
}

TEST(XmlNumbers, ParseTable) {
  struct Case {
    const char* text;
    float as_float;
    int as_int;
  };
  // The integer column is the float cut toward zero and held within int: "-2.9" gives -2, and
  // 3000000000 lies above 2147483647 and gives INT_MAX. Leading blanks and a plus sign are
  // accepted, and trailing text is ignored. What has no finite float value, such as "nan" or 1e40,
  // reads as 0 in both columns. 16777217 is 2^24 + 1, which a float cannot hold, so it comes back
  // one lower.
  const Case cases[] = {
      {"1.5", 1.5f, 1},
      {"2.9", 2.9f, 2},
      {"-1", -1.0f, -1},
      {"-2.9", -2.9f, -2},
      {"word", 0.0f, 0},
      {"", 0.0f, 0},
      {" 7", 7.0f, 7},
      {"+3", 3.0f, 3},
      {"1e3", 1000.0f, 1000},
      {"12abc", 12.0f, 12},
      {"1,5", 1.0f, 1},
      {".5", 0.5f, 0},
      {"nan", 0.0f, 0},
      {"inf", 0.0f, 0},
      {"1e40", 0.0f, 0},
      {"3000000000", 3e9f, INT_MAX},
      {"-3000000000", -3e9f, INT_MIN},
      {"16777217", 16777216.0f, 16777216},  // through a float
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(ParseXmlFloat(c.text), c.as_float) << c.text;
    EXPECT_EQ(ParseXmlInt(c.text), c.as_int) << c.text;
  }
  EXPECT_EQ(ParseXmlFloat(nullptr), 0.0f);
  EXPECT_EQ(ParseXmlInt(nullptr), 0);
}

// A locale with a decimal comma, built into a scratch folder when the system has none.
const char* SetCommaLocale(const std::string& scratch) {
  // Installed locales are tried first, since building one needs the localedef tool. Only
  // LC_NUMERIC changes; the other categories stay as they are.
  for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8"}) {
    if (const char* set = std::setlocale(LC_NUMERIC, name)) return set;
  }
  std::string command = "localedef -i de_DE -f UTF-8 " + scratch + "/de_DE.UTF-8 >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return nullptr;
  // glibc looks for compiled locales in LOCPATH. The variable is needed just for the setlocale
  // call and is removed right after it, so later lookups go to the usual places again.
  setenv("LOCPATH", scratch.c_str(), 1);
  const char* set = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  unsetenv("LOCPATH");
  return set;
}

TEST(XmlNumbers, DecimalsIgnoreTheLocale) {
  const test_support::TempFolder scratch("locale");
  const char* comma = SetCommaLocale(scratch.string());
  if (comma == nullptr) GTEST_SKIP() << "no locale with a decimal comma";
  // Proves that the comma is really in force; with a decimal point the checks below would pass
  // without testing anything.
  EXPECT_EQ(std::string(std::localeconv()->decimal_point), ",");
  auto reader = CreateXmlReaderFromMemory(R"(<a x="0.25" y="1,5"/>)");
  ASSERT_TRUE(reader && reader->Read());
  // A parser that followed the locale would stop at the point in "0.25" and give 0, and would read
  // "1,5" as 1.5.
  EXPECT_FLOAT_EQ(reader->AttributeAsFloat(0), 0.25f);
  EXPECT_FLOAT_EQ(reader->AttributeAsFloat("y"), 1.0f);
  EXPECT_EQ(ParseXmlInt("2.75"), 2);
  // The locale belongs to the whole process, so it is put back for the tests that run after this
  // one.
  std::setlocale(LC_NUMERIC, "C");
}

TEST(XmlReaderTest, ElementsAttributesAndText) {
  auto reader = CreateXmlReaderFromMemory(
      "<?xml version=\"1.0\"?>\n<root>\n  <item id='7' scale=\"2.5\" name=\"a &amp; b\"/>\n"
      "  <!-- note -->\n  <text>hello</text><![CDATA[<raw>]]>\n</root>\n");
  ASSERT_TRUE(reader);
  EXPECT_TRUE(reader->SourceFound());
  std::vector<std::string> nodes;
  while (reader->Read()) {
    // The document holds line breaks between its tags, so this loop looks at the item element
    // alone and does not depend on how blank text is reported.
    if (reader->NodeType() == XmlNodeType::Element && std::string(reader->NodeName()) == "item") {
      EXPECT_EQ(reader->AttributeCount(), 3);
      EXPECT_EQ(reader->AttributeAsInt(0), 7);
      EXPECT_FLOAT_EQ(reader->AttributeAsFloat(1), 2.5f);
      EXPECT_EQ(reader->AttributeAsInt("scale"), 2);
      EXPECT_STREQ(reader->AttributeValue("name"), "a & b");
      // Three attributes make 0 to 2 the valid indexes. An index on either side of that range or
      // an unknown name gives null as text and 0 as a number.
      EXPECT_EQ(reader->AttributeValue(3), nullptr);
      EXPECT_EQ(reader->AttributeValue(-1), nullptr);
      EXPECT_EQ(reader->AttributeValue("missing"), nullptr);
      EXPECT_EQ(reader->AttributeAsInt(3), 0);
      EXPECT_EQ(reader->AttributeAsFloat("missing"), 0.0f);
    }
  }
  // No blanks between the tags here, so the complete node list can be compared. "C  note " has two
  // spaces in front because the comment's own blank follows the prefix.
  EXPECT_EQ(NodesOf("<root><item id='7'/><!-- note --><text>hello</text><![CDATA[<raw>]]></root>"),
            (std::vector<std::string>{"E root", "E item id=7 /", "C  note ", "E text", "T hello",
                                      "/text", "D <raw>", "/root"}));
}

TEST(XmlReaderTest, EncodingsAreDecodedToUtf8) {
  const std::string expected_name = "E n\xC3\xA4me";
  // The lengths are passed explicitly because the UTF-32 mark contains zero bytes. Its first two
  // bytes equal the UTF-16 little-endian mark, so a decoder has to tell the two apart.
  std::string utf16le("\xFF\xFE", 2), utf16be("\xFE\xFF", 2), utf32le("\xFF\xFE\0\0", 4);
  // Each character here fits one 16-bit unit. U+00E4 becomes E4 00 in little-endian UTF-16, 00 E4
  // in big-endian, E4 00 00 00 in UTF-32 and C3 A4 in the expected UTF-8.
  for (char16_t c : std::u16string(u"<n\u00E4me/>")) {
    utf16le += static_cast<char>(c & 0xFF);
    utf16le += static_cast<char>(c >> 8);
    utf16be += static_cast<char>(c >> 8);
    utf16be += static_cast<char>(c & 0xFF);
    utf32le += std::string({static_cast<char>(c & 0xFF), static_cast<char>(c >> 8), 0, 0});
  }
  // A UTF-8 mark in front of a UTF-16 one: irrXML must not be left to read the second.
  const std::string marked = "\xEF\xBB\xBF" + utf16le;
  for (const std::string& text :
       {std::string("\xEF\xBB\xBF<n\xC3\xA4me/>"), utf16le, utf16be, utf32le, marked}) {
    EXPECT_EQ(PrepareXmlText(text), "<n\xC3\xA4me/>");
    std::vector<std::string> nodes = NodesOf(text);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0], expected_name + " /");
  }
}

// Unfinished constructs: the reader stops after the last node it could finish and never reads
// past the text. (irrXML itself would scan beyond the end of its buffer on each of these.)
TEST(XmlReaderTest, BrokenDocumentsEndAtTheLastCompleteNode) {
  struct Case {
    std::string text;
    std::string prepared;
  };
  // Most rows lose the unfinished tail and keep "<a/>". An unclosed CDATA section, an unclosed
  // attribute value and plain text at the end stay in the prepared text. In the row with a zero
  // byte, the length 9 keeps the part behind the zero in the input, and the text must still end at
  // the zero.
  const Case cases[] = {
      {"<a/><b", "<a/>"},
      {"<a/><b x='1'", "<a/>"},
      {"<a/><b x", "<a/>"},
      {"<a/></b", "<a/>"},
      {"<a/><?xml", "<a/>"},
      {"<a/><!-- open", "<a/>"},
      {"<a/><!x>", "<a/>"},
      {"<a/><!>", "<a/>"},
      {"<a/><![CDAT]]>", "<a/>"},
      {"<a/><![CDATA]]>", "<a/>"},
      {"<a/><![CDATA[]]>", "<a/><![CDATA[]]>"},
      {"<a/><![CDATA[x", "<a/><![CDATA[x"},
      {"<a/><!<<>>", "<a/>"},
      {"<a/><", "<a/>"},
      {"<a/>text only", "<a/>text only"},
      {std::string("<a/>\0<b/>", 9), "<a/>"},
      {"<a/><b/", "<a/>"},
      {"<a/><b /", "<a/><b /"},        // irrXML stops inside its zero padding here
      {"<a/><b x='1", "<a/><b x='1"},  // unclosed value: irrXML gives up safely
      {"<a b>\n<c d='1'/>", "<a b>\n<c d='1'/>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PrepareXmlText(c.text), c.prepared) << c.text;
    auto nodes = NodesOf(c.text);
    ASSERT_FALSE(nodes.empty()) << c.text;
    // rfind with position 0 can match only at the start, so this asks whether the first node
    // begins with "E a".
    EXPECT_EQ(nodes[0].rfind("E a", 0), 0u) << c.text;
  }
  EXPECT_TRUE(NodesOf("").empty());
  EXPECT_TRUE(NodesOf("<").empty());
  // These four bytes are the big-endian UTF-32 mark with nothing behind it.
  EXPECT_TRUE(NodesOf(std::string("\0\0\xFE\xFF", 4)).empty());
}

class XmlFileTest : public io_fixtures::ScratchFolderTest {};

TEST_F(XmlFileTest, ReadsFromArchivesAndDiskAndNothingForAMissingFile) {
  WriteWork("pack.zip", Zip({{"defs/a.xml", "<from-archive/>", ziptool::Method::Deflate}}));
  ASSERT_TRUE(VfsMount("pack.zip"));
  WriteWork("defs/b.xml", "<from-disk/>");

  auto archived = CreateXmlReaderFromFile("defs/a.xml");
  ASSERT_TRUE(archived);
  EXPECT_EQ(Nodes(*archived), std::vector<std::string>{"E from-archive /"});
  auto disk = CreateXmlReaderFromFile("defs/b.xml");
  ASSERT_TRUE(disk);
  EXPECT_EQ(Nodes(*disk), std::vector<std::string>{"E from-disk /"});
  auto missing = CreateXmlReaderFromFile("defs/c.xml");
  // A missing file still gives a reader, not null; callers learn of it from SourceFound, and the
  // first Read returns false.
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->SourceFound());
  EXPECT_FALSE(missing->Read());
  EXPECT_EQ(missing->NodeType(), XmlNodeType::None);
}

// --- Damaged copies of the game's own pack ----------------------------------------------------

using test_support::ClaimSize;

class DamagedPackTest : public io_fixtures::ScratchFolderTest {};

TEST_F(DamagedPackTest, EveryDamagedMemberIsRefusedWithItsReason) {
  const std::string pack_path = std::string(ZANTHELO_BINARY_DIR) + "/resources.vfs";
  std::ifstream in(pack_path, std::ios::binary);
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  const std::string pack((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(pack.empty()) << pack_path;

  const std::string config = "config.xml";
  const std::string layout = "res-pc/ui/languagewindow.xml";
  ASSERT_TRUE(VfsMount(pack_path));
  IO::Buffer original;
  ASSERT_GT(LoadFile(layout, original), 0u);
  // Both members must be sound in the real pack, otherwise a refusal below would prove nothing
  // about the damage.
  ASSERT_EQ(XmlFileProblem(config), "");
  ASSERT_EQ(XmlFileProblem(layout), "");
  const std::string text(original.view());

  // Each row sets exactly one of pack and patch, and the loop picks its way of mounting by which
  // one is set. The lambdas capture by reference, so the strings above must outlive the table.
  const struct {
    const char* what;
    std::string damaged;                 // the member that is damaged
    std::function<std::string()> pack;   // a damaged copy of the whole pack, or
    std::function<std::string()> patch;  // a patch mounted over the real one
    const char* reason;
  } cases[] = {
      {"its compressed bytes overwritten", config,
       [&] { return test_support::WithMemberOverwritten(pack, config); }, nullptr,
       "damaged in its archive"},
      {"empty", layout, nullptr,
       [&] {
         return Zip({{layout, ""}});
       },
       "empty"},
      {"cut in half", layout, nullptr,
       [&] {
         return Zip({{layout, text.substr(0, text.size() / 2)}});
       },
       "truncated"},
      {"cut after a whole node", layout, nullptr,
       [&] {
         // 8 is the length of "<layout>", so the cut falls right behind the opening tag. No tag is
         // broken; only the missing end of the element can give the damage away.
         return Zip({{layout, text.substr(0, text.find("<layout>") + 8)}});
       },
       "truncated"},
      {"no XML", layout, nullptr,
       [&] {
         return Zip({{layout, "PNG\x89 garbage"}});
       },
       "no XML element"},
      {"a zero byte inside", layout, nullptr,
       [&] {
         // The whole document follows the zero byte, yet reading ends at the zero, which leaves
         // just the first 40 bytes.
         return Zip({{layout, text.substr(0, 40) + std::string(1, '\0') + text}});
       },
       "truncated"},
      {"a header claiming 900 MB", layout, nullptr,
       [&] {
         std::string zip = Zip({{layout, text}});
         ClaimSize(zip, layout, 900u << 20);
         return zip;
       },
       "larger than any document"},
  };
  for (const auto& c : cases) {
    // Starting the file system anew drops the mounts of the previous case.
    VfsDeinit();
    ASSERT_TRUE(VfsInit());
    if (c.pack) {
      WriteWork("resources.vfs", c.pack());
      ASSERT_TRUE(VfsMount("resources.vfs")) << c.what;
    } else {
      // The patch is mounted after the real pack, and its member is the one found.
      ASSERT_TRUE(VfsMount(pack_path));
      WriteWork("patch0.zip", c.patch());
      ASSERT_TRUE(VfsMount("patch0.zip")) << c.what;
    }
    const std::string problem = XmlFileProblem(c.damaged);
    EXPECT_NE(problem.find(c.reason), std::string::npos) << c.what << ": " << problem;
    // Only the damaged member is refused.
    const std::string& other = c.damaged == config ? layout : config;
    EXPECT_EQ(XmlFileProblem(other), "") << c.what;

    // The reader of the same file ends where the damage starts and never holds the claimed size.
    auto reader = CreateXmlReaderFromFile(c.damaged);
    ASSERT_TRUE(reader) << c.what;
    while (reader->Read()) {
    }
  }
  EXPECT_EQ(XmlFileProblem("res-pc/ui/no-such-window.xml"), "it is missing");
}

// A member whose two headers disagree on its size is in the archive all the same: it is damaged,
// not missing, and no file of the same name on the disk is read in its place.
TEST_F(DamagedPackTest, AMemberWhoseHeadersDisagreeIsDamagedNotMissing) {
  const std::string text = "<config><folder name=\"x\"/></config>";
  // A sound copy on the disk: if opening fell back to it, the checks below would find no problem.
  WriteWork("config.xml", text);
  // The offsets are those of the 4-byte size fields in ZIP headers. Each row changes one of them,
  // so the other header keeps the true size.
  const struct {
    const char* what;
    size_t (*field)(const test_support::MemberPlace&);
  } cases[] = {
      {"central directory's stored size",
       [](const test_support::MemberPlace& place) { return place.central_header + 20; }},
      {"central directory's inflated size",
       [](const test_support::MemberPlace& place) { return place.central_header + 24; }},
      {"local header's inflated size",
       [](const test_support::MemberPlace& place) { return place.local_header + 22; }},
  };
  for (const auto& c : cases) {
    std::string zip = Zip({{"config.xml", text}, {"other.xml", text}});
    const size_t at = c.field(test_support::FindMember(zip, "config.xml"));
    test_support::PutU32(zip, at, test_support::U32At(zip, at) + 7);
    WriteWork("resources.vfs", zip);
    VfsDeinit();
    ASSERT_TRUE(VfsInit());
    ASSERT_TRUE(VfsMount("resources.vfs")) << c.what;
    EXPECT_EQ(XmlFileProblem("config.xml"), "it is damaged in its archive") << c.what;
    EXPECT_EQ(IO::File::Open(FileLocation::Resources, "config.xml"), nullptr) << c.what;
    EXPECT_EQ(XmlFileProblem("other.xml"), "") << c.what;
    EXPECT_EQ(XmlFileProblem("nothere.xml"), "it is missing") << c.what;
  }
}

}  // namespace
