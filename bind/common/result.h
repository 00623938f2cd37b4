// A value or the reason there is none, and a Status where there is no value.
// Every reader and writer of the tool returns one, so that a bad file becomes
// a message and never a crash.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <utility>

namespace mvbind {

struct Failure {
    std::string reason;
};

inline Failure Fail(std::string reason) { return Failure{std::move(reason)}; }

template <class T>
class [[nodiscard]] Result {
   public:
    Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit on purpose
    Result(Failure failure) : error_(std::move(failure.reason)) {}

    bool ok() const { return value_.has_value(); }
    const std::string &error() const { return error_; }
    T &operator*() { return *value_; }
    const T &operator*() const { return *value_; }
    T *operator->() { return &*value_; }
    const T *operator->() const { return &*value_; }

   private:
    std::optional<T> value_;
    std::string error_;
};

// Success, or the reason for a failure: what a Result carries when there is
// no value to give.
class [[nodiscard]] Status {
   public:
    Status() = default;
    Status(Failure failure) : error_(std::move(failure.reason)), ok_(false) {}  // NOLINT: implicit on purpose

    bool ok() const { return ok_; }
    const std::string &error() const { return error_; }

   private:
    std::string error_;
    bool ok_ = true;
};

// Hexadecimal for messages: "0x1a2b".
inline std::string Hex(unsigned long long value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", value);
    return text;
}

}  // namespace mvbind
