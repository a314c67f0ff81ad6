/*
 * Holds the live settings record and carries each change from either window to the settings file,
 * the settings window and the main window. Most setters store a value and end in changed(), which
 * saves, refills the window and tells the peers; a language change runs its own sequence, because
 * the new language has to be applied between the save and the refill. The window is optional
 * throughout: until it exists state_ is null, and changes are still stored and saved. Answers that
 * may arrive on another thread or after the controller is gone come back through the shared
 * mailbox. Folder choices and context-menu changes finish later, so flags and a request counter
 * decide whether their answers still count.
 */
#include "gui/qt/settings_window/settings_controller.h"

#include "gui/jobs/as_sentence.h"
#include "gui/jobs/failure_sentence.h"
#include "gui/jobs/job_status_texts.h"
#include "gui/qt/choosers/chooser.h"
#include "gui/qt/appearance/theme.h"
#include "gui/qt/shared/desktop_opener.h"
#include "gui/qt/shared/ui_language_step.h"
#include "gui/qt/shared/ui_process.h"
#include "gui/settings/settings_choices.h"
#include "gui/settings/settings_writer.h"
#include "gui/texts/tables/settings_window_texts.h"
#include "gui/texts/translate.h"
#include "gui/texts/ui_language.h"
#include "platform/xdg_dirs.h"

#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <mutex>

namespace vantrel::gui {
namespace fs = std::filesystem;

// Shared by the controller and by the callbacks it hands out, so it outlives the controller for as
// long as a callback holds it. A null owner means the controller is gone.
struct SettingsController::Mailbox {
    std::mutex mutex;
    SettingsController* owner = nullptr;

    // From any thread: runs `work` with the owner on its thread, unless the
    // owner is gone first (Qt drops the posted call with its receiver).
    template <typename Work>
    void post(Work work) {
        // Held across the check and the posting: the destructor takes the same lock, so the owner
        // cannot go away between the two.
        std::lock_guard lock(mutex);
        if (!owner) return;
        SettingsController* target = owner;
        QMetaObject::invokeMethod(
            target, [target, work = std::move(work)] { work(*target); }, Qt::QueuedConnection);
    }
};

namespace {

QString display_text(const fs::path& path) { return QFile::decodeName(QByteArray::fromStdString(path.native())); }

QString text_of(const NamedText& text) {
    return QString::fromStdString(translate_pair(text.pair, current_ui_language()));
}

}  // namespace

SettingsController::SettingsController(QQmlEngine& engine, Settings settings, std::optional<fs::path> settings_file,
                                       SettingsServices services, SettingsPeers peers)
    : engine_(engine),
      settings_(std::move(settings)),
      settings_file_(std::move(settings_file)),
      services_(std::move(services)),
      peers_(std::move(peers)),
      mailbox_(std::make_shared<Mailbox>()) {
    mailbox_->owner = this;
    // Empty services are filled once here, so the methods call them without a test. Peers get no
    // default and are tested at each call.
    if (!services_.save) services_.save = queue_settings_save;
    if (!services_.choose_folder) services_.choose_folder = choose_one_folder;
    if (!services_.open_folder) services_.open_folder = open_on_desktop;
    if (!services_.change_context_menu) services_.change_context_menu = shellmenu::request_context_menu_change;
}

SettingsController::~SettingsController() {
    // Waits for a post in progress; later posts find no owner. This happens before the members and
    // the QObject base are torn down.
    std::lock_guard lock(mailbox_->mutex);
    mailbox_->owner = nullptr;
}

void SettingsController::show_settings() {
    if (!window_) {
        Result<QQuickWindow*> made = create_window(engine_, QStringLiteral("SettingsWindow.qml"));
        if (!made.ok()) return;  // nothing is shown; the next request tries again
        window_.reset(*made);
        state_ = SettingsWindowState::of(window_.get());
        apply_language_font(Theme::instance());
        if (settings_.appearance != Appearance::System)
            Theme::instance().set_color_scheme(color_scheme_for(settings_.appearance));
        const Settings snapshot = settings_;
        fill_settings_window(snapshot);
        state_->set("context_menu_on", context_menu_on_);
        state_->set("settings_file_text", settings_file_ ? display_text(*settings_file_) : QString());
        // Installed after the fill: until then a callback finds no handler, so filling the window
        // cannot store or save anything.
        install_handlers();
        // The default destination's chooser belongs to its tab.
        connect(window_.get(), SIGNAL(current_tabChanged()), this, SLOT(dismiss_destination_chooser()));
    }
    // Restores a minimised window without undoing a maximised one.
    window_->setWindowStates(window_->windowStates() & ~Qt::WindowMinimized);
    window_->show();
    // The offscreen platform of the tests cannot raise a window and warns.
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) window_->raise();
    window_->requestActivate();
}

