#pragma once

#include <array>
#include <cstddef>
#include <mutex>

// A ring of a station's reports: the driver's threads put entries in, the station's thread
// takes them out in order. Every one of its Capacity places holds a report; a report that
// finds the ring full is not stored and is counted. Any thread; never blocks for longer than a
// copy.
template <typename Entry, size_t Capacity = 256>
class ReportRing {
  public:
    // False, and counted as lost, when the ring is full.
    bool Put(const Entry& entry) {
        std::lock_guard guard(lock_);
        if (count_ == Capacity) {
            ++lost_;
            return false;
        }
        entries_[(first_ + count_) % Capacity] = entry;
        ++count_;
        return true;
    }

    // The oldest entry and its place in the ring; false when the ring is empty.
    bool Take(Entry& entry, size_t& place) {
        std::lock_guard guard(lock_);
        if (count_ == 0) return false;
        entry = entries_[first_];
        place = first_;
        first_ = (first_ + 1) % Capacity;
        --count_;
        return true;
    }

    // Where the next entry goes, for the log.
    size_t WritePlace() const {
        std::lock_guard guard(lock_);
        return (first_ + count_) % Capacity;
    }
    size_t Count() const {
        std::lock_guard guard(lock_);
        return count_;
    }
    bool Empty() const { return Count() == 0; }
    // The reports lost since the last call.
    int TakeLostCount() {
        std::lock_guard guard(lock_);
        const int lost = lost_;
        lost_ = 0;
        return lost;
    }

  private:
    mutable std::mutex lock_;
    std::array<Entry, Capacity> entries_{};
    size_t first_ = 0;
    size_t count_ = 0;
    int lost_ = 0;
};
