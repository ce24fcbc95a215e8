#pragma once

#include <cstdint>
#include <random>

// Uniformly spread pseudo-random numbers, so that a test can hand a store a scripted source.
// Not thread-safe: each user draws under its own lock.
class RandomSource {
  public:
    virtual ~RandomSource() = default;
    // 0 to n - 1; 0 for n of 0 or less.
    virtual int Below(int n) = 0;
};

// A Mersenne twister, seeded once: by default from the time of day.
class SeededRandom final : public RandomSource {
  public:
    explicit SeededRandom(uint32_t seed = TimeSeed()) : engine_(seed) {}
    int Below(int n) override;

    static uint32_t TimeSeed();

  private:
    std::mt19937 engine_;
};
