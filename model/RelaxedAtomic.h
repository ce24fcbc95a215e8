#pragma once

#include <atomic>

// A field that one thread writes while others read it without a lock: every load and store is
// whole, and nothing more is promised about the order between fields. Copying copies the value,
// so records that hold such fields stay copyable. A read-modify-write needs the owner's lock.
template <typename T>
class RelaxedAtomic {
  public:
    constexpr RelaxedAtomic(T value = T()) noexcept : value_(value) {}
    RelaxedAtomic(const RelaxedAtomic& other) noexcept : value_(other.Load()) {}
    RelaxedAtomic& operator=(const RelaxedAtomic& other) noexcept {
        Store(other.Load());
        return *this;
    }
    RelaxedAtomic& operator=(T value) noexcept {
        Store(value);
        return *this;
    }

    operator T() const noexcept { return Load(); }
    T Load() const noexcept { return value_.load(std::memory_order_relaxed); }
    void Store(T value) noexcept { value_.store(value, std::memory_order_relaxed); }

  private:
    std::atomic<T> value_;
};
