// The failure a reader meets in a chunk decoded ahead: given once as it came,
// then again by its text on every later read, since the decoder behind it
// stays failed.
#pragma once

#include "core/error.h"

#include <optional>
#include <string>
#include <utility>

namespace vantrel {

class StickyFailure {
public:
    // The failure a chunk just taken carried, if any.
    void hold(std::optional<EngineError> failure) {
        if (failure) pending_ = std::move(failure);
    }
    bool failed() const { return pending_.has_value() || given_.has_value(); }
    // Held and not given yet.
    bool pending() const { return pending_.has_value(); }
    // The failure; only once failed().
    EngineError take() {
        if (!pending_) return error_msg(*given_);
        EngineError error = std::move(*pending_);
        pending_.reset();
        given_ = error.full_text();
        return error;
    }

private:
    std::optional<EngineError> pending_;
    std::optional<std::string> given_;
};

}  // namespace vantrel
