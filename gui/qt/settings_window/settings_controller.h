// The settings window's controller: opens the window once (later requests
// show and raise it), fills it from the settings record, handles every
// callback, stores each change, saves a snapshot and keeps the windows in
// step. The main window owns one controller; everything runs on the UI thread.
#pragma once

#include "gui/qt/settings_window/settings_window_state.h"
#include "gui/qt/shared/desktop_opener.h"
#include "gui/settings/settings.h"
#include "shellmenu/context_menu.h"

#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QQmlEngine;
class QQuickWindow;

namespace vantrel::gui {

using ChosenFolder = std::optional<std::filesystem::path>;
// Asks for a folder for `owner`, starting in `start` when there is one, and
// answers once on the UI thread (none when cancelled).
using FolderChooser = std::function<void(QQuickWindow* owner, const QString& title, const ChosenFolder& start,
                                         std::function<void(ChosenFolder)> answer)>;

// What the controller reaches outside itself; an empty member takes the
// program's own (the settings writer, the program's chooser, the
// desktop's opener, the file-manager entries' change queue).
struct SettingsServices {
    std::function<void(const Settings&, const std::filesystem::path&)> save;
    FolderChooser choose_folder;
    DesktopOpener open_folder;
    std::function<void(bool wanted, shellmenu::MenuLanguage language, shellmenu::ChangeDone done)> change_context_menu;
};

// What the main window shows of the settings, told after each change.
struct SettingsPeers {
    // A stored setting changed: check boxes, destination and plan follow.
    std::function<void()> settings_changed;
    // A valid reserve typed in the settings window, as typed.
    std::function<void(const QString& text)> reserve_typed;
    // The context-menu option's state.
    std::function<void(bool on)> context_menu_changed;
    // A context-menu outcome the settings window does not show.
    std::function<void(const QString& message, bool is_error)> transient_message;
};

class SettingsController : public QObject {
    Q_OBJECT

public:
    SettingsController(QQmlEngine& engine, Settings settings, std::optional<std::filesystem::path> settings_file,
                       SettingsServices services = {}, SettingsPeers peers = {});
    ~SettingsController() override;

    // Creates, fills and shows the window on the first call; later calls show
    // it again and bring it to the front with its content as it is.
    void show_settings();
    void hide_settings_window();
    // Null until the first show_settings (or when the window could not be made).
    QQuickWindow* window() const { return window_.get(); }
    SettingsWindowState* window_state() const { return state_; }
    const Settings& settings() const { return settings_; }

    // The main window's context-menu state, copied into a new window.
    void set_context_menu_known(bool on) { context_menu_on_ = on; }

    void set_verify_first(bool on);
    void set_keep_archive(bool keep);
    // A valid reserve typed in the main window: stored, and shown as typed in
    // the settings window when that is open.
    void set_keep_free(uint64_t bytes, const QString& typed);
    void set_appearance(Appearance appearance);
    // "en", "th" or none (the system language).
    void apply_language(std::optional<std::string> code);
    // Adds or removes the file manager's entries off the UI thread; only the
    // newest request's outcome is shown.
    void set_context_menu_registration(bool on, bool with_message);
    void reset_settings();
    void choose_default_destination();

private slots:
    void dismiss_destination_chooser();

private:
    void install_handlers();
    void fill_settings_window(const Settings& settings);
    void fill_settings_choices();
    void fill_settings_choices(const Settings& settings);
    void fill_language_list();
    void save();
    void changed();
    void on_destination_mode_changed(int index);
    void apply_chosen_default_destination(ChosenFolder chosen);
    void on_reserve_edited(const QString& text);
    void on_show_settings_file();
    // Registered scripts are named in the UI language: a new language renames them.
    void rename_context_menu_scripts();
    void show_context_menu_outcome(bool on, bool with_message, const Result<shellmenu::ReportLines>& outcome);

    QQmlEngine& engine_;
    Settings settings_;
    std::optional<std::filesystem::path> settings_file_;
    SettingsServices services_;
    SettingsPeers peers_;
    std::unique_ptr<QQuickWindow> window_;
    SettingsWindowState* state_ = nullptr;
    bool context_menu_on_ = false;
    bool destination_requested_ = false;
    bool destination_dialog_open_ = false;
    unsigned context_menu_request_ = 0;
    // Lets the change queue's thread post its outcome while this object lives.
    struct Mailbox;
    std::shared_ptr<Mailbox> mailbox_;
};

}  // namespace vantrel::gui
