#include "audio/sample_handler.h"

#include <algorithm>
#include <new>

#include "audio/sample_handler_ogg.h"
#include "audio/sample_handler_wav.h"
#include "platform/clock.h"

namespace Audio {

namespace {

// The handlers Acquire made, oldest first. Main thread only, like every handler. Never destroyed:
// handlers still in use at exit belong to sounds in other statics, whose order of destruction is
// not this list's to choose.
std::vector<std::unique_ptr<CSSampleHandler>>& Handlers() {
  static auto* handlers = new std::vector<std::unique_ptr<CSSampleHandler>>();
  return *handlers;
}

// Deletes the listed handlers for which unused(handler) holds.
template <class Predicate>
void DeleteWhere(Predicate unused) {
  auto& handlers = Handlers();
  handlers.erase(std::remove_if(handlers.begin(), handlers.end(),
                                [&unused](const auto& handler) { return unused(*handler); }),
                 handlers.end());
}

// 64-bit FNV-1a over the name and its terminating zero. Acquire compares the names as well, so
// the hash only has to be quick.
uint64_t HashName(std::string_view name) {
  uint64_t hash = 0xcbf29ce484222325ull;
  auto mix = [&hash](unsigned char c) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  };
  for (char c : name) mix(static_cast<unsigned char>(c));
  mix(0);
  return hash;
}

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  if (text.empty() || suffix.empty() || suffix.size() > text.size()) return false;
  std::string_view tail = text.substr(text.size() - suffix.size());
  for (size_t i = 0; i < suffix.size(); ++i) {
    if (LowerAscii(tail[i]) != LowerAscii(suffix[i])) return false;
  }
  return true;
}

SampleKey MakeSampleKey(std::string_view name) {
  SampleKey key;
  key.hash = HashName(name);
  key.name = std::string(name);
  if (EndsWithNoCase(name, ".ogg")) {
    key.type = kSampleOgg;
  } else if (EndsWithNoCase(name, ".mp3")) {
    key.type = kSampleMp3;
  }
  return key;
}

CSSampleHandler::CSSampleHandler(const SampleKey& key) : key_(key) {}

CSSampleHandler::~CSSampleHandler() = default;

CSSampleHandler* CSSampleHandler::Acquire(const SampleKey& key) {
  auto& handlers = Handlers();
  // The newest free handler of the file is revived first.
  for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) {
    CSSampleHandler& handler = **it;
    if (!handler.IsBusy() && handler.key_.hash == key.hash && handler.key_.name == key.name) {
      handler.ref_count_.fetch_add(1, std::memory_order_acq_rel);
      handler.release_tick_ = 0;
      return &handler;
    }
  }
  try {
    std::unique_ptr<CSSampleHandler> handler;
    if (key.type == kSampleOgg) {
      handler = std::make_unique<CSSampleHandlerOGG>(key);
    } else {
      handler = std::make_unique<CSSampleHandlerWAV>(key);
    }
    handlers.push_back(std::move(handler));
    return handlers.back().get();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void CSSampleHandler::Release() {
  if (ref_count_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    release_tick_ = platform::TickCount();
  }
}

void CSSampleHandler::Discard() {
  if (ref_count_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    DeleteWhere([this](const CSSampleHandler& handler) { return &handler == this; });
  }
}

void CSSampleHandler::PurgeUnused() {
  const uint32_t now = platform::TickCount();
  // Unsigned difference: the tick count wraps every 49.7 days.
  DeleteWhere([now](const CSSampleHandler& handler) {
    return handler.RefCount() == 0 && now - handler.release_tick_ > kPurgeDelayMs;
  });
}

void CSSampleHandler::DeleteUnused() {
  DeleteWhere([](const CSSampleHandler& handler) { return handler.RefCount() <= 0; });
}

CSSampleHandler* CSSampleHandler::First() {
  return Handlers().empty() ? nullptr : Handlers().back().get();
}

size_t CSSampleHandler::Count() {
  return Handlers().size();
}

}  // namespace Audio
