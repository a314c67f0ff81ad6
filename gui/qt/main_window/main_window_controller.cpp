#include "gui/qt/main_window/main_window_controller.h"

#include "gui/qt/job_runner.h"
#include "gui/qt/main_window/archive_handlers.h"
#include "gui/qt/main_window/extraction_handlers.h"
#include "gui/qt/settings_controller.h"
#include "gui/qt/ui_dispatcher.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

namespace vantrel::gui {

Result<std::unique_ptr<MainWindowController>> MainWindowController::create(QQmlEngine& engine,
                                                                           MainWindowSetup setup) {
    std::unique_ptr<MainWindowController> controller(new MainWindowController(engine, std::move(setup)));
    if (Status made = controller->make_window(); !made.ok()) return std::move(made).error();
    controller->install_frame_handlers();
    install_archive_handlers(controller->context_);
    install_extraction_handlers(controller->context_);
    return controller;
}

MainWindowController::MainWindowController(QQmlEngine& engine, MainWindowSetup setup) : engine_(engine) {
    context_.state = &state_;
    context_.dispatcher = &UiDispatcher::instance();
    context_.services = completed(std::move(setup.services));
    runner_ = std::make_unique<JobRunner>([this](const jobs::JobView&) { context_.hooks.job_view_changed.notify(); });
    runner_->make_current();
    context_.runner = runner_.get();

    SettingsPeers peers{
        .settings_changed = [this] { context_.hooks.settings_changed.notify(); },
        .reserve_typed = [this](const QString& text) { context_.hooks.reserve_typed.notify(text); },
        .context_menu_changed = [this](bool on) { state_.set_context_menu_checked(on); },
        .transient_message = [](const QString&, bool) {},
    };
    settings_ = std::make_unique<SettingsController>(engine_, std::move(setup.settings), std::move(setup.settings_file),
                                                     context_.services.settings, std::move(peers));
    context_.settings = settings_.get();
}

MainWindowController::~MainWindowController() {
    finish();
    window_.reset();
}

Status MainWindowController::make_window() {
    QQmlComponent component(&engine_, QUrl(QStringLiteral("qrc:/Vantrel/MainWindow.qml")));
    // Qt 6.4 crashes creating with initial properties from a component not ready.
    if (!component.isReady()) {
        return EngineError(ErrorKind::Message, component.errorString().trimmed().toStdString())
            .add_context("creating the main window");
    }
    QObject* object = component.createWithInitialProperties({{QStringLiteral("state"), QVariant::fromValue(&state_)}});
    auto* window = qobject_cast<QQuickWindow*>(object);
    if (!window) {
        delete object;
        return EngineError(ErrorKind::Message, component.errorString().trimmed().toStdString())
            .add_context("creating the main window");
    }
    window_.reset(window);
    context_.window = window;
    return {};
}

void MainWindowController::install_frame_handlers() {
    MainWindowHandlers& handlers = state_.handlers();
    handlers.quit_requested = [this] { quit(); };
    handlers.close_requested = [this] { return runner_->close_after_pause(); };
    handlers.settings_requested = [this] {
        settings_->set_context_menu_known(state_.context_menu_checked());
        settings_->show_settings();
    };
}

void MainWindowController::quit() {
    if (runner_->close_after_pause()) QCoreApplication::quit();
}

void MainWindowController::finish() {
    if (context_.dispatcher) context_.dispatcher->stop_accepting();
}

}  // namespace vantrel::gui
