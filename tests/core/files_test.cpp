/*
 * Covers path and name handling, ZIP archives mounted over the disk, and files in the user's
 * folders. A resource read searches the mounted archives first, the latest mount before earlier
 * ones, and the disk last. The archive tests write small packs into a scratch working folder,
 * mount them and read back through LoadFile, IO::File or ReadResource, often with a DebugRecorder
 * to check what was logged. Mounts, base paths and the language suffix source are process-wide, so
 * the loops over several archives call VfsDeinit and VfsInit between rounds.
 */
#include "core/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "io_fixtures.h"
#include "support/recorders.h"
#include "support/zip_members.h"

namespace {

namespace fs = std::filesystem;
using io_fixtures::ReadResource;
using io_fixtures::ScopedEnv;
using io_fixtures::WriteBytes;
using io_fixtures::Zip;
using ziptool::Method;

// Passed to SetLanguageSuffixSource as the current language. The suffix goes in before the
// extension, so Title.FNT becomes Title_rus.FNT.
const char* RussianSuffix() {
  return "_rus";
}

// --- Path and name operations -----------------------------------------------------------------

TEST(PathOperations, Table) {
  // Both settings outlive this test, so its last lines set them back; a suffix left on would
  // change which font files are looked for afterwards.
  SetFileBasePath(FileLocation::UserData, "/base");
  SetLanguageSuffixSource(RussianSuffix);
  struct Case {
    const char* what;
    // Each row carries its own call, so one table can cover functions with different parameters.
    std::function<std::string()> run;
    std::string expected;
  };
  auto compose = [](const std::string& name, FileLocation location) {
    std::string out;
    ComposePath(out, name, location);
    return out;
  };
  // Slashes are folded in a single pass, // first and backslashes after. So a///b becomes a//b and
  // is not folded again, and a\/b holds no // when that step runs, which leaves the a//b that the
  // backslash then makes.
  const Case cases[] = {
      {"resources keep the name", [&] { return compose("a\\b//c", FileLocation::Resources); },
       "a/b/c"},
      {"one pass over //", [&] { return compose("a///b", FileLocation::Resources); }, "a//b"},
      {"// before backslashes", [&] { return compose("a\\/b", FileLocation::Resources); }, "a//b"},
      {"user data joins its base",
       [&] { return compose("/Zanthelo/game.abc", FileLocation::UserData); },
       "/base/Zanthelo/game.abc"},
      {"unassigned has no base", [&] { return compose("x/y", FileLocation::Unassigned); }, "x/y"},
      {"out-of-range location is unassigned", [&] { return compose("x", FileLocation{7}); }, "x"},
      {"insert before extension", [] { return InsertBeforeExtension("shot.tga", "_1"); },
       "shot_1.tga"},
      {"insert uses the last dot", [] { return InsertBeforeExtension("a.b/c.d", "X"); },
       "a.b/cX.d"},
      {"insert without dot", [] { return InsertBeforeExtension("name", "X"); }, "name"},
      {"insert into empty", [] { return InsertBeforeExtension("", "X"); }, ""},
      {"extension", [] { return GetExtension("a/b.tar.gz"); }, "gz"},
      {"no extension", [] { return GetExtension("readme"); }, ""},
      {"replace extension", [] { return ReplaceExtension("resources.vfs", "zip"); },
       "resources.zip"},
      {"replace without dot", [] { return ReplaceExtension("name", "zip"); }, "name"},
      {"replace in empty", [] { return ReplaceExtension("", "zip"); }, ""},
      {"replace with empty", [] { return ReplaceExtension("a.vfs", ""); }, ""},
      {"dot in a folder counts", [] { return ReplaceExtension("res.pc/file", "x"); }, "res.x"},
      {"font variant", [] { return LanguageVariantName("Fonts/Title.FNT"); },
       "Fonts/Title_rus.FNT"},
  };
  // The extension begins after the last dot anywhere in the name, folders included, so res.pc/file
  // with x becomes res.x. A name without a dot comes back unchanged, while an empty new extension
  // gives an empty result rather than a bare name.
  for (const Case& c : cases) EXPECT_EQ(c.run(), c.expected) << c.what;

  EXPECT_TRUE(HasExtension("a.vfs", "vfs"));
  // Case counts here, whereas IsFontFileName accepts both .FNT and .fnt.
  EXPECT_FALSE(HasExtension("a.VFS", "vfs"));
  // An empty name has no extension, so it does not match even an empty one.
  EXPECT_FALSE(HasExtension("", ""));
  EXPECT_TRUE(IsFontFileName("Fonts/Title.FNT"));
  EXPECT_TRUE(IsFontFileName("x.fnt"));
  EXPECT_FALSE(IsFontFileName("x.fnt.png"));
  EXPECT_FALSE(IsFontFileName("fnt"));
  // The stamp differs from run to run, so only the two ends and the added length are checked.
  std::string stamped = MakeTimestampedFileName("/Zanthelo/Mode .tga");
  EXPECT_EQ(stamped.rfind("/Zanthelo/Mode ", 0), 0u);
  EXPECT_EQ(stamped.substr(stamped.size() - 4), ".tga");
  EXPECT_GT(stamped.size(), std::strlen("/Zanthelo/Mode .tga"));

  std::string normal;
  EXPECT_FALSE(NormalizePath("", normal));
  // Two backslashes become two slashes that stay, because // was folded before they existed.
  EXPECT_TRUE(NormalizePath("a\\\\b", normal));
  EXPECT_EQ(normal, "a//b");

  SetLanguageSuffixSource(nullptr);
  EXPECT_EQ(LanguageVariantName("Fonts/Title.FNT"), "Fonts/Title.FNT");
  SetFileBasePath(FileLocation::UserData, "");
}

// Names from content are joined to a resource folder; none may lead out of it, whichever
// separator it uses, also where a loader has put its own folder in front (music/C:\windows\x).
TEST(ContentNames, OnlyNamesThatStayInsideTheirFolderResolve) {
  const struct {
    const char* name;
    bool inside;
  } cases[] = {
      {"intro.ogv", true},  {"sub/intro.ogv", true}, {"./intro.ogv", true},
      {"a..b.ogv", true},   {"...", true},           {"", true},
      {"1:x", true},        {"..", false},           {"../x", false},
      {"a/../../x", false}, {"a/..", false},         {"..\\x", false},
      {"a\\..\\x", false},  {"/etc/passwd", false},  {"\\x", false},
      {"C:/x", false},      {"c:x", false},          {"res/../x", false},
      {"a/1:x", true},      {"a/C:\\x", false},      {"a\\z:x", false},
  };
  // Two dots count only as a whole part between separators, so a..b.ogv and ... pass, but then
  // they are refused even where the name would stay inside, as in res/../x. A part that begins
  // with a letter and a colon is taken for a drive, at any depth; 1:x begins with a digit and
  // passes.
  for (const auto& c : cases) EXPECT_EQ(IsContentName(c.name), c.inside) << c.name;

  testing_support::DebugRecorder log;
  EXPECT_EQ(ContentPath("res-pc/videos/", "intro.ogv"), "res-pc/videos/intro.ogv");
  const std::string hostile = "../../../../../../../../etc/passwd";
  EXPECT_EQ(ContentPath("res-pc/videos/", hostile), std::nullopt);
  // The same name refused for a second folder is not logged again: below, the first and the last
  // place where it is found are the same.
  EXPECT_EQ(ContentPath("res-pc/sounds/", hostile), std::nullopt);
  const std::string text = log.Text();
  EXPECT_NE(text.find(hostile), std::string::npos) << text;
  EXPECT_EQ(text.find(hostile), text.rfind(hostile)) << "logged once a name:\n" << text;
}

// --- Archives -------------------------------------------------------------------------------

class ArchiveTest : public io_fixtures::ScratchFolderTest {};

TEST_F(ArchiveTest, LaterMountsShadowEarlierOnesAndArchivesShadowTheDisk) {
  // Each name tests one step of the search: a.txt is in both archives, b.txt in the older one
  // only, c.txt in an archive and on disk, and d.txt on disk only.
  WriteWork("resources.vfs", Zip({{"a.txt", "from pack", Method::Deflate},
                                  {"b.txt", "only in pack", Method::Store},
                                  {"c.txt", "pack before disk", Method::Store}}));
  WriteWork("patch0.zip", Zip({{"a.txt", "from patch", Method::Store}}));
  WriteWork("c.txt", "disk");
  WriteWork("d.txt", "only on disk");
  // Points the user's data folder into the scratch folder, so the real one plays no part in the
  // mounting.
  ScopedEnv data("XDG_DATA_HOME", (root_ / "xdg-data").string());
  ASSERT_TRUE(MountResourceArchives());

  // The patch is mounted after resources.vfs, so its copy wins.
  EXPECT_EQ(ReadResource("a.txt"), "from patch");
  EXPECT_EQ(ReadResource("b.txt"), "only in pack");
  EXPECT_EQ(ReadResource("c.txt"), "pack before disk");
  EXPECT_EQ(ReadResource("d.txt"), "only on disk");
  EXPECT_EQ(ReadResource("e.txt"), std::nullopt);

  auto archived = IO::File::Open(FileLocation::Resources, "a.txt");
  ASSERT_TRUE(archived);
  EXPECT_TRUE(archived->InArchive());
  EXPECT_EQ(archived->Path(), "a.txt");
  auto disk = IO::File::Open(FileLocation::Resources, "d.txt");
  ASSERT_TRUE(disk);
  EXPECT_FALSE(disk->InArchive());
}

TEST_F(ArchiveTest, VfsNameFallsBackToZip) {
  WriteWork("resources.zip", Zip({{"x.txt", "zip", Method::Deflate}}));
  EXPECT_FALSE(VfsHolds("x.txt"));
  // There is no resources.vfs here, so the mount falls back to the same name ending in zip. For
  // missing.vfs neither file exists, and it fails.
  EXPECT_TRUE(VfsMount("resources.vfs"));
  EXPECT_EQ(ReadResource("x.txt"), "zip");
  EXPECT_FALSE(VfsMount("missing.zip"));
  EXPECT_FALSE(VfsMount("missing.vfs"));
}

// Started from another folder, the game finds what lies beside its executable; what the working
// folder holds still wins.
TEST_F(ArchiveTest, StartupFilesAreFoundBesideTheExecutable) {
  const std::string program = (root_ / "program").string();
  WriteBytes(root_ / "program" / "resources.vfs", Zip({{"a.txt", "beside", Method::Store}}));
  WriteBytes(root_ / "program" / "Default.png", "png");
  WriteBytes(root_ / "Data" / "Defaults" / "default.dds", "dds");
  WriteWork("Default.png", "png in the working folder");

  // A name found in the working folder comes back as it was given; one found only beside the
  // program gets the program's folder in front.
  EXPECT_EQ(LocateStartupFile("resources.vfs", program), program + "/resources.vfs");
  EXPECT_EQ(LocateStartupFile("Default.png", program), "Default.png");
  EXPECT_EQ(LocateStartupFile("../Data/Defaults/default.dds", program),
            "../Data/Defaults/default.dds")
      << "the working folder's parent has it too";
  EXPECT_EQ(LocateStartupFile("patch0.zip", program), "patch0.zip") << "nowhere: unchanged";
  // With no program folder to try, the name comes back unchanged.
  EXPECT_EQ(LocateStartupFile("resources.vfs", ""), "resources.vfs");

  ASSERT_TRUE(VfsMount(LocateStartupFile("resources.vfs", program)));
  EXPECT_EQ(ReadResource("a.txt"), "beside");
}

TEST_F(ArchiveTest, NothingMountsWithoutPhysicsFs) {
  WriteWork("resources.vfs", Zip({{"x.txt", "zip", Method::Deflate}}));
  // The pack is a good one, so the refusals below come from PhysicsFS being shut down.
  VfsDeinit();
  EXPECT_FALSE(VfsMount("resources.vfs"));
  EXPECT_FALSE(VfsHolds("x.txt"));
}

TEST_F(ArchiveTest, StoredDeflatedAndEmptyMembersReadWholeAndZeroTerminated) {
  std::string text(100000, 'x');
  // A changing letter at every seventh place, so that a read from a wrong offset or in a wrong
  // order shows in the comparison.
  for (size_t i = 0; i < text.size(); i += 7) text[i] = static_cast<char>('a' + i % 26);
  WriteWork("pack.zip", Zip({{"stored.bin", text, Method::Store},
                             {"deflated.txt", text, Method::Deflate},
                             {"empty.txt", "", Method::Store}}));
  ASSERT_TRUE(VfsMount("pack.zip"));

  for (const char* name : {"stored.bin", "deflated.txt"}) {
    IO::Buffer buffer;
    ASSERT_EQ(LoadFile(name, buffer), text.size()) << name;
    EXPECT_EQ(buffer.view(), text) << name;
    // Text readers use the buffer as a C string: the archive copy is terminated like the disk one.
    EXPECT_EQ(buffer.data()[buffer.size()], 0) << name;
    EXPECT_EQ(std::strlen(buffer.c_str()), text.size()) << name;
  }

  IO::Buffer empty;
  EXPECT_EQ(LoadFile("empty.txt", empty), 0u);
  EXPECT_TRUE(empty.empty());
  // Nothing read means a null pointer, not a pointer to an empty string.
  EXPECT_EQ(empty.data(), nullptr);

  auto file = IO::File::Open(FileLocation::Resources, "deflated.txt");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Length(), text.size());
  char chunk[5] = {};
  EXPECT_TRUE(file->Seek(7));
  EXPECT_EQ(file->Read(chunk, 4), 4u);
  EXPECT_EQ(std::string(chunk, 4), text.substr(7, 4));
  // Seven from the seek and four read.
  EXPECT_EQ(file->Tell(), 11u);
  EXPECT_FALSE(file->Eof());
  // Neither a null target nor a write to a file opened from an archive is carried out; both report
  // 0 bytes.
  EXPECT_EQ(file->Read(nullptr, 4), 0u);
  EXPECT_EQ(file->Write("x", 1), 0u);
  // ReadAll takes the whole member whatever the position.
  IO::Buffer all;
  EXPECT_EQ(file->ReadAll(all), text.size());
  EXPECT_TRUE(file->Eof());
  file->Close();
  // A closed file can still be asked: it reads nothing, stands at its end and has length 0.
  EXPECT_EQ(file->Read(chunk, 4), 0u);
  EXPECT_TRUE(file->Eof());
  EXPECT_EQ(file->Length(), 0u);
}