void SettingsController::dismiss_destination_chooser() { dismiss_chooser(window_.get()); }

void SettingsController::hide_settings_window() {
    // The window is only hidden, so its content and state_ stay valid and can still be updated
    // before it is shown again.
    if (window_) window_->hide();
}

// Choice handlers convert the index to a setting, while switch handlers get no value and read the
// flag back from the state. The archive switch is the opposite of the stored setting: switching
// removal on stores keep_archive as false.
void SettingsController::install_handlers() {
    SettingsWindowState* state = state_;
    state->set_handlers({
        .language_chosen = [this](int index) { apply_language(language_for_choice(index)); },
        .appearance_chosen = [this](int index) { set_appearance(appearance_for_choice(index)); },
        .after_extracting_chosen =
            [this](int index) {
                settings_.after_extracting = after_extracting_for_choice(index);
                changed();
            },
        .close_when_done_switched =
            [this, state] {
                settings_.close_when_done = state->flag("close_when_done_on");
                changed();
            },
        .verify_first_switched = [this, state] { set_verify_first(state->flag("verify_first_on")); },
        .remove_archive_switched = [this, state] { set_keep_archive(!state->flag("remove_archive_on")); },
        .keep_free_edited = [this](const QString& text) { on_reserve_edited(text); },
        .destination_chosen = [this](int index) { on_destination_mode_changed(index); },
        .choose_destination_folder_requested = [this] { choose_default_destination(); },
        .existing_files_chosen =
            [this](int index) {
                settings_.existing_files = existing_files_for_choice(index);
                changed();
            },
        .context_menu_switched = [this, state] { set_context_menu_registration(state->flag("context_menu_on"), true); },
        .show_settings_file_requested = [this] { on_show_settings_file(); },
        .reset_requested = [this] { reset_settings(); },
        .close_requested = [this] { hide_settings_window(); },
    });
}

void SettingsController::fill_settings_window(const Settings& settings) {
    // Offered wherever the entries have a data folder to live in.
    state_->set("integration_available", platform::xdg_data_home().has_value());
    state_->set("file_manager_kind", file_manager_generic);
    fill_language_list();
    fill_settings_choices(settings);
    // Kept out of fill_settings_choices, which runs after every valid edit of this field and would
    // replace the user's typing with the stored value's text.
    state_->set("keep_free_text", QString::fromStdString(reserve_text(settings.keep_free)));
    state_->set("keep_free_valid", true);
}

void SettingsController::fill_language_list() {
    // Reads settings_ and the current UI language, not a passed record, so both must be up to date
    // before the call.
    const LanguageList list = language_list(current_ui_language(), settings_.language);
    QStringList names;
    for (const std::string& name : list.choices) names.append(QString::fromStdString(name));
    state_->set("language_names", names);
    state_->set("language_choice", list.selected);
}

void SettingsController::fill_settings_choices() { fill_settings_choices(settings_); }

void SettingsController::fill_settings_choices(const Settings& settings) {
    if (!state_) return;
    state_->set("appearance_choice", choice_index(settings.appearance));
    state_->set("after_extracting_choice", choice_index(settings.after_extracting));
    state_->set("close_when_done_on", settings.close_when_done);
    state_->set("remove_archive_on", !settings.keep_archive);
    state_->set("verify_first_on", settings.verify_first);
    state_->set("destination_choice", choice_index(settings.destination));
    state_->set("destination_folder_text",
                settings.destination_folder ? display_text(*settings.destination_folder) : QString());
    state_->set("existing_files_choice", choice_index(settings.existing_files));
}

void SettingsController::save() {
    // Without a settings file, changes last only as long as this controller.
    if (settings_file_) services_.save(settings_, *settings_file_);
}

