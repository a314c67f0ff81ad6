/*
 * Asks the user for files or folders and delivers the answer through a callback. A question goes
 * to the desktop portal when one was found, and to the program's own window when there is none or
 * the portal's call fails. Questions with an owner are kept in a process-wide list that blocks a
 * second one and lets a hidden owner end its own. The entry is made before anything is asked and
 * removed just before the answer is told, since either route may answer at once. Questions without
 * an owner skip the list.
 */
#include "gui/qt/choosers/chooser.h"

#include "gui/main_window/archive_opening_rules.h"
#include "gui/qt/choosers/desktop_portal.h"
#include "gui/qt/choosers/own_chooser.h"
#include "gui/qt/choosers/portal_chooser.h"
#include "gui/qt/shared/ui_process.h"
#include "gui/texts/tables/archive_view_texts.h"
#include "gui/texts/tables/chooser_texts.h"
#include "gui/texts/translate.h"
#include "gui/texts/ui_language.h"
#include "platform/xdg_dirs.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdlib>
#include <functional>
#include <memory>

namespace vantrel::gui {

namespace fs = std::filesystem;

namespace {

QString text_of(const NamedText& text) {
    return QString::fromStdString(translate_pair(text.pair, current_ui_language()));
}

QString accept_label(ChooserMode mode) {
    switch (mode) {
    case ChooserMode::Folder:
        return text_of(chooser::select_folder);
    case ChooserMode::OneFile:
        return text_of(chooser::open);
    case ChooserMode::FilesAndFolders:
        return text_of(chooser::add);
    }
    return {};
}

// The question open over each owner window. Its controls are disabled while
// it is open: Qt's modality keeps the pointer and keys away, this also the
// presses of assistive tools.
struct OpenQuestion {
    QPointer<QQuickWindow> owner;
    QPointer<QQuickWindow> own_window;  // the program's own chooser, to raise
    QPointer<QObject> chooser;          // the own chooser or the portal's request
    QPointer<QObject> watch;            // sees the owner hidden
    // The content item's state before the question, put back afterwards so that an owner disabled
    // for another reason stays disabled.
    bool owner_enabled = true;
};

std::vector<std::shared_ptr<OpenQuestion>>& open_questions() {
    static std::vector<std::shared_ptr<OpenQuestion>> list;
    return list;
}

// An entry whose owner was destroyed holds a null pointer and so never matches a live window.
std::shared_ptr<OpenQuestion> open_question_of(QQuickWindow* owner) {
    for (const auto& open : open_questions()) {
        if (open->owner == owner) return open;
    }
    return nullptr;
}

void block_owner(OpenQuestion& open) {
    if (!open.owner || !open.owner->contentItem()) return;
    open.owner_enabled = open.owner->contentItem()->isEnabled();
    open.owner->contentItem()->setEnabled(false);
}

// The argument must not refer into the list itself, as the entry is erased first and used
// afterwards; the answer callback passes its own copy.
void release_owner(const std::shared_ptr<OpenQuestion>& open) {
    std::erase(open_questions(), open);
    // Deleted later because this can run inside the watcher's own handler: owner hidden,
    // dismiss_chooser, cancel, answer, release.
    if (open->watch) open->watch->deleteLater();
    if (open->owner && open->owner->contentItem()) open->owner->contentItem()->setEnabled(open->owner_enabled);
}

// Tries the window, then its content item. A null result makes ask_own cancel, so the caller still
// gets an answer.
QQmlEngine* engine_of(QQuickWindow* owner) {
    QQmlEngine* engine = owner ? qmlEngine(owner) : nullptr;
    if (!engine && owner && owner->contentItem()) engine = qmlEngine(owner->contentItem());
    return engine;
}

// The program's own chooser; an answer of none at once when it cannot be made.
void ask_own(QQmlEngine* engine, QQuickWindow* owner, ChooserQuestion question, ChooserAnswer answer,
             const std::shared_ptr<OpenQuestion>& open) {
    auto* chooser = new OwnChooser(std::move(question), std::move(answer));
    // It goes with its owner when that is closed first.
    if (owner) chooser->setParent(owner);
    if (!engine || !chooser->open(*engine, owner)) {
        // Cancelling tells the empty answer and schedules the chooser's deletion, so nothing is
        // left waiting.
        chooser->cancel();
        return;
    }
    if (open) {
        open->own_window = chooser->window();
        open->chooser = chooser;
    }
}

// The desktop's chooser through its portal when one answers, else (or when
// the portal's call fails) the program's own. Gives the portal's request, if any.
QObject* ask_desktop_or_own(QQuickWindow* owner, std::function<QQmlEngine*()> engine, ChooserQuestion question,
                            ChooserAnswer told, const std::shared_ptr<OpenQuestion>& open) {
    question.start = main_window::chooser_start_folder(question.start, platform::home_folder().value_or(fs::path()));
    if (!desktop_portal_present()) {
        ask_own(engine(), owner, std::move(question), std::move(told), open);
        return nullptr;
    }
    // The portal answers later, when the owner may be gone; the guarded pointer then reads null.
    // had_owner tells that case from a question that never had an owner.
    const QPointer<QQuickWindow> weak_owner(owner);
    const bool had_owner = owner != nullptr;
    return ask_portal(owner, question, accept_label(question.mode),
                      [weak_owner, had_owner, engine = std::move(engine), question, told = std::move(told),
                       open](PortalOutcome outcome, ChosenPaths paths) mutable {
                          // A cancelled portal dialog counts as an answer. Only a failed call goes
                          // on to the own chooser.
                          if (outcome != PortalOutcome::Failed) return told(std::move(paths));
                          // The window the question belonged to is gone, so no chooser is opened
                          // for it.
                          if (had_owner && !weak_owner) return told({});
                          ask_own(engine(), weak_owner, std::move(question), std::move(told), open);
                      });
}

}  // namespace

std::vector<ChooserFilter> archive_filters() {
    return {{text_of(archive_view_lines::archives_filter), main_window::archive_file_patterns()},
            {text_of(archive_view_lines::all_files_filter), {"*"}}};
}

void ask_chooser(QQuickWindow* owner, ChooserQuestion question, ChooserAnswer answer) {
    if (owner) {
        if (std::shared_ptr<OpenQuestion> open = open_question_of(owner)) {
            // The offscreen platform of the tests cannot raise a window and warns.
            if (open->own_window && QGuiApplication::platformName() != QLatin1String("offscreen"))
                open->own_window->raise();
            // The refused caller is answered before ask_chooser returns, so its callback must cope
            // with running inside the call.
            return answer({});
        }
    }
    std::shared_ptr<OpenQuestion> open;
    if (owner) {
        open = std::make_shared<OpenQuestion>();
        open->owner = owner;
        block_owner(*open);
        open_questions().push_back(open);
        // The owner hidden (a settings window closed) takes its question along.
        auto* watch = new QObject(owner);
        QObject::connect(owner, &QWindow::visibleChanged, watch, [owner](bool shown) {
            if (!shown) dismiss_chooser(owner);
        });
        open->watch = watch;
    }
    // The owner is released before the answer is told, so the callback finds its controls usable
    // and may ask the next question for the same window.
    ChooserAnswer told = [open, answer = std::move(answer)](ChosenPaths paths) {
        if (open) release_owner(open);
        answer(std::move(paths));
    };
    // The engine is looked up only when the own chooser is needed, through a guarded pointer,
    // since that may be long after this call.
    QObject* request = ask_desktop_or_own(
        owner, [weak_owner = QPointer<QQuickWindow>(owner)] { return engine_of(weak_owner); }, std::move(question),
        std::move(told), open);
    // The question may already be over, or the own chooser may have taken over, by the time the
    // request is returned; either must not be overwritten.
    if (request && open && !open->chooser && open_question_of(owner) == open) open->chooser = request;
}

void choose_one_folder(QQuickWindow* owner, const QString& title, const std::optional<fs::path>& start,
                       std::function<void(std::optional<fs::path>)> answer) {
    ask_chooser(owner, {.mode = ChooserMode::Folder, .title = title, .start = start.value_or(fs::path()), .filters = {}},
                [answer = std::move(answer)](ChosenPaths paths) {
                    if (paths.empty()) return answer(std::nullopt);
                    answer(std::move(paths.front()));
                });
}

void dismiss_chooser(QQuickWindow* owner) {
    // This copy keeps the entry alive while cancelling removes it from the list.
    const std::shared_ptr<OpenQuestion> open = owner ? open_question_of(owner) : nullptr;
    if (!open || !open->chooser) return;
    if (auto* own = qobject_cast<OwnChooser*>(open->chooser.data())) return own->cancel();
    // The portal's request is held as a plain QObject, so its close is called by name.
    QMetaObject::invokeMethod(open->chooser, "close");
}

ChosenPaths ask_chooser_and_wait(ChooserQuestion question) {
    QQmlEngine engine;
    prepare_engine(engine);
    std::optional<ChosenPaths> answer;
    QEventLoop loop;
    ChooserAnswer told = [&](ChosenPaths paths) {
        answer = std::move(paths);
        loop.quit();
    };
    ask_desktop_or_own(nullptr, [&engine] { return &engine; }, std::move(question), std::move(told), nullptr);
    // When the chooser cannot open, the answer is already here and quit() came before exec(),
    // where it has no effect; entering the loop would then wait forever.
    if (!answer) loop.exec();
    // The chooser and its window go before the engine they were made from.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return answer.value_or(ChosenPaths{});
}

}  // namespace vantrel::gui
