#pragma once
// One blocking HTTP or HTTPS exchange over libcurl. TLS
// is verified against the system's certificates (or a file of trusted ones), the connection and
// the whole exchange have time-outs, proxies come from the environment as curl reads them, and
// nothing is cached or kept between calls (no cookies, no connection reuse). A redirect never
// takes the request to another server: what the caller sends goes only where it said.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct HttpExchange {
  // An absolute http:// or https:// URL; other schemes are refused before anything is sent.
  std::string url;
  // "POST" sends the body as it is (also an empty one); "GET" sends none; other verbs go as
  // custom requests with the body.
  std::string verb = "POST";
  // Whole "Name: value" lines, without line ends.
  std::vector<std::string> headers;
  std::string_view body;
  std::string user_agent;
  // Connecting (name look-up and TLS included) and the whole exchange, in milliseconds.
  long connect_timeout_ms = 5000;
  long total_timeout_ms = 30000;
  // A reply body longer than this ends the exchange as a failure, however it is sent.
  std::size_t max_reply_bytes = 1 << 20;
  // A PEM file of certificates to trust in place of the system's; empty: the system's.
  std::string trusted_certificates;
  // Asked now and then while the exchange runs; true ends it at once as a failure.
  std::function<bool()> should_abort;
  // Whether a redirect to the same scheme, host and port is followed (at most five); a redirect
  // anywhere else, or any redirect when this is false, is a failure.
  bool follow_same_server_redirects = false;
};

struct HttpReply {
  int32_t status = 0;        // the final status code
  std::string content_type;  // as the server sent it; empty when it sent none
  std::vector<uint8_t> body;
};

// Sends the request and reads the whole reply. True when a complete reply arrived, whatever its
// status; false with a one-line reason in error (no connection, TLS refused, time-out, a reply cut
// short or too long, a redirect that is not followed, aborted). A followed 301, 302 or 303 asks
// the new place with GET and no body; a 307 or 308 repeats the request. Any thread; shares
// nothing with other calls.
[[nodiscard]] bool PerformHttpExchange(const HttpExchange& exchange, HttpReply* reply,
                                       std::string* error);

}  // namespace platform