TEST_F(ArchiveTest, DamagedArchivesFailCleanly) {
  std::string good = Zip({{"a.txt", std::string(5000, 'a'), Method::Deflate},
                          {"b.txt", std::string(5000, 'b'), Method::Store}});
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string corrupt_data = good;
  // Damage the deflate stream of a.txt (after its 30-byte header and 5-byte name).
  for (size_t i = 40; i < 60; ++i) corrupt_data[i] = static_cast<char>(0xFF);
  const Case cases[] = {
      {"empty file", ""},
      {"garbage", std::string(4096, '\x5A')},
      {"cut before the directory", good.substr(0, good.size() / 2)},
      {"cut in the end record", good.substr(0, good.size() - 10)},
      {"damaged member data", corrupt_data},
  };
  for (const Case& c : cases) {
    WriteWork("case.zip", c.bytes);
    // Not asserted at once, because a pack with damaged member data may mount or not. The other
    // four cases must be refused, which is checked at the end of the round.
    bool mounted = VfsMount("case.zip");
    if (mounted) {
      // Whatever mounts must read without harm; damaged data gives short reads, not crashes.
      for (const std::string& name : ListFolder("")) {
        IO::Buffer buffer;
        // An upper limit only: a damaged member may read short or as nothing, but not beyond its
        // 5000 bytes.
        EXPECT_LE(LoadFile(name, buffer), 5000u) << c.what << " " << name;
      }
    }
    // A restart drops the mounted archive, so the next round cannot read from this one.
    VfsDeinit();
    ASSERT_TRUE(VfsInit());
    if (std::string(c.what) != "damaged member data") {
      EXPECT_FALSE(mounted) << c.what;
    }
  }
}

