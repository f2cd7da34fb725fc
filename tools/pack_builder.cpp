/*
 * Turns manifest text and content folders into the bytes of a ZIP archive. ParseManifest fills the
 * rule lists and CollectInputs maps the folders to member names; BuildPack then filters, sorts and
 * checks those names before it reads any file data and hands the members to the ZIP writer.
 * Failures come back as false with a text in error, and nothing here writes to disk.
 */
#include "pack_builder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "zip_writer.h"

namespace packtool {
namespace fs = std::filesystem;

namespace {

// Carriage returns count as blanks, so a manifest with CRLF line ends parses like one with plain
// line feeds.
std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return {};
  size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// An empty file sets the fail bit on buffer, not on in, so it still succeeds and leaves out empty.
bool ReadWhole(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  out = buffer.str();
  return !in.bad();
}

// Looks only at the parts below the root, so a root that itself lies in a dot folder keeps its
// files.
bool Hidden(const fs::path& relative) {
  for (const fs::path& part : relative) {
    std::string text = part.string();
    if (!text.empty() && text[0] == '.') return true;
  }
  return false;
}

}  // namespace

// Rules are added to whatever out already holds, and those read before a bad line stay in it.
bool ParseManifest(const std::string& text, Manifest& out, std::string& error) {
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    line = Trim(line);
    if (line.empty()) continue;
    size_t space = line.find_first_of(" \t");
    std::string word = line.substr(0, space);
    // The value is the whole rest of the line, so "require a b.png" asks for the name "a b.png".
    std::string value = space == std::string::npos ? std::string() : Trim(line.substr(space));
    if (value.empty()) {
      error = "manifest line " + std::to_string(number) + ": missing value";
      return false;
    }
    if (word == "require") {
      out.required.insert(value);
    } else if (word == "literal") {
      out.literal.insert(value);
    } else if (word == "store") {
      out.stored_suffixes.push_back(value);
    } else if (word == "source") {
      // The closing slash keeps "art" from also matching "artwork/x.png".
      if (value.back() != '/') value += '/';
      out.source_prefixes.push_back(value);
    } else {
      error = "manifest line " + std::to_string(number) + ": unknown rule '" + word + "'";
      return false;
    }
  }
  return true;
}

bool CollectInputs(const std::vector<std::string>& roots, const std::string& skip,
                   std::vector<Input>& out, std::string& error) {
  // Keyed by member name: this exposes a name found twice and also yields the sorted order of the
  // result.
  std::map<std::string, std::string> found;
  std::error_code ec;
  fs::path skip_path = skip.empty() ? fs::path() : fs::weakly_canonical(skip, ec);
  for (const std::string& root : roots) {
    if (!fs::is_directory(root)) {
      error = "not a folder: " + root;
      return false;
    }
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      fs::path relative = it->path().lexically_relative(root);
      if (Hidden(relative)) {
        // Keeps the next increment from descending, so nothing below a hidden folder is visited.
        if (it->is_directory()) it.disable_recursion_pending();
        continue;
      }
      if (!it->is_regular_file()) continue;
      if (!skip_path.empty() && fs::weakly_canonical(it->path(), ec) == skip_path) continue;
      std::string name = relative.generic_string();
      auto [entry, inserted] = found.emplace(name, it->path().string());
      if (!inserted) {
        error = "member " + name + " comes from two folders: " + entry->second + " and " +
                it->path().string();
        return false;
      }
    }
    // A folder that cannot be opened and a failed step both end the loop with ec set, which tells
    // them from a normal end.
    if (ec) {
      error = "cannot read " + root + ": " + ec.message();
      return false;
    }
  }
  // Replaced only now, so a failed run leaves the caller's list as it was.
  out.clear();
  for (auto& [name, source] : found) out.push_back({name, source});
  return true;
}

void DropSources(std::vector<Input>& inputs, const Manifest& manifest) {
  std::erase_if(inputs, [&](const Input& input) {
    return std::any_of(manifest.source_prefixes.begin(), manifest.source_prefixes.end(),
                       [&](const std::string& prefix) { return input.name.starts_with(prefix); });
  });
}

std::vector<std::string> CheckNames(const std::vector<std::string>& names,
                                    const Manifest& manifest) {
  std::vector<std::string> problems;
  std::set<std::string> present(names.begin(), names.end());
  for (const std::string& name : names) {
    // A name with a backslash gets this one report, even if it has capitals too.
    if (name.find('\\') != std::string::npos) {
      problems.push_back("backslash in member name: " + name);
    } else if (std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; }) &&
               manifest.literal.count(name) == 0) {
      problems.push_back("upper-case member name (the game looks it up lower-cased): " + name);
    }
  }
  for (const std::string& name : manifest.required) {
    if (present.count(name) == 0)
      problems.push_back("the game asks for " + name + ", the pack lacks it");
  }
  return problems;
}

bool BuildPack(const std::vector<Input>& inputs, const Manifest& manifest, std::string& zip,
               std::string& error) {
  std::vector<Input> sorted = inputs;
  // Works on a copy, so the caller's list keeps its order and its source files.
  DropSources(sorted, manifest);
  std::sort(sorted.begin(), sorted.end(),
            [](const Input& a, const Input& b) { return a.name < b.name; });
  std::vector<std::string> names;
  for (const Input& input : sorted) names.push_back(input.name);
  std::vector<std::string> problems = CheckNames(names, manifest);
  if (!problems.empty()) {
    // All name problems are reported together, one per line.
    error.clear();
    for (const std::string& problem : problems) error += problem + "\n";
    return false;
  }
  std::vector<ziptool::Member> members;
  for (const Input& input : sorted) {
    ziptool::Member member;
    member.name = input.name;
    if (!ReadWhole(input.source, member.data)) {
      error = "cannot read " + input.source;
      return false;
    }
    bool store = std::any_of(manifest.stored_suffixes.begin(), manifest.stored_suffixes.end(),
                             [&](const std::string& s) { return EndsWith(input.name, s); });
    // The trial result is only measured and the member keeps its raw bytes: 100 bytes that deflate
    // to 99 are deflated, to 100 are stored.
    if (!store) {
      std::string packed;
      store = !ziptool::Deflate(member.data, packed) || packed.size() >= member.data.size();
    }
    member.method = store ? ziptool::Method::Store : ziptool::Method::Deflate;
    members.push_back(std::move(member));
  }
  return ziptool::BuildZip(members, zip, error);
}

}  // namespace packtool