// A stored setting changed: save, then bring every window in step.
void SettingsController::changed() {
    save();
    // Needed because the same setters serve the main window. When the change came from this
    // window, the values are already equal and the write notifies nobody.
    fill_settings_choices();
    if (peers_.settings_changed) peers_.settings_changed();
}

void SettingsController::set_verify_first(bool on) {
    settings_.verify_first = on;
    changed();
}

void SettingsController::set_keep_archive(bool keep) {
    settings_.keep_archive = keep;
    changed();
}

// Shows the text as typed and clears an earlier invalid mark. Unlike on_reserve_edited it does not
// call reserve_typed, since the text came from the main window.
void SettingsController::set_keep_free(uint64_t bytes, const QString& typed) {
    settings_.keep_free = bytes;
    if (state_) {
        state_->set("keep_free_text", typed);
        state_->set("keep_free_valid", true);
    }
    changed();
}

void SettingsController::set_appearance(Appearance appearance) {
    settings_.appearance = appearance;
    // The theme is the process's: every window follows it at once.
    Theme::instance().set_color_scheme(color_scheme_for(appearance));
    changed();
}

void SettingsController::apply_language(std::optional<std::string> code) {
    settings_.language = std::move(code);
    save();
    // Taken before the switch, because a new setting need not mean a new language: going from "en"
    // to none on an English system leaves the UI language as it was, and the scripts keep their
    // names.
    const UiLanguage before = current_ui_language();
    apply_ui_language(settings_.language);
    if (context_menu_on_ && current_ui_language() != before) rename_context_menu_scripts();
    apply_language_font(Theme::instance());
    if (state_) fill_language_list();
    // Told last, so that the peers read their texts in the new language.
    if (peers_.settings_changed) peers_.settings_changed();
}

void SettingsController::on_destination_mode_changed(int index) {
    // Another choice withdraws a pending folder request. Picking 1 opens the chooser; picking 0
    // before it answers stores 0, and the late folder is then ignored.
    if (index != 1) destination_requested_ = false;
    if (index == 1 && !settings_.destination_folder) {
        // Stored only once a folder is chosen.
        choose_default_destination();
        return;
    }
    settings_.destination = destination_for_choice(index);
    changed();
}

void SettingsController::choose_default_destination() {
    // Set before the check for an open chooser, so a repeated request revives a withdrawn one:
    // picking 1, 0, 1 leaves one chooser open, and its answer counts.
    destination_requested_ = true;
    if (destination_dialog_open_ || !window_) return;
    // Cleared only by the answer, so a chooser has to answer even when cancelled; otherwise later
    // requests would open nothing.
    destination_dialog_open_ = true;
    services_.choose_folder(window_.get(), text_of(settings_window::select_default_destination),
                            settings_.destination_folder,
                            [this](ChosenFolder chosen) { apply_chosen_default_destination(std::move(chosen)); });
}

void SettingsController::apply_chosen_default_destination(ChosenFolder chosen) {
    const bool requested = std::exchange(destination_requested_, false);
    destination_dialog_open_ = false;
    // Mode and folder are stored together, so the folder mode is not saved from here without a
    // folder.
    if (requested && chosen) {
        settings_.destination = DestinationMode::Folder;
        settings_.destination_folder = std::move(chosen);
        changed();
        return;
    }
    // A cancelled or dropped answer turns the choice back to what is stored.
    fill_settings_choices();
}

void SettingsController::on_reserve_edited(const QString& text) {
    if (!state_) return;
    const jobs::ReservedBytes parsed = jobs::parse_reserved_gigabytes(text.toStdString());
    // Invalid text only marks the field; the last valid reserve stays stored and in use.
    state_->set("keep_free_valid", parsed.valid);
    if (!parsed.valid) return;
    // The main window gets the typed text first, then the general notice from changed().
    if (peers_.reserve_typed) peers_.reserve_typed(text);
    settings_.keep_free = parsed.bytes;
    changed();
}