// A member whose data was changed after the archive was made is named in the log, once, and
// reads as nothing, whether whole or piece by piece; the members beside it read as before.
TEST_F(ArchiveTest, ADamagedMemberIsNamedAndReadsAsNothing) {
  std::string text(20000, ' ');
  // A generator with a fixed seed gives the same letters on each run. They repeat little, so the
  // deflated data stays long and has a middle that can be damaged.
  uint32_t seed = 1;
  for (char& c : text) {
    seed = seed * 214013 + 2531011;
    c = static_cast<char>('a' + (seed >> 16) % 26);
  }
  auto pack = [&](Method method) {
    return Zip({{"hurt.bin", text, method}, {"whole.txt", text, Method::Deflate}});
  };
  auto flipped = [&](Method method, size_t count) {
    std::string zip = pack(method);
    // The place found is that of the member's data as stored in the archive. The damage starts
    // halfway through it, so the headers and whole.txt stay intact and only the content of
    // hurt.bin is wrong.
    const test_support::MemberPlace place = test_support::FindMember(zip, "hurt.bin");
    for (size_t i = 0; i < count; ++i) {
      char& byte = zip[place.data + place.data_size / 2 + i];
      byte = static_cast<char>(~byte);
    }
    return zip;
  };
  std::string longer = pack(Method::Deflate);
  // The headers now promise 20100 bytes while the stream still yields 20000, which is where the
  // log line says it breaks off.
  test_support::ClaimSize(longer, "hurt.bin", static_cast<uint32_t>(text.size() + 100));
  const struct {
    const char* what;
    std::string zip;
    const char* reason;  // in the log line
  } cases[] = {
      {"8 bytes flipped in the middle of its deflated data", flipped(Method::Deflate, 8),
       "is damaged"},
      {"its deflated data overwritten",
       test_support::WithMemberOverwritten(pack(Method::Deflate), "hurt.bin"),
       "breaks off at byte 0 of 20000"},
      {"both headers claiming 100 bytes more than it holds", longer,
       "breaks off at byte 20000 of 20100"},
      {"one byte flipped in its stored data", flipped(Method::Store, 1),
       "does not match the archive's checksum"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VfsDeinit();
    ASSERT_TRUE(VfsInit());
    WriteWork("pack.zip", c.zip);
    ASSERT_TRUE(VfsMount("pack.zip"));
    // Created after the mount, so the log holds only what the reads report.
    testing_support::DebugRecorder log;

    IO::Buffer buffer;
    EXPECT_EQ(LoadFile("hurt.bin", buffer), 0u);
    EXPECT_TRUE(buffer.empty());
    auto file = IO::File::Open(FileLocation::Resources, "hurt.bin");
    ASSERT_TRUE(file);
    size_t streamed = 0;
    char piece[1000];
    // got starts at 1 only to enter the loop. The step adds each piece once it has been read, and
    // the first read of 0 ends it.
    for (size_t got = 1; got > 0; streamed += got) got = file->Read(piece, sizeof piece);
    // Length is still what the archive claims. The total must stay below it even with one stored
    // byte flipped, where all bytes could be copied out, so a caller that compares the two notices
    // the damage.
    EXPECT_LT(streamed, file->Length());
    EXPECT_TRUE(file->ReadFailed());
    EXPECT_EQ(file->Read(piece, sizeof piece), 0u) << "it reads nothing more";

    const std::string lines = log.Text();
    EXPECT_NE(lines.find("hurt.bin of pack.zip is damaged"), std::string::npos) << lines;
    EXPECT_NE(lines.find(c.reason), std::string::npos) << lines;
    // The member has been read whole and then in pieces by now, yet it may be named only once.
    EXPECT_EQ(lines.find("hurt.bin"), lines.rfind("hurt.bin")) << "logged once:\n" << lines;
    EXPECT_EQ(ReadResource("whole.txt"), text);
    // Reading whole.txt in the line above must have added nothing to the log.
    EXPECT_EQ(lines, log.Text()) << "the other member is whole";
  }
}

// The checksums are found for archives laid out otherwise than ours too: with other bytes before
// the first member (a self-extracting program) or a comment after the end record.
TEST_F(ArchiveTest, ChecksumsAreFoundAroundOtherBytes) {
  const std::string text(3000, 's');
  const std::string zip = Zip({{"s.bin", text, Method::Store}});
  std::string commented = zip + "a comment";
  // 9 is the length of "a comment". The field has two bytes, low byte first, so setting the first
  // is enough.
  commented[zip.size() - 2] = 9;  // the end record's comment length, its last field
  const struct {
    const char* what;
    std::string before;
    std::string archive;
  } cases[] = {
      {"bytes before it", std::string(700, 'p'), zip},
      {"a comment after it", "", commented},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string damaged = c.archive;
    // The place is found in the archive alone, and the bytes in front are added only when the pack
    // is written, so it needs no shifting. The text is all s, so one t changes its checksum.
    damaged[test_support::FindMember(damaged, "s.bin").data + 10] = 't';
    // The whole copy shows that no false alarm is raised, the damaged one that the checksum was
    // really found and compared.
    for (const bool whole : {true, false}) {
      VfsDeinit();
      ASSERT_TRUE(VfsInit());
      WriteWork("pack.zip", c.before + (whole ? c.archive : damaged));
      ASSERT_TRUE(VfsMount("pack.zip"));
      testing_support::DebugRecorder log;
      IO::Buffer buffer;
      EXPECT_EQ(LoadFile("s.bin", buffer), whole ? text.size() : 0u);
      // The log must mention the checksum exactly when the copy is damaged.
      EXPECT_EQ(log.Text().find("checksum") != std::string::npos, !whole) << log.Text();
    }
  }
}

// The player is told what is wrong with the pack and where it lies, apart from a pack that is
// really missing.
TEST_F(ArchiveTest, APackThatIsThereButUnusableIsNamedWithItsPlace) {
  const std::string good =
      Zip({{"config.xml", std::string(3000, 'c'), Method::Deflate}, {"b.txt", "b", Method::Store}});
  std::string flipped = good;
  // These marks open the first directory entry and the end record. Inverting the bytes between
  // them leaves an end record that still points to a directory which can no longer be read.
  const size_t directory = good.find("PK\x01\x02");
  const size_t end_record = good.find("PK\x05\x06");
  ASSERT_LT(directory, end_record);
  for (size_t i = directory; i < end_record; ++i) flipped[i] = static_cast<char>(~flipped[i]);
  std::string random(5000, '\0');
  uint32_t x = 1;
  for (char& c : random) c = static_cast<char>((x = x * 214013 + 2531011) >> 16);

  // The notes on a pack that is there give its full path, though it is mounted by its bare name.
  const std::string pack = (fs::current_path() / "resources.vfs").string();
  const struct {
    const char* what;
    std::function<void()> arrange;
    std::string note;  // "" when the pack mounts from an archive
  } cases[] = {
      {"cut short", [&] { WriteWork("resources.vfs", good.substr(0, good.size() / 2)); },
       "Its resource pack " + pack + " is damaged: it is not a ZIP archive the game can read"},
      {"emptied", [&] { WriteWork("resources.vfs", ""); },
       "Its resource pack " + pack + " is damaged: it is empty"},
      {"random", [&] { WriteWork("resources.vfs", random); },
       "Its resource pack " + pack + " is damaged: it is not a ZIP archive the game can read"},
      {"its directory flipped", [&] { WriteWork("resources.vfs", flipped); },
       "Its resource pack " + pack + " is damaged: it is not a ZIP archive the game can read"},
      // Opening it would wait for a writer: refused without waiting.
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(pack.c_str(), 0600), 0); },
       "Its resource pack " + pack + " is not a file"},
      {"a folder", [&] { fs::create_directories(Work("resources.vfs") / "sub"); },
       "Its resource pack " + pack + " is a folder, not the game's archive"},
      {"damaged, with a good zip beside it",
       [&] {
         WriteWork("resources.vfs", random);
         WriteWork("resources.zip", good);
       },
       ""},
      {"missing", [] {}, "Its resource pack resources.vfs (or resources.zip) was not found in "},
  };
  ScopedEnv data("XDG_DATA_HOME", (root_ / "xdg-data").string());
  for (const auto& c : cases) {
    // One row leaves a folder with a subfolder here, which fs::remove would refuse to delete.
    fs::remove_all(Work("resources.vfs"));
    fs::remove(Work("resources.zip"));
    c.arrange();
    // Mounting reports success even when the pack is missing or unusable; the trouble is told
    // through ResourcePackNote instead.
    ASSERT_TRUE(MountResourceArchives()) << c.what;
    // Only the start is compared, since the note for a missing pack goes on with the places
    // searched. Any text starts with an empty one, so the next check makes sure that an empty note
    // is expected and given together.
    EXPECT_TRUE(ResourcePackNote().starts_with(c.note)) << c.what << ": " << ResourcePackNote();
    EXPECT_EQ(ResourcePackNote().empty(), c.note.empty()) << c.what;
    VfsDeinit();
    ASSERT_TRUE(VfsInit());
  }
  // The note reaches the message of the file the game cannot go on without.
  EXPECT_EQ(RequiredFileMessage("config.xml", "it is missing"),
            "The game cannot use its file config.xml: it is missing. " + ResourcePackNote());
}

