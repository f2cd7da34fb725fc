/*
 * Checks a server and path, performs one blocking exchange through the platform layer and accepts
 * the reply only if its status and content type fit. Both public overloads go through Request and
 * differ in how they hand over the body. Replies are collected in a local buffer first, so a
 * failure leaves the caller's data alone. The unscrambled texts are built once and shared
 * read-only between threads, while the test time-outs are atomics read afresh for each request.
 */
#include "online/http_request.h"

#include <algorithm>
#include <atomic>
#include <string_view>

#include "core/diagnostics.h"
#include "online_texts.h"
#include "platform/http.h"
#include "platform/process_state.h"

namespace {

// The test hook's time-outs; 0 keeps the game's own.
struct TimeoutsForTests {
  // Atomic because a test may set these while a request thread reads them.
  std::atomic<long> connect_ms{0};
  std::atomic<long> total_ms{0};
};

// The texts every request uses, made plain once for the whole run, whichever thread asks first.
struct RequestTexts {
  std::string https_prefix;
  std::string http_prefix;
  std::string user_agent;
  std::vector<std::string> headers;
};

const RequestTexts& Texts() {
  // A function-local static is initialised exactly once even when several threads arrive together;
  // the others wait for it.
  static const RequestTexts texts = [] {
    using namespace online_texts;
    RequestTexts made;
    made.https_prefix = UnscrambleString(kHttpsPrefix.c_str());
    made.http_prefix = UnscrambleString(kHttpPrefix.c_str());
    made.user_agent = UnscrambleString(kUserAgent.c_str());
    const std::string block = UnscrambleString(kHeaderBlock.c_str());
    std::string_view rest = block;
    // Splits the block at CR LF and skips empty lines: "A: 1\r\n\r\nB: 2" gives the two headers
    // "A: 1" and "B: 2". A last line without an ending is kept, and npos then empties the rest to
    // end the loop.
    while (!rest.empty()) {
      const std::size_t end = rest.find("\r\n");
      const std::string_view line = rest.substr(0, end);
      if (!line.empty()) made.headers.emplace_back(line);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
    }
    return made;
  }();
  return texts;
}

// A host name, an IPv4 address or a bracketed IPv6 one, with an optional port: nothing that
// could carry a path, a query or credentials into the URL.
bool IsHost(std::string_view host) {
  // The slash is not among the accepted characters, so "example.org/" is refused even though
  // nothing follows it.
  if (host.empty()) return false;
  return std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == ':' || c == '[' || c == ']';
  });
}

// The media type without parameters, lower-cased.
std::string MediaType(std::string_view content_type) {
  // Without a semicolon find gives npos and the whole text is kept. " Text/XML ; charset=utf-8"
  // becomes "text/xml".
  content_type = content_type.substr(0, content_type.find(';'));
  while (!content_type.empty() && content_type.back() == ' ') content_type.remove_suffix(1);
  while (!content_type.empty() && content_type.front() == ' ') content_type.remove_prefix(1);
  std::string type(content_type);
  for (char& c : type) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return type;
}

bool IsOfKind(std::string_view content_type, ReplyKind kind) {
  const std::string type = MediaType(content_type);
  switch (kind) {
    case ReplyKind::kText:
      return type == "text/plain";
    case ReplyKind::kXml:
      return type == "text/xml" || type == "application/xml";
    case ReplyKind::kImage:
      // "image/" is 6 characters long, so a type with nothing after the slash is refused.
      return type.starts_with("image/") && type.size() > 6;
  }
  return false;
}

const char* KindName(ReplyKind kind) {
  switch (kind) {
    case ReplyKind::kText:
      return "text";
    case ReplyKind::kXml:
      return "XML";
    case ReplyKind::kImage:
      return "an image";
  }
  return "?";
}

void LogFailure(const std::string& url, const std::string& object_path, const std::string& why) {
  LOG_HERE("HttpRequest %s%s failed: %s", url.c_str(), object_path.c_str(), why.c_str());
}

