#pragma once

#include <stdlib.h>

#include <optional>
#include <string>

// A global's value, put back when the object goes: a test that changes a global keeps one of
// these for its length, so that the tests after it start from the same state.
template <class T>
class SavedValue {
  public:
    explicit SavedValue(T& global) : global_(global), saved_(global) {}
    ~SavedValue() { global_ = saved_; }
    SavedValue(const SavedValue&) = delete;
    SavedValue& operator=(const SavedValue&) = delete;

  private:
    T& global_;
    T saved_;
};

// An environment variable's value, or that it was not set, put back when the object goes.
class SavedEnvironmentVariable {
  public:
    explicit SavedEnvironmentVariable(std::string name) : name_(std::move(name)) {
        if (const char* value = getenv(name_.c_str())) saved_ = value;
    }
    ~SavedEnvironmentVariable() {
        if (saved_) {
            setenv(name_.c_str(), saved_->c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }
    SavedEnvironmentVariable(const SavedEnvironmentVariable&) = delete;
    SavedEnvironmentVariable& operator=(const SavedEnvironmentVariable&) = delete;

  private:
    std::string name_;
    std::optional<std::string> saved_;
};