TEST_F(ArchiveTest, OpeningAFolderAsAFileFails) {
  WriteWork("pack.zip", Zip({{"ui/menu.xml", "<a/>", Method::Store}}));
  ASSERT_TRUE(VfsMount("pack.zip"));
  fs::create_directories(Work("maps"));
  // A folder is refused in each place it can be: ui exists only through a member's path in the
  // archive, maps lies on disk, and the third is under the user data base.
  EXPECT_EQ(IO::File::Open(FileLocation::Resources, "ui"), nullptr);
  EXPECT_EQ(IO::File::Open(FileLocation::Resources, "maps"), nullptr);
  fs::create_directories(root_ / "data" / "folder");
  EXPECT_EQ(IO::File::Open(FileLocation::UserData, "folder"), nullptr);
  EXPECT_TRUE(FolderExists("ui", FileLocation::Resources));
  EXPECT_TRUE(FolderExists("maps", FileLocation::Resources));
  EXPECT_FALSE(FolderExists("ui/menu.xml.missing", FileLocation::Resources));
  WriteWork("plain.txt", "x");
  // The name exists, but as a file, and so does not count as a folder.
  EXPECT_FALSE(FolderExists("plain.txt", FileLocation::Resources));
}

TEST_F(ArchiveTest, FolderListingsAreSortedFromBothSourcesAndNotShared) {
  WriteWork("pack.zip", Zip({{"music/b.ogg", "b", Method::Store},
                             {"music/a.ogg", "a", Method::Store},
                             {"music/sub/c.ogg", "c", Method::Store},
                             {"music/C.ogg", "C", Method::Store}}));
  ASSERT_TRUE(VfsMount("pack.zip"));
  for (const char* name : {"z.xml", "a.xml", "M.xml", "m.xml"})
    WriteWork(std::string("defs/") + name, "x");
  fs::create_directories(Work("defs/sub"));
  fs::create_directories(Work("defs/.svn"));

  std::vector<std::string> archive = ListFolder("music");
  std::vector<std::string> disk = ListFolder("defs/");
  // The order is by byte value, so capitals come before small letters. An archive lists its
  // subfolder sub as an entry, while on disk the subfolders sub and .svn are left out.
  EXPECT_EQ(archive, (std::vector<std::string>{"C.ogg", "a.ogg", "b.ogg", "sub"}));
  EXPECT_EQ(disk, (std::vector<std::string>{"M.xml", "a.xml", "m.xml", "z.xml"}));
  // A second listing leaves the first one as it was.
  EXPECT_EQ(ListFolder("defs"), disk);
  EXPECT_EQ(archive.size(), 4u);
  EXPECT_TRUE(ListFolder("").size() > 0);
  // A folder found in neither source gives an empty list.
  EXPECT_TRUE(ListFolder("nowhere").empty());
}