// Runs the checks in order, from address to exchange, status and content type, and logs one line
// for a failure. The reply is assigned only after all of them pass.
bool Request(const std::string& url, const std::string& object_path, const std::string& body,
             const HttpRequestOptions& options, std::vector<uint8_t>* reply) {
  const RequestTexts& texts = Texts();
  std::string_view host;
  std::string_view prefix;
  if (url.starts_with(texts.https_prefix)) {
    prefix = texts.https_prefix;
  } else if (url.starts_with(texts.http_prefix)) {
    prefix = texts.http_prefix;
  } else {
    // No server configured is the offline case, not a fault worth a line.
    if (!url.empty()) LogFailure(url, object_path, "not an http or https server");
    return false;
  }
  host = std::string_view(url).substr(prefix.size());
  if (!IsHost(host)) {
    LogFailure(url, object_path, "not a host name");
    return false;
  }
  if (!object_path.starts_with('/')) {
    LogFailure(url, object_path, "the path does not start with /");
    return false;
  }

  platform::HttpExchange exchange;
  exchange.url = url + object_path;
  exchange.verb = UnscrambleString(online_texts::kVerb.c_str());
  exchange.headers = texts.headers;
  exchange.body = body;
  exchange.user_agent = texts.user_agent;
  const TimeoutsForTests& timeouts = platform::ProcessState<TimeoutsForTests>();
  const long connect = timeouts.connect_ms.load();
  const long total = timeouts.total_ms.load();
  // Zero and negative values both fall back to the default.
  exchange.connect_timeout_ms = connect > 0 ? connect : kConnectTimeoutMs;
  exchange.total_timeout_ms = total > 0 ? total : kRequestTimeoutMs;
  exchange.max_reply_bytes = options.max_reply_bytes;
  exchange.trusted_certificates = options.trusted_certificates;
  exchange.should_abort = options.should_abort;
  exchange.follow_same_server_redirects = options.follow_same_server_redirects;

  platform::HttpReply answer;
  std::string error;
  if (!platform::PerformHttpExchange(exchange, &answer, &error)) {
    LogFailure(url, object_path, error);
    return false;
  }
  // An error page is no answer: the server did not take the request.
  if (answer.status < 200 || answer.status > 299) {
    LogFailure(url, object_path, "HTTP status " + std::to_string(answer.status));
    return false;
  }
  // Checked after the status, so an error page is logged by its number and not by its type.
  if (!IsOfKind(answer.content_type, options.kind)) {
    LogFailure(url, object_path,
               std::string("the reply is not ") + KindName(options.kind) + " (content type \"" +
                   answer.content_type + "\")");
    return false;
  }
  *reply = std::move(answer.body);
  return true;
}

}  // namespace

bool HttpRequest(const std::string& url, const std::string& object_path, const std::string& body,
                 std::string* reply_text, const HttpRequestOptions& options) {
  std::vector<uint8_t> bytes;
  if (!Request(url, object_path, body, options, &bytes)) return false;
  if (reply_text != nullptr) {
    // Without a zero byte find returns the end and the whole body is taken; the bytes 'o', 'k', 0,
    // 'x' give "ok".
    const auto zero = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    reply_text->assign(bytes.begin(), zero);
  }
  return true;
}

bool HttpRequest(const std::string& url, const std::string& object_path, const std::string& body,
                 std::vector<uint8_t>* reply_bytes, const HttpRequestOptions& options) {
  // A null reply_bytes is allowed for callers that need just the success; the body is then
  // dropped.
  std::vector<uint8_t> bytes;
  if (!Request(url, object_path, body, options, &bytes)) return false;
  if (reply_bytes != nullptr) *reply_bytes = std::move(bytes);
  return true;
}

void SetHttpTimeoutsForTests(long connect_ms, long total_ms) {
  // Stored process-wide, so the values hold for requests on every thread until they are set again.
  // A request that has already read its time-outs keeps them.
  TimeoutsForTests& timeouts = platform::ProcessState<TimeoutsForTests>();
  timeouts.connect_ms.store(connect_ms);
  timeouts.total_ms.store(total_ms);
}
