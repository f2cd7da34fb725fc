// zanthelo_fontbake: bakes one font into a ".fnt" description and its PNG page.
//
//   zanthelo_fontbake --face FILE [--family NAME] [--face FILE [--family NAME]]...
//                     --size PIXELS [--outline PIXELS]
//                     [--range A-B]... [--chars UTF8FILE]...
//                     --fnt OUT.fnt --page OUT.png
//
// The first face gives the metrics; later ones fill in characters it lacks. --family picks a face
// of a collection by family name. --range adds code points (hexadecimal), --chars every character
// of a UTF-8 text file, such as a language source. The description names its page by the page
// file's own name, so the page belongs in the folder that the game's page loader reads.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "font_baker.h"
#include "output_file.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: zanthelo_fontbake --face FILE [--family NAME]... --size PIXELS "
               "[--outline PIXELS] [--range A-B]... [--chars FILE]... --fnt OUT.fnt "
               "--page OUT.png\n");
  return 2;
}

bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ParseInt(const char* text, int& out) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 0 || value > 4096) return false;
  out = static_cast<int>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  fontbake::BakeOptions options;
  std::string fnt_path, page_path;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (i + 1 >= argc) return Usage();
    const char* value = argv[++i];
    if (flag == "--face") {
      options.faces.push_back({value, ""});
    } else if (flag == "--family") {
      if (options.faces.empty()) return Usage();
      options.faces.back().family = value;
    } else if (flag == "--size") {
      if (!ParseInt(value, options.pixel_size)) return Usage();
    } else if (flag == "--outline") {
      if (!ParseInt(value, options.outline)) return Usage();
    } else if (flag == "--range") {
      if (!fontbake::AddCharacterRange(value, options.characters)) {
        std::fprintf(stderr, "%s: not a character range\n", value);
        return 1;
      }
    } else if (flag == "--chars") {
      std::string text;
      if (!ReadFile(value, text)) {
        std::fprintf(stderr, "%s: cannot be read\n", value);
        return 1;
      }
      if (!fontbake::AddUtf8Characters(text, options.characters)) {
        std::fprintf(stderr, "%s: not UTF-8 text\n", value);
        return 1;
      }
    } else if (flag == "--fnt") {
      fnt_path = value;
    } else if (flag == "--page") {
      page_path = value;
    } else {
      return Usage();
    }
  }
  if (options.faces.empty() || fnt_path.empty() || page_path.empty()) return Usage();
  options.page_file = BaseName(page_path);

  fontbake::BakedFont font;
  std::string error;
  if (!fontbake::Bake(options, font, error)) {
    std::fprintf(stderr, "%s: %s\n", fnt_path.c_str(), error.c_str());
    return 1;
  }
  const std::vector<uint8_t> png = fontbake::EncodePagePng(font);
  if (png.empty() || !tools::WriteOutputFile(page_path, png.data(), png.size()) ||
      !tools::WriteOutputFile(fnt_path, font.description.data(), font.description.size())) {
    std::fprintf(stderr, "%s: cannot be written\n", fnt_path.c_str());
    return 1;
  }
  if (!font.missing.empty()) {
    std::fprintf(stderr, "%s: %zu characters are in none of the faces (first U+%04X)\n",
                 BaseName(fnt_path).c_str(), font.missing.size(),
                 static_cast<unsigned>(font.missing.front()));
  }
  return 0;
}