TEST_F(ArchiveTest, FontFilesAreLookedForOnlyAsTheirLanguageVariant) {
  WriteWork("pack.zip", Zip({{"Fonts/Title.FNT", "plain", Method::Store},
                             {"Fonts/Title_rus.FNT", "russian", Method::Store}}));
  ASSERT_TRUE(VfsMount("pack.zip"));
  WriteWork("Fonts/Body.fnt", "plain on disk");

  // No suffix source is in force yet, so the plain name is read.
  EXPECT_EQ(ReadResource("Fonts/Title.FNT"), "plain");
  SetLanguageSuffixSource(RussianSuffix);
  EXPECT_EQ(ReadResource("Fonts/Title.FNT"), "russian");
  auto file = IO::File::Open(FileLocation::Resources, "Fonts/Title.FNT");
  ASSERT_TRUE(file);
  // A file from an archive reports the variant that was found, not the name asked for.
  EXPECT_EQ(file->Path(), "Fonts/Title_rus.FNT");
  // Never the plain name while a suffixed language is current.
  EXPECT_EQ(ReadResource("Fonts/Body.fnt"), std::nullopt);
  WriteWork("Fonts/Body_rus.fnt", "russian on disk");
  auto disk = IO::File::Open(FileLocation::Resources, "Fonts/Body.fnt");
  ASSERT_TRUE(disk);
  // A file from disk keeps the name asked for. That it opens at all shows the variant was used,
  // since the same name gave nothing until Body_rus.fnt was written.
  EXPECT_EQ(disk->Path(), "Fonts/Body.fnt");
}

