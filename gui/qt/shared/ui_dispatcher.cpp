/*
 * Carries work from any thread to the UI thread by queueing it on a receiver object there. The
 * same path serves post() and the poster registered with the jobs code; both return false once
 * accepting has stopped, and that work never runs.
 */
#include "gui/qt/shared/ui_dispatcher.h"

#include "gui/jobs/job_prompts.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace vantrel::gui {

struct UiDispatcher::Shared {
    std::mutex mutex;
    bool accepting = true;
    QObject receiver;  // lives on the UI thread
};

UiDispatcher::UiDispatcher() : shared_(std::make_shared<Shared>()) { start_accepting(); }

void UiDispatcher::start_accepting() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->accepting = true;
    }
    // Weak, so the registered poster does not keep the state alive and refuses work once it is
    // gone.
    std::weak_ptr<Shared> weak = shared_;
    jobs::set_ui_poster([weak](std::function<void()> work) {
        std::shared_ptr<Shared> shared = weak.lock();
        if (!shared) return false;
        return post_to(*shared, std::move(work));
    });
}

UiDispatcher::~UiDispatcher() { stop_accepting(); }

bool UiDispatcher::post(std::function<void()> work) { return post_to(*shared_, std::move(work)); }

bool UiDispatcher::post_to(Shared& shared, std::function<void()> work) {
    // Held while posting, so stop_accepting returns only after the last post.
    std::lock_guard lock(shared.mutex);
    if (!shared.accepting || QCoreApplication::instance() == nullptr) return false;
    return QMetaObject::invokeMethod(&shared.receiver, std::move(work), Qt::QueuedConnection);
}

void UiDispatcher::stop_accepting() {
    // The poster goes first; a call already inside it still meets the flag below.
    jobs::set_ui_poster({});
    std::lock_guard lock(shared_->mutex);
    shared_->accepting = false;
}

// Make the first call on the UI thread: the receiver belongs to the thread that creates it.
UiDispatcher& UiDispatcher::instance() {
    static auto* dispatcher = new UiDispatcher();  // never destroyed: workers may outlive main
    return *dispatcher;
}

}  // namespace vantrel::gui
