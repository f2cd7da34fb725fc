#include "audio/sample_handler.h"

#include <new>

#include "audio/sample_handler_ogg.h"
#include "audio/sample_handler_wav.h"
#include "platform/clock.h"

namespace Audio {

namespace {

// Head of the handler list. Main thread only, like every handler.
CSSampleHandler* g_first = nullptr;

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

CSSampleHandler::CSSampleHandler(const SampleKey& key) : key_(key), next_(g_first) {
  g_first = this;
}

CSSampleHandler::~CSSampleHandler() {
  for (CSSampleHandler** link = &g_first; *link != nullptr; link = &(*link)->next_) {
    if (*link == this) {
      *link = next_;
      break;
    }
  }
}

CSSampleHandler* CSSampleHandler::Acquire(const SampleKey& key) {
  for (CSSampleHandler* handler = g_first; handler != nullptr; handler = handler->next_) {
    if (!handler->IsBusy() && handler->key_.hash == key.hash && handler->key_.name == key.name) {
      handler->ref_count_.fetch_add(1, std::memory_order_acq_rel);
      handler->release_tick_ = 0;
      return handler;
    }
  }
  try {
    if (key.type == kSampleOgg) return new CSSampleHandlerOGG(key);
    return new CSSampleHandlerWAV(key);
  } catch (const std::bad_alloc&) {
    // A handler whose buffers could not be had has already unlinked itself.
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
    delete this;
  }
}

void CSSampleHandler::PurgeUnused() {
  uint32_t now = platform::TickCount();
  CSSampleHandler* handler = g_first;
  while (handler != nullptr) {
    // Unsigned difference: the tick count wraps every 49.7 days.
    if (handler->RefCount() == 0 && now - handler->release_tick_ > kPurgeDelayMs) {
      delete handler;
      handler = g_first;
    } else {
      handler = handler->next_;
    }
  }
}

void CSSampleHandler::DeleteUnused() {
  CSSampleHandler* handler = g_first;
  while (handler != nullptr) {
    if (handler->RefCount() <= 0) {
      delete handler;
      handler = g_first;
    } else {
      handler = handler->next_;
    }
  }
}

CSSampleHandler* CSSampleHandler::First() {
  return g_first;
}

size_t CSSampleHandler::Count() {
  size_t count = 0;
  for (CSSampleHandler* handler = g_first; handler != nullptr; handler = handler->next_) ++count;
  return count;
}

}  // namespace Audio
