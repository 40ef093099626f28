// Failures that end a run, carried back to the run flow as values.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace orvanel::textio {

// What ended the run early: the one line the run shows for it before it ends with status 0.
struct Failure {
  std::string message;
};

// A value, or the failure that kept it from being made.
template <typename T>
class Outcome {
 public:
  Outcome(T value) : value_(std::move(value)) {}              // NOLINT(google-explicit-constructor)
  Outcome(Failure failure) : failure_(std::move(failure)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return value_.has_value(); }
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  const Failure& failure() const { return failure_; }

 private:
  std::optional<T> value_;
  Failure failure_;
};

}  // namespace orvanel::textio
