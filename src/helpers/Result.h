#pragma once

#include <optional>
#include <utility>

#include "helpers/AppError.h"

// A value, or the error (with its kind) that kept it from being made. Copyable, so it can be
// handed from one thread to another in a queued signal.
template <class T>
class Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(AppError error) : error_(std::move(error)) {}

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }

    // Only when ok().
    const T& value() const { return *value_; }
    T& value() { return *value_; }
    const T& operator*() const { return *value_; }
    const T* operator->() const { return &*value_; }

    // Only when !ok().
    const AppError& error() const { return *error_; }

private:
    std::optional<T> value_;
    std::optional<AppError> error_;
};
