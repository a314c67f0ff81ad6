// Runs the UI thread's events until a condition holds, for tests whose
// workers answer through the event loop.
#pragma once

#include <functional>

namespace vantrel::testing {

// False when `done` still does not hold after `milliseconds`.
bool wait_until(const std::function<bool()>& done, int milliseconds = 30000);

}  // namespace vantrel::testing
