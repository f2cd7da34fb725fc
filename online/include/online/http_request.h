#pragma once
// One complete HTTP or HTTPS request of the online services, with the game's user agent, header
// block and verb. The only network code of the game; it blocks its thread for the whole
// exchange, so it runs on the upload and banner threads.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What a reply must be to count: its content type, checked before the body is used.
enum class ReplyKind {
  kText,   // text/plain
  kXml,    // text/xml or application/xml
  kImage,  // image/*
};

inline constexpr std::size_t kMaxTextReplyBytes = 64 * 1024;
inline constexpr long kConnectTimeoutMs = 5000;
inline constexpr long kRequestTimeoutMs = 30000;

struct HttpRequestOptions {
  ReplyKind kind = ReplyKind::kText;
  // A longer reply is a failure.
  std::size_t max_reply_bytes = kMaxTextReplyBytes;
  // A PEM file trusted in place of the system's certificates; empty: the system's.
  std::string trusted_certificates;
  // Asked while the request runs; true ends it as a failure.
  std::function<bool()> should_abort;
  // Whether a redirect to another place on the same server (scheme, host and port) is followed.
  // A redirect to any other server is never followed.
  bool follow_same_server_redirects = false;
};

// Sends body to object_path (path and query) on the server that url names: the HTTPS prefix
// ("https://") or the HTTP prefix ("http://") followed by a host name or address, with an
// optional ":port" (443 and 80 otherwise). True when a whole reply of status 2xx and of the kind
// asked for arrived; the reply text then becomes its bytes up to the first zero byte. Anything
// else (no connection, time-out, TLS refused, an error status, a reply of another kind, cut short
// or too long, a redirect that is not followed) is false with one line on the debug output, and
// the reply is left as it was. Any thread.
bool HttpRequest(const std::string& url, const std::string& object_path, const std::string& body,
                 std::string* reply_text, const HttpRequestOptions& options = {});
// The same with the reply's bytes as they came.
bool HttpRequest(const std::string& url, const std::string& object_path, const std::string& body,
                 std::vector<uint8_t>* reply_bytes, const HttpRequestOptions& options);

// Test hook: the connect and whole-request time-outs of every later request (milliseconds); 0
// puts a time-out back to its default.
void SetHttpTimeoutsForTests(long connect_ms, long total_ms);
