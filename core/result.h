// Result<T>: a value or an EngineError, the return type of every fallible
// operation. Status is Result<void>.
#pragma once

#include "core/error.h"

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace vantrel {

// Holds either a value or an EngineError, and the alternative in use is the only record of
// success. Callers test ok() before taking either side, or let VT_TRY do so: it returns the error
// from the enclosing function or yields the value. The specialization for void stores just an
// optional error, empty meaning success. Both are [[nodiscard]], so dropping a returned result
// draws a compiler warning.
template <typename T>
class [[nodiscard]] Result {
public:
    using value_type = T;

    // The index, not the type, picks the alternative, so no conversion between T and EngineError
    // can choose the wrong side.
    Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
    Result(EngineError error) : data_(std::in_place_index<1>, std::move(error)) {}
    // Lets a function return something T can be built from, such as a string literal for
    // Result<std::string>, which would otherwise need two user-defined conversions. The exclusions
    // leave T, errors and Result itself to the other constructors.
    template <typename U>
        requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, T> &&
                 !std::is_same_v<std::decay_t<U>, EngineError> &&
                 !std::is_same_v<std::decay_t<U>, Result>)
    Result(U&& value) : data_(std::in_place_index<0>, T(std::forward<U>(value))) {}

    bool ok() const { return data_.index() == 0; }
    // Tells success, not content: a Result<bool> holding false still tests true. Being explicit,
    // it does not turn into a number or a plain bool by accident.
    explicit operator bool() const { return ok(); }

    // Requires ok(). The assert is gone when NDEBUG is defined, and std::get then throws
    // std::bad_variant_access on a failure.
    T& value() & { assert(ok()); return std::get<0>(data_); }
    const T& value() const& { assert(ok()); return std::get<0>(data_); }
    // Chosen for temporaries and moved results, so move-only values can be taken out. Afterwards
    // ok() is still true, but the value has been moved from.
    T&& value() && { assert(ok()); return std::get<0>(std::move(data_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    EngineError& error() & { assert(!ok()); return std::get<1>(data_); }
    const EngineError& error() const& { assert(!ok()); return std::get<1>(data_); }
    EngineError&& error() && { assert(!ok()); return std::get<1>(std::move(data_)); }

    // Adds a context line to a failure; a success passes through.
    Result context(std::string line) && {
        // On success the line is dropped. The result is moved onward, so use the returned one and
        // not the original.
        if (!ok()) std::get<1>(data_).add_context(std::move(line));
        return std::move(*this);
    }
    Result context(EntryLine line) && {
        if (!ok()) std::get<1>(data_).add_context(std::move(line));
        return std::move(*this);
    }

private:
    std::variant<T, EngineError> data_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    using value_type = void;

    // No error means success, which is why a function returning Status can end with "return {};".
    Result() = default;
    Result(EngineError error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    void value() const { assert(ok()); }

    EngineError& error() & { assert(!ok()); return *error_; }
    const EngineError& error() const& { assert(!ok()); return *error_; }
    // Moving the error out leaves the optional engaged, so ok() stays false afterwards.
    EngineError&& error() && { assert(!ok()); return std::move(*error_); }

    Result context(std::string line) && {
        if (error_) error_->add_context(std::move(line));
        return std::move(*this);
    }
    Result context(EntryLine line) && {
        if (error_) error_->add_context(std::move(line));
        return std::move(*this);
    }

private:
    std::optional<EngineError> error_;
};

using Status = Result<void>;

inline Status ok_status() { return {}; }

}  // namespace vantrel

// Evaluates a Result; on failure returns its error from the enclosing
// function, otherwise yields the value.
#define VT_TRY(expr)                                        \
    ({                                                      \
        auto&& vt_try_result_ = (expr);                     \
        if (!vt_try_result_) return std::move(vt_try_result_).error(); \
        std::move(vt_try_result_).value();                  \
    })

// Like VT_TRY, adding a context line to a failure.
#define VT_TRY_CONTEXT(expr, line)                          \
    ({                                                      \
        auto&& vt_try_result_ = (expr);                     \
        if (!vt_try_result_)                                \
            return std::move(vt_try_result_).error().add_context(line); \
        std::move(vt_try_result_).value();                  \
    })