// --- Disk files and user folders ------------------------------------------------------------

class UserFilesTest : public io_fixtures::ScratchFolderTest {};

TEST_F(UserFilesTest, OpeningInUserDataCreatesTheParentFoldersEvenForAMissingFile) {
  // The leading slash does not make the name absolute: it is joined to the user data base. The
  // open fails because there is no such file, but the folder Zanthelo is left behind.
  EXPECT_EQ(IO::File::Open(FileLocation::UserData, "/Zanthelo/game.abc"), nullptr);
  EXPECT_TRUE(fs::is_directory(root_ / "data" / "Zanthelo"));

  auto out = IO::File::OpenWrite("/Zanthelo/game.abc");
  ASSERT_TRUE(out);
  EXPECT_EQ(out->Write("profile", 7), 7u);
  // Closed before it is opened for reading, so the check does not depend on when written bytes
  // reach the disk.
  out->Close();
  auto in = IO::File::Open(FileLocation::UserData, "/Zanthelo/game.abc");
  ASSERT_TRUE(in);
  EXPECT_EQ(in->Path(), (root_ / "data" / "Zanthelo" / "game.abc").string());
  IO::Buffer buffer;
  EXPECT_EQ(in->ReadAll(buffer), 7u);
  EXPECT_EQ(buffer.view(), "profile");
  EXPECT_TRUE(in->Eof());

  // A name without a folder goes straight into the base, with or without a leading slash.
  EXPECT_TRUE(IO::File::OpenWrite("top.bin"));
  EXPECT_TRUE(IO::File::OpenWrite("/top2.bin"));
  EXPECT_TRUE(fs::exists(root_ / "data" / "top2.bin"));
}

