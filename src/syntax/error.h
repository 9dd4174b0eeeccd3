// Errors as values: a message with the span range it points at.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "tokens/span.h"

namespace quorel::syntax {

struct Error {
  std::string message;
  tokens::Span first;
  tokens::Span last;

  static Error at(std::string message, tokens::Span span) {
    return Error{std::move(message), span, span};
  }
};

// A value or the error that prevented it.
template <typename T>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}      // NOLINT(google-explicit-constructor)
  Result(Error error) : state_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  T& operator*() { return value(); }
  T* operator->() { return &value(); }
  const Error& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

// A defect inside the system (never a user error). Thrown only for broken
// internal invariants; the hosts catch it at their boundary.
struct InternalError {
  std::string message;
};

[[noreturn]] inline void internal_error(std::string message) {
  throw InternalError{std::move(message)};
}

}  // namespace quorel::syntax
