// The settings window's interface: the values its controller fills and reads,
// and the callbacks its pages fire once the bound value already holds the
// user's change. A write from C++ moves the controls and fires no callback.
// The window makes its own instance; the controller reaches it through
// SettingsWindowState::of(window).
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQuickWindow;

namespace vantrel::gui {

// One handler per callback; a missing one does nothing.
struct SettingsWindowHandlers {
    std::function<void(int)> language_chosen;
    std::function<void(int)> appearance_chosen;
    std::function<void(int)> after_extracting_chosen;
    std::function<void()> close_when_done_switched;
    std::function<void()> verify_first_switched;
    std::function<void()> remove_archive_switched;
    std::function<void(const QString&)> keep_free_edited;
    std::function<void(int)> destination_chosen;
    std::function<void()> choose_destination_folder_requested;
    std::function<void(int)> existing_files_chosen;
    std::function<void()> context_menu_switched;
    std::function<void()> show_settings_file_requested;
    std::function<void()> reset_requested;
    std::function<void()> close_requested;
};

// Which file manager the texts name: 0 Explorer, 1 Finder, any other value
// the generic one (Linux always gives this).
inline constexpr int file_manager_generic = 2;

class SettingsWindowState : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // Written only when the value differs, so a write notifies once.
    Q_PROPERTY(QStringList language_names MEMBER language_names_ NOTIFY language_names_changed)
    Q_PROPERTY(int language_choice MEMBER language_choice_ NOTIFY language_choice_changed)
    Q_PROPERTY(int appearance_choice MEMBER appearance_choice_ NOTIFY appearance_choice_changed)
    Q_PROPERTY(int after_extracting_choice MEMBER after_extracting_choice_ NOTIFY after_extracting_choice_changed)
    Q_PROPERTY(bool close_when_done_on MEMBER close_when_done_on_ NOTIFY close_when_done_on_changed)
    Q_PROPERTY(bool verify_first_on MEMBER verify_first_on_ NOTIFY verify_first_on_changed)
    Q_PROPERTY(bool remove_archive_on MEMBER remove_archive_on_ NOTIFY remove_archive_on_changed)
    Q_PROPERTY(QString keep_free_text MEMBER keep_free_text_ NOTIFY keep_free_text_changed)
    Q_PROPERTY(bool keep_free_valid MEMBER keep_free_valid_ NOTIFY keep_free_valid_changed)
    Q_PROPERTY(int destination_choice MEMBER destination_choice_ NOTIFY destination_choice_changed)
    Q_PROPERTY(QString destination_folder_text MEMBER destination_folder_text_ NOTIFY destination_folder_text_changed)
    Q_PROPERTY(int existing_files_choice MEMBER existing_files_choice_ NOTIFY existing_files_choice_changed)
    Q_PROPERTY(QString settings_file_text MEMBER settings_file_text_ NOTIFY settings_file_text_changed)
    // Show in the file manager could not show the folder: why, and where it is.
    Q_PROPERTY(QString open_folder_note MEMBER open_folder_note_ NOTIFY open_folder_note_changed)
    Q_PROPERTY(int file_manager_kind MEMBER file_manager_kind_ NOTIFY file_manager_kind_changed)
    Q_PROPERTY(bool integration_available MEMBER integration_available_ NOTIFY integration_available_changed)
    Q_PROPERTY(bool context_menu_on MEMBER context_menu_on_ NOTIFY context_menu_on_changed)
    Q_PROPERTY(QString context_menu_message MEMBER context_menu_message_ NOTIFY context_menu_message_changed)
    Q_PROPERTY(bool context_menu_message_is_error MEMBER context_menu_message_is_error_ NOTIFY
                   context_menu_message_is_error_changed)

public:
    explicit SettingsWindowState(QObject* parent = nullptr);

    // The instance the window holds as `window_state`; null for another window.
    static SettingsWindowState* of(QQuickWindow* window);

    void set_handlers(SettingsWindowHandlers handlers) { handlers_ = std::move(handlers); }

    // A property by name, for the controller; an unknown name is a fault of
    // the caller and stops a debug build.
    void set(const char* name, const QVariant& value);
    bool flag(const char* name) const { return property(name).toBool(); }

    Q_INVOKABLE void language_chosen(int index) { call(handlers_.language_chosen, index); }
    Q_INVOKABLE void appearance_chosen(int index) { call(handlers_.appearance_chosen, index); }
    Q_INVOKABLE void after_extracting_chosen(int index) { call(handlers_.after_extracting_chosen, index); }
    Q_INVOKABLE void close_when_done_switched() { call(handlers_.close_when_done_switched); }
    Q_INVOKABLE void verify_first_switched() { call(handlers_.verify_first_switched); }
    Q_INVOKABLE void remove_archive_switched() { call(handlers_.remove_archive_switched); }
    Q_INVOKABLE void keep_free_edited(const QString& text) { call(handlers_.keep_free_edited, text); }
    Q_INVOKABLE void destination_chosen(int index) { call(handlers_.destination_chosen, index); }
    Q_INVOKABLE void choose_destination_folder_requested() { call(handlers_.choose_destination_folder_requested); }
    Q_INVOKABLE void existing_files_chosen(int index) { call(handlers_.existing_files_chosen, index); }
    Q_INVOKABLE void context_menu_switched() { call(handlers_.context_menu_switched); }
    Q_INVOKABLE void show_settings_file_requested() { call(handlers_.show_settings_file_requested); }
    Q_INVOKABLE void reset_requested() { call(handlers_.reset_requested); }
    Q_INVOKABLE void close_requested() { call(handlers_.close_requested); }

signals:
    void language_names_changed();
    void language_choice_changed();
    void appearance_choice_changed();
    void after_extracting_choice_changed();
    void close_when_done_on_changed();
    void verify_first_on_changed();
    void remove_archive_on_changed();
    void keep_free_text_changed();
    void keep_free_valid_changed();
    void destination_choice_changed();
    void destination_folder_text_changed();
    void existing_files_choice_changed();
    void settings_file_text_changed();
    void open_folder_note_changed();
    void file_manager_kind_changed();
    void integration_available_changed();
    void context_menu_on_changed();
    void context_menu_message_changed();
    void context_menu_message_is_error_changed();

private:
    template <typename Handler, typename... Args>
    static void call(const Handler& handler, const Args&... args) {
        if (handler) handler(args...);
    }

    SettingsWindowHandlers handlers_;

    QStringList language_names_;
    int language_choice_ = 0;
    int appearance_choice_ = 0;
    int after_extracting_choice_ = 0;
    bool close_when_done_on_ = true;
    bool verify_first_on_ = false;
    bool remove_archive_on_ = true;
    QString keep_free_text_ = QStringLiteral("2");
    bool keep_free_valid_ = true;
    int destination_choice_ = 0;
    QString destination_folder_text_;
    int existing_files_choice_ = 0;
    QString settings_file_text_;
    QString open_folder_note_;
    int file_manager_kind_ = 0;
    bool integration_available_ = false;
    bool context_menu_on_ = false;
    QString context_menu_message_;
    bool context_menu_message_is_error_ = false;
};

}  // namespace vantrel::gui