TEST_F(UserFilesTest, AnEmptyDiskFileLoadsAsNothing) {
  WriteWork("empty.txt", "");
  IO::Buffer buffer;
  EXPECT_EQ(LoadFile("empty.txt", buffer), 0u);
  EXPECT_EQ(buffer.data(), nullptr);
  WriteWork("text.txt", "abc");
  // The buffer of the empty load is used again, and is filled as a new one would be.
  EXPECT_EQ(LoadFile("text.txt", buffer), 3u);
  EXPECT_STREQ(buffer.c_str(), "abc");
}

TEST_F(UserFilesTest, UserLocationsWithoutABaseNeverReachTheRoot) {
  SetFileBasePath(FileLocation::UserData, "");
  SetFileBasePath(FileLocation::Pictures, "");
  // Joined to an empty base, this name would become an absolute path at the root of the file
  // system, so it is refused instead.
  EXPECT_EQ(IO::File::OpenWrite("/Zanthelo/game.abc"), nullptr);
  // This file and /tmp are normally present, so a null or false result means that the name was
  // refused, not that nothing was there.
  EXPECT_EQ(IO::File::Open(FileLocation::UserData, "/etc/passwd"), nullptr);
  EXPECT_FALSE(CreateFolders("/Zanthelo/", FileLocation::Pictures, true));
  EXPECT_FALSE(FolderExists("/tmp", FileLocation::Pictures));
}