void SettingsController::on_show_settings_file() {
    // A bare file name such as "settings.conf" has no parent folder to open.
    if (!settings_file_ || !settings_file_->has_parent_path()) return;
    const fs::path folder = settings_file_->parent_path();
    // Captures the mailbox and not this, so the outcome may arrive on another thread or after the
    // controller is gone.
    services_.open_folder(folder, [mailbox = mailbox_, folder](OpenOutcome outcome) {
        mailbox->post([outcome, folder](SettingsController& owner) {
            if (owner.state_) owner.state_->set("open_folder_note", folder_not_opened_text(outcome, folder));
        });
    });
}

void SettingsController::reset_settings() {
    // Drops the answer of a chooser still open, which would otherwise put a folder into the fresh
    // defaults.
    destination_requested_ = false;
    // Replaced as a whole first, so the saves made by set_appearance and apply_language below
    // already carry the defaults. The context-menu state is not part of the record and stays as it
    // is.
    settings_ = Settings{};
    save();
    if (peers_.reserve_typed) peers_.reserve_typed(QString::fromStdString(reserve_text(settings_.keep_free)));
    set_appearance(Appearance::System);
    apply_language(std::nullopt);
    // The earlier steps refill the choices but not the reserve text or its valid mark; this does.
    if (state_) fill_settings_window(Settings{});
}

void SettingsController::set_context_menu_registration(bool on, bool with_message) {
    // The new state is shown at once, before the change is made; show_context_menu_outcome turns
    // it back on failure.
    context_menu_on_ = on;
    if (peers_.context_menu_changed) peers_.context_menu_changed(on);
    if (state_) {
        state_->set("context_menu_on", on);
        state_->set("context_menu_message", QString());
    }
    // Numbers the requests so that late outcomes can be told apart: after on (1) and off (2),
    // outcome 1 finds the counter at 2 and is dropped, while outcome 2 is shown.
    const unsigned request = ++context_menu_request_;
    services_.change_context_menu(
        on, menu_language_of(current_ui_language()), [mailbox = mailbox_, request, with_message](bool wanted, Result<shellmenu::ReportLines> outcome) {
            // Shared so that copies of the posted work share one outcome.
            auto shared = std::make_shared<Result<shellmenu::ReportLines>>(std::move(outcome));
            mailbox->post([request, wanted, with_message, shared](SettingsController& owner) {
                // An older request's outcome: the newest one is still to come.
                if (request == owner.context_menu_request_)
                    owner.show_context_menu_outcome(wanted, with_message, *shared);
            });
        });
}

void SettingsController::rename_context_menu_scripts() {
    // Takes no request number, so a switch the user has just made still gets its outcome shown.
    // Only a failure is reported.
    services_.change_context_menu(true, menu_language_of(current_ui_language()),
                                  [mailbox = mailbox_](bool, Result<shellmenu::ReportLines> outcome) {
                                      if (outcome.ok()) return;
                                      const std::string text = jobs::error_sentence(outcome.error());
                                      mailbox->post([text](SettingsController& owner) {
                                          if (owner.peers_.transient_message)
                                              owner.peers_.transient_message(QString::fromStdString(text), true);
                                      });
                                  });
}

void SettingsController::show_context_menu_outcome(bool on, bool with_message,
                                                   const Result<shellmenu::ReportLines>& outcome) {
    QString message;
    bool is_error = true;
    if (!outcome.ok()) {
        // Undoes the state that set_context_menu_registration showed in advance, here, in the main
        // window and in the switch.
        context_menu_on_ = !on;
        if (peers_.context_menu_changed) peers_.context_menu_changed(!on);
        if (state_) state_->set("context_menu_on", !on);
        message = QString::fromStdString(jobs::error_sentence(outcome.error()));
    } else {
        message = text_of(on ? settings_window::context_menu_added : settings_window::context_menu_removed);
        for (const std::string& line : *outcome) message += QLatin1Char(' ') + QString::fromStdString(jobs::as_sentence(line));
        // A success with report lines still counts as an error for display: no lines gives a plain
        // confirmation, one line gives the confirmation followed by that line, marked as an error.
        is_error = !outcome->empty();
    }
    if (with_message && state_) {
        state_->set("context_menu_message", message);
        state_->set("context_menu_message_is_error", is_error);
        // A hidden window keeps the message for its next showing, and the main window reports it
        // as well. Without with_message, the main window alone reports it.
        if (window_->isVisible()) return;
    }
    if (peers_.transient_message) peers_.transient_message(message, is_error);
}

}  // namespace vantrel::gui
