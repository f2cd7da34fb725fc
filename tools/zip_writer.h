#pragma once
// A small ZIP writer for the content pack and the archive fixtures of the tests: stored and
// deflated members, no extra fields, one fixed time stamp, so equal input gives equal bytes.

#include <string>
#include <vector>

namespace ziptool {

enum class Method { Store, Deflate };

struct Member {
  std::string name;  // as stored, '/' between folders
  std::string data;
  Method method = Method::Deflate;
};

// The archive in the order given. False (with error) when a member or the archive would need
// ZIP64 or a name is longer than 65535 bytes.
bool BuildZip(const std::vector<Member>& members, std::string& out, std::string& error);

// Raw deflate at the best level; false when zlib fails.
bool Deflate(const std::string& data, std::string& out);

}  // namespace ziptool