TEST_F(UserFilesTest, CreateFoldersMakesEveryLevelAndAMissingBase) {
  // Neither no-such nor Pictures exists, so the base itself has to be made before the folder in
  // it.
  SetFileBasePath(FileLocation::Pictures, (root_ / "no-such" / "Pictures").string());
  EXPECT_TRUE(CreateFolders("/Zanthelo/", FileLocation::Pictures, true));
  EXPECT_TRUE(fs::is_directory(root_ / "no-such" / "Pictures" / "Zanthelo"));
  EXPECT_TRUE(CreateFolders("a\\b//c", FileLocation::UserData, true));
  EXPECT_TRUE(fs::is_directory(root_ / "data" / "a" / "b" / "c"));
  EXPECT_TRUE(CreateFolders("single", FileLocation::UserData, false));
  // A folder that is already there counts as success.
  EXPECT_TRUE(CreateFolders("single", FileLocation::UserData, false));
  // With false as the last argument a single level is made, and here the parent x is missing.
  EXPECT_FALSE(CreateFolders("x/y", FileLocation::UserData, false));
  EXPECT_FALSE(CreateFolders("", FileLocation::UserData, true));
  EXPECT_FALSE(CreateParentFolders(""));
  // This name has no parent folder to make, which counts as done, while the empty name above is
  // refused.
  EXPECT_TRUE(CreateParentFolders("plain"));
  WriteBytes(root_ / "data" / "file", "x");
  // A plain file stands where a folder is needed, so the level below it cannot be made.
  EXPECT_FALSE(CreateFolders("file/sub", FileLocation::UserData, true));
}

TEST_F(UserFilesTest, FreshHomeAndNonAsciiFoldersWork) {
  const fs::path data = root_ / u8"Jürgen データ" / "share";
  ScopedEnv home("HOME", (root_ / "home").string());
  // Set before InitUserFolders, which takes the base paths from the environment. The data path has
  // a space and non-ASCII letters, and it does not exist yet.
  ScopedEnv xdg("XDG_DATA_HOME", data.string());
  ScopedEnv config("XDG_CONFIG_HOME", (root_ / "config").string());
  InitUserFolders();
  EXPECT_TRUE(fs::is_directory(data));
  EXPECT_EQ(FileBasePath(FileLocation::UserData), data.string());
  // The configuration folder set above holds nothing that names a pictures folder, so it falls
  // back to Pictures under HOME.
  EXPECT_EQ(FileBasePath(FileLocation::Pictures), (root_ / "home" / "Pictures").string());
  // Resources have no base: their names stay relative to the working folder.
  EXPECT_EQ(FileBasePath(FileLocation::Resources), "");

  auto out = IO::File::OpenWrite("/Zanthelo/game.abc");
  ASSERT_TRUE(out);
  out->Write("x", 1);
  out->Close();
  EXPECT_TRUE(fs::exists(data / "Zanthelo" / "game.abc"));

  std::string pictures = GetPicturesFolder();
  EXPECT_FALSE(pictures.empty());
  EXPECT_NE(pictures, "/");
}

}  // namespace
