// Reading every member of a 50 MB archive through the file layer, and parsing a 1 MB XML
// document through the XML reader.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/xml.h"
#include "zip_writer.h"

namespace {

constexpr int kMembers = 100;
constexpr size_t kMemberBytes = 512 * 1024;  // 100 x 512 KiB = 50 MiB

// Half text-like members (deflated), half noise (stored), as a pack holds layouts and sounds.
std::vector<ziptool::Member> ArchiveMembers() {
  // The fixed seed gives mt19937 the same sequence on every run, so the member data is the same
  // and timings can be compared between runs.
  std::mt19937 random(7);
  const char* words[] = {"jewel ", "board ", "<item id=\"3\"/> ", "swap ", "combo\n"};
  std::vector<ziptool::Member> members;
  for (int i = 0; i < kMembers; ++i) {
    ziptool::Member member;
    member.name = "data/member" + std::to_string(i) + ".bin";
    member.data.reserve(kMemberBytes);
    // Even members are deflated and odd ones stored, 50 of each.
    if (i % 2 == 0) {
      while (member.data.size() < kMemberBytes) member.data += words[random() % 5];
      // The last word appended can run past the limit, so the text is cut back to exactly 524288
      // bytes.
      member.data.resize(kMemberBytes);
      member.method = ziptool::Method::Deflate;
    } else {
      for (size_t b = 0; b < kMemberBytes; ++b) member.data.push_back(static_cast<char>(random()));
      member.method = ziptool::Method::Store;
    }
    members.push_back(std::move(member));
  }
  return members;
}

class MountedArchive {
 public:
  // The process id in the file name keeps two benchmark runs at the same time from overwriting
  // each other's archive. The unnamed ofstream is destroyed at the end of its statement, which
  // flushes and closes the file before VfsMount opens it.
  MountedArchive() {
    path_ = std::filesystem::temp_directory_path() /
            ("zanthelo-bench-" + std::to_string(getpid()) + ".zip");
    std::string zip, error;
    ziptool::BuildZip(ArchiveMembers(), zip, error);
    std::ofstream(path_, std::ios::binary)
        .write(zip.data(), static_cast<std::streamsize>(zip.size()));
    mounted = VfsInit() && VfsMount(path_.string());
  }
  ~MountedArchive() {
    // The file layer is shut down before the archive it mounted is deleted.
    VfsDeinit();
    std::filesystem::remove(path_);
  }

  bool mounted = false;

 private:
  std::filesystem::path path_;
};

void BM_ReadAllArchiveMembers(benchmark::State& state) {
  // Static because the library may call this function several times while it settles on an
  // iteration count; the archive is generated and mounted on the first call and removed at program
  // exit.
  static MountedArchive archive;
  if (!archive.mounted) state.SkipWithError("the archive could not be mounted");
  std::vector<std::string> names;
  // The listing is taken before the loop, so it is not timed. Names come back relative to the
  // folder and need the prefix again for LoadFile.
  for (const std::string& name : ListFolder("data")) names.push_back("data/" + name);
  size_t total = 0;
  for (auto _ : state) {
    for (const std::string& name : names) {
      IO::Buffer buffer;
      total += LoadFile(name, buffer);
      benchmark::DoNotOptimize(buffer.data());
    }
  }
  // total has already been summed over all iterations, so it is not multiplied by the iteration
  // count as in the XML benchmarks.
  state.SetBytesProcessed(static_cast<int64_t>(total));
  state.counters["members"] = static_cast<double>(names.size());
}
BENCHMARK(BM_ReadAllArchiveMembers)->Unit(benchmark::kMillisecond);

std::string XmlDocument(size_t bytes) {
  std::string text = "<?xml version=\"1.0\"?>\n<defines>\n";
  // The size is tested before each entry, so the document ends up past the requested size by less
  // than one entry plus the closing tag.
  for (int i = 0; text.size() < bytes; ++i) {
    text += "  <jewel id=\"" + std::to_string(i) + "\" scale=\"1.25\" speed=\"-0.5\" name=\"gem " +
            std::to_string(i % 7) + " &amp; co\"><clip from=\"3\" to=\"12\"/></jewel>\n";
  }
  text += "</defines>\n";
  return text;
}

void BM_ParseXmlDocument(benchmark::State& state) {
  const std::string text = XmlDocument(1 << 20);
  int64_t elements = 0;
  for (auto _ : state) {
    auto reader = CreateXmlReaderFromMemory(text);
    float sum = 0;
    while (reader->Read()) {
      if (reader->NodeType() != XmlNodeType::Element) continue;
      ++elements;
      // Every attribute goes through the float conversion, names included, to time it along with
      // the reading. The sum is handed to DoNotOptimize below so that the conversions cannot be
      // dropped as unused.
      for (int i = 0; i < reader->AttributeCount(); ++i) sum += reader->AttributeAsFloat(i);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["elements/doc"] =
      static_cast<double>(elements) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ParseXmlDocument)->Unit(benchmark::kMillisecond);

// The share of the parse spent checking the text before irrXML sees it.
void BM_PrepareXmlText(benchmark::State& state) {
  const std::string text = XmlDocument(1 << 20);
  for (auto _ : state) benchmark::DoNotOptimize(PrepareXmlText(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PrepareXmlText)->Unit(benchmark::kMillisecond);

}  // namespace
