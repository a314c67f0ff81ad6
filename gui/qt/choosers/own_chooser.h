// The program's own chooser, for desktops without a portal: a window over its
// owner built from the folder browser's listing, with Up, Home, New folder, a
// location field that takes a typed path, and the file-type filters. Every
// look at the disk runs on a worker; the newest request wins, so a folder
// left before its listing came is never shown.
#pragma once

#include "gui/qt/choosers/chooser.h"
#include "gui/qt/main_window/folder_rows_model.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QQmlEngine;
class QQuickWindow;

namespace vantrel::gui {

class OwnChooser : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString folder_text READ folder_text NOTIFY folder_changed)
    Q_PROPERTY(bool can_go_up READ can_go_up NOTIFY folder_changed)
    Q_PROPERTY(QObject* rows READ rows CONSTANT)
    Q_PROPERTY(int mode READ mode CONSTANT)
    Q_PROPERTY(QStringList filter_names READ filter_names CONSTANT)
    Q_PROPERTY(int filter_index READ filter_index NOTIFY filter_changed)
    Q_PROPERTY(QString message READ message NOTIFY message_changed)
    Q_PROPERTY(bool can_accept READ can_accept NOTIFY selection_changed)
    Q_PROPERTY(bool reading READ reading NOTIFY reading_changed)

public:
    OwnChooser(ChooserQuestion question, ChooserAnswer answer);
    ~OwnChooser() override;

    // Makes the window over `owner` (none: a window of its own) and shows it;
    // false when the window cannot be made (nothing is answered then).
    bool open(QQmlEngine& engine, QQuickWindow* owner);
    QQuickWindow* window() const { return window_.get(); }

    QString folder_text() const;
    bool can_go_up() const;
    QObject* rows() { return &model_; }
    int mode() const { return static_cast<int>(question_.mode); }
    QStringList filter_names() const;
    int filter_index() const { return filter_index_; }
    QString message() const { return message_; }
    bool can_accept() const;
    // True while a look at the disk is on its way.
    bool reading() const { return pending_ != 0; }

    Q_INVOKABLE void pointer_event(int row, int kind);
    Q_INVOKABLE void activate(int row);
    Q_INVOKABLE void go_up();
    Q_INVOKABLE void go_home();
    // A typed folder is shown; a typed file outside folder mode is taken.
    Q_INVOKABLE void go_to(const QString& typed);
    Q_INVOKABLE QString free_folder_name() const;
    // Makes the folder in the one shown and selects it (folder_made), or
    // shows why it cannot be made.
    Q_INVOKABLE void make_folder(const QString& name);
    Q_INVOKABLE void set_filter(int index);
    Q_INVOKABLE void accept();
    // Also what closing the window means.
    Q_INVOKABLE void cancel();

signals:
    void folder_changed();
    void filter_changed();
    void message_changed();
    void selection_changed();
    void reading_changed();
    void folder_made();

public:
    // What one look at the disk found, and what a listing asks besides the folder (own_chooser.cpp).
    struct Looked;
    struct ListingAsk;

private:
    void show_folder(const std::filesystem::path& folder);
    // The nearest existing folder at or above `wanted` (a worker finds it).
    void show_nearest(const std::filesystem::path& wanted);
    void reload(const std::filesystem::path& select);
    void look(std::function<Looked()> work);
    void apply(Looked looked);
    void show_rows(std::vector<main_window::FolderRow> rows, const std::filesystem::path& select);
    ListingAsk listing_ask(const std::filesystem::path& select) const;
    std::vector<std::string> filter_patterns() const;
    void set_pending(uint64_t generation);
    void set_message(const QString& text);
    void finish(ChosenPaths paths);

    ChooserQuestion question_;
    ChooserAnswer answer_;
    std::filesystem::path folder_;
    FolderRowsModel model_;
    std::vector<main_window::FolderRow> listed_;  // the folder's rows before the file-type filter
    std::string free_name_;                       // a "New folder" name not taken in it
    uint64_t generation_ = 0;
    uint64_t pending_ = 0;
    size_t anchor_ = 0;
    int filter_index_ = 0;
    QString message_;
    std::unique_ptr<QQuickWindow> window_;
};

}  // namespace vantrel::gui
