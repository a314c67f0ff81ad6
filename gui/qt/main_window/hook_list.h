// A list of subscribers told of one event of the main window (an archive
// listed, an archive closed, ...). Subscribing is done once at set-up; every
// subscriber runs, in the order subscribed, on the UI thread.
#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace vantrel::gui {

template <typename... Args>
class HookList {
public:
    void subscribe(std::function<void(Args...)> subscriber) { subscribers_.push_back(std::move(subscriber)); }

    void notify(const Args&... args) const {
        for (const auto& subscriber : subscribers_) {
            if (subscriber) subscriber(args...);
        }
    }

private:
    std::vector<std::function<void(Args...)>> subscribers_;
};

}  // namespace vantrel::gui
