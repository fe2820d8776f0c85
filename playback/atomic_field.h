// Atomic access to plain fields. The playback state lives in GlobalAlloc
// memory that is never constructed, so its cross-thread flags are plain
// integers, each read and written through these.
#pragma once

#include <atomic>

template <typename T>
inline T LoadAtomic(T& field) noexcept {
  return std::atomic_ref<T>(field).load(std::memory_order_acquire);
}

template <typename T>
inline void StoreAtomic(T& field, T value) noexcept {
  std::atomic_ref<T>(field).store(value, std::memory_order_release);
}
