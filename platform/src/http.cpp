/*
 * Sends one HTTP or HTTPS request through libcurl and blocks until there is a final reply, a
 * refusal or an error. PerformHttpExchange sets up a fresh handle, then loops once per redirect
 * hop and judges each new address itself. During a transfer libcurl calls OnBody and OnProgress,
 * which share one Transfer that points at the reply being built and records why a callback
 * stopped. The caller's reply is written only on success, so a failed exchange leaves it
 * untouched.
 */
#include "platform/http.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string>

namespace platform {
namespace {

constexpr long kMaxRedirects = 5;

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// curl's global state is made once, before any exchange, whichever thread comes first.
bool GlobalInit() {
  // A failed start is remembered in ok, so later calls return false without trying again.
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ok;
}

// A callback can only stop a transfer, not say why, so the two flags carry the reason back to
// PerformHttpExchange. The pointers are borrowed and must stay valid through every
// curl_easy_perform call.
struct Transfer {
  HttpReply* reply;
  std::size_t limit;
  bool too_long = false;
  const std::function<bool()>* should_abort;
  bool aborted = false;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  std::vector<uint8_t>& body = transfer->reply->body;
  // The body never grows past the limit, so the subtraction cannot wrap. With a limit of 100 and
  // 90 bytes held, a chunk of 10 fits and one of 11 is refused whole.
  if (bytes > transfer->limit - body.size()) {
    transfer->too_long = true;
    return 0;  // any other count than the one given ends the transfer
  }
  body.insert(body.end(), data, data + bytes);
  return bytes;
}

// libcurl calls this even while no data moves, so a stalled transfer can be aborted too. An empty
// should_abort is tested first because calling an empty std::function throws.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(user);
  if (*transfer->should_abort && (*transfer->should_abort)()) {
    transfer->aborted = true;
    return 1;
  }
  return 0;
}

// The match is case-sensitive: a URL with its scheme in capitals gives an empty view and is
// refused.
std::string_view SchemeOf(std::string_view url) {
  if (url.starts_with("https://")) return "https";
  if (url.starts_with("http://")) return "http";
  return {};
}

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// Scheme, host and port (the scheme's default when none is given); empty when the text is no
// absolute URL.
std::string ServerOf(const std::string& url) {
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
  auto part = [&parsed](CURLUPart which, unsigned int flags) {
    char* text = nullptr;
    std::string value;
    if (curl_url_get(parsed.get(), which, &text, flags) == CURLUE_OK && text != nullptr)
      value = text;
    curl_free(text);
    return value;
  };
  std::string host = part(CURLUPART_HOST, 0);
  if (host.empty()) return {};
  // Host names ignore case, so they are lowered before being compared as text. An https URL for
  // host Files without a port gives the same result as one for files with port 443.
  for (char& c : host) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return part(CURLUPART_SCHEME, 0) + "://" + host + ":" + part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
}

bool IsRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

bool PerformHttpExchange(const HttpExchange& exchange, HttpReply* reply, std::string* error) {
  auto fail = [error](std::string reason) {
    if (error != nullptr) *error = std::move(reason);
    return false;
  };
  const std::string scheme(SchemeOf(exchange.url));
  if (scheme.empty()) return fail("not an http or https URL");
  if (!GlobalInit()) return fail("the network library did not start");
  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl) return fail("the network library did not start");

  HttpReply received;
  Transfer transfer{&received, exchange.max_reply_bytes, false, &exchange.should_abort, false};
  char detail[CURL_ERROR_SIZE] = {};
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are judged here, one by one, so none can carry the request to another server.
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  // Signals would reach the game's other threads; the time-outs below bound name look-ups.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, exchange.connect_timeout_ms);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, exchange.total_timeout_ms);
  curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);
  if (!exchange.user_agent.empty())
    curl_easy_setopt(handle, CURLOPT_USERAGENT, exchange.user_agent.c_str());
  if (!exchange.trusted_certificates.empty())
    curl_easy_setopt(handle, CURLOPT_CAINFO, exchange.trusted_certificates.c_str());

  std::unique_ptr<curl_slist, ListDeleter> headers;
  // When the append fails, the old list is still owned by headers and is freed on return.
  // Otherwise ownership must be released before the reset, or the reset would free the very list
  // it is given.
  auto add_header = [&headers](const char* line) {
    curl_slist* grown = curl_slist_append(headers.get(), line);
    if (grown == nullptr) return false;
    headers.release();  // the same list, grown in place
    headers.reset(grown);
    return true;
  };
  for (const std::string& line : exchange.headers) {
    if (!add_header(line.c_str())) return fail("out of memory");
  }
  // The body goes at once; waiting for "100 Continue" only delays small requests.
  if (!add_header("Expect:")) return fail("out of memory");
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());

  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  // A reply that says in advance it is too long is refused before its body comes.
  curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(exchange.max_reply_bytes));
  // Progress calls are off by default; without this line OnProgress would never run.
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);

  const std::string server = ServerOf(exchange.url);
  std::string url = exchange.url;
  bool as_get = exchange.verb == "GET";
  for (long redirects = 0;; ++redirects) {
    // Drops the body of the previous redirect, so each hop has the whole size limit to itself. The
    // object is assigned in place, which keeps the pointer in transfer valid.
    received = HttpReply{};
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    if (as_get) {
      curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
      // Clears a verb set on an earlier hop; otherwise a PUT answered with 303 would be repeated
      // as PUT.
      curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, nullptr);
    } else {
      curl_easy_setopt(handle, CURLOPT_POST, 1L);
      // libcurl keeps only this pointer, so exchange.body must not change while the transfer runs.
      curl_easy_setopt(handle, CURLOPT_POSTFIELDS, exchange.body.data());
      curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(exchange.body.size()));
      if (exchange.verb != "POST")
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, exchange.verb.c_str());
    }

    const CURLcode result = curl_easy_perform(handle);
    if (result != CURLE_OK) {
      if (transfer.aborted) return fail("aborted");
      // The limit shows up in two ways: OnBody stops a body that grows too long, and libcurl
      // itself reports a length that is announced as too large.
      if (transfer.too_long || result == CURLE_FILESIZE_EXCEEDED)
        return fail("the reply is longer than " + std::to_string(exchange.max_reply_bytes) +
                    " bytes");
      std::string reason = curl_easy_strerror(result);
      if (detail[0] != '\0') reason += std::string(": ") + detail;
      return fail(reason);
    }
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    const char* location = nullptr;
    // A redirect status without a usable target falls through and is returned as an ordinary
    // reply.
    if (IsRedirect(status) &&
        curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location) == CURLE_OK &&
        location != nullptr) {
      const std::string target = location;
      if (!exchange.follow_same_server_redirects)
        return fail("redirected to " + target + ", which is not followed");
      // The comparison is with the first URL and covers scheme and port, so a move from https to
      // http on the same host is refused as well.
      if (server.empty() || ServerOf(target) != server)
        return fail("redirected to another server (" + target + "), which is not followed");
      // The counter starts at 0, so five redirects are followed and the sixth is refused.
      if (redirects == kMaxRedirects)
        return fail("more than " + std::to_string(kMaxRedirects) + " redirects");
      // As browsers do: after a 301, 302 or 303 the new place is asked with GET.
      if (status != 307 && status != 308) as_get = true;
      url = target;
      continue;
    }
    // A status such as 404 is still a completed exchange and returns true; the caller must look at
    // the status.
    received.status = static_cast<int32_t>(status);
    const char* type = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr)
      received.content_type = type;
    if (reply != nullptr) *reply = std::move(received);
    return true;
  }
}

}  // namespace platform
