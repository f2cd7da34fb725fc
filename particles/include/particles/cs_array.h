#pragma once
// The particle layer's growable array: items of a trivially copyable type on the C run-time heap,
// grown by whole steps of 16 items so that per-frame appends rarely reallocate, and kept between
// frames. Main thread only.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

namespace Particles {

template <class T>
class CSArray {
  static_assert(std::is_trivially_copyable_v<T>, "CSArray moves its items as bytes");

 public:
  static constexpr int32_t kGrowthStep = 16;

  CSArray() = default;
  ~CSArray() { Free(); }
  CSArray(const CSArray& other) { *this = other; }
  CSArray& operator=(const CSArray& other) {
    if (this == &other) return *this;
    count_ = 0;
    if (Reserve(other.count_)) {
      if (other.count_ > 0) std::memcpy(data_, other.data_, sizeof(T) * other.count_);
      count_ = other.count_;
    }
    return *this;
  }
  CSArray(CSArray&& other) noexcept { Swap(other); }
  CSArray& operator=(CSArray&& other) noexcept {
    if (this != &other) {
      Free();
      Swap(other);
    }
    return *this;
  }

  // Room for n items in all: reallocates to exactly n when the capacity is smaller (never
  // shrinks). False, with the array unchanged, when memory runs out.
  [[nodiscard]] bool Reserve(int32_t n) {
    if (n <= capacity_) return true;
    const size_t bytes = sizeof(T) * static_cast<size_t>(n);
    T* grown =
        data_ ? static_cast<T*>(std::realloc(data_, bytes)) : static_cast<T*>(std::malloc(bytes));
    if (grown == nullptr && data_ != nullptr) {
      // realloc may fail where a fresh block still fits.
      grown = static_cast<T*>(std::malloc(bytes));
      if (grown == nullptr) return false;
      if (count_ > 0) std::memcpy(grown, data_, sizeof(T) * count_);
      std::free(data_);
    }
    if (grown == nullptr) return false;
    data_ = grown;
    capacity_ = n;
    return true;
  }

  // Appends a copy of the item, growing by kGrowthStep when full. The new item, or null when
  // memory runs out (the item is then dropped).
  T* Append(const T& item) {
    if (count_ + 1 > capacity_ && !Reserve(count_ + kGrowthStep)) return nullptr;
    data_[count_] = item;
    return &data_[count_++];
  }

  // Exactly n zeroed items; false (and empty) when memory runs out.
  [[nodiscard]] bool ResizeZeroed(int32_t n) {
    count_ = 0;
    if (n <= 0) return true;
    if (!Reserve(n)) return false;
    std::memset(static_cast<void*>(data_), 0, sizeof(T) * n);
    count_ = n;
    return true;
  }

  // Forgets the items and keeps the storage.
  void Clear() { count_ = 0; }
  // Gives the storage back.
  void Free() {
    std::free(data_);
    data_ = nullptr;
    capacity_ = 0;
    count_ = 0;
  }

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }
  bool Empty() const { return count_ == 0; }
  T* Data() { return data_; }
  const T* Data() const { return data_; }
  T& operator[](int32_t i) { return data_[i]; }
  const T& operator[](int32_t i) const { return data_[i]; }
  T* begin() { return data_; }
  T* end() { return data_ + count_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + count_; }

 private:
  void Swap(CSArray& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(capacity_, other.capacity_);
    std::swap(count_, other.count_);
  }

  T* data_ = nullptr;
  int32_t capacity_ = 0;
  int32_t count_ = 0;
};

}  // namespace Particles
