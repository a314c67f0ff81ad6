// The one way worker threads reach the UI thread: closures posted to a
// long-lived object of the UI thread. Accepting stops before the application
// object goes, so a late post is dropped instead of reaching a dead loop.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

namespace vantrel::gui {

class UiDispatcher {
public:
    // Made on the UI thread; the closures run there.
    UiDispatcher();
    ~UiDispatcher();
    UiDispatcher(const UiDispatcher&) = delete;
    UiDispatcher& operator=(const UiDispatcher&) = delete;

    // From any thread; false (and the closure dropped unrun) once stopped.
    bool post(std::function<void()> work);
    // Also uninstalls the prompts' poster; start_accepting installs it again.
    void stop_accepting();
    void start_accepting();

    // The process's dispatcher, made on first use by the UI thread.
    static UiDispatcher& instance();

private:
    struct Shared;
    static bool post_to(Shared& shared, std::function<void()> work);
    std::shared_ptr<Shared> shared_;
};

}  // namespace vantrel::gui
