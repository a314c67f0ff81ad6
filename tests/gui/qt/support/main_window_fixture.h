// The whole main window offscreen, made by its controller with every outside
// service replaced: launches, opened files and web pages, file dialogs and
// the settings file are recorded, nothing leaves the process.
#pragma once

#include "gui/qt/main_window/main_window_controller.h"
#include "support/temp_dir.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::testing {

class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes and shows the window; the folder browser has listed `start`
    // (a folder, else the first-folder rule) when it returns.
    void open_window(std::optional<std::filesystem::path> start = std::nullopt, QSize size = {980, 660});
    // Waits until the folder browser has no listing on its way.
    void wait_for_listing();

    gui::MainWindowController& controller() { return *controller_; }
    gui::MainWindowState& state() { return controller_->state(); }
    QQuickWindow* window() const { return controller_->window(); }

    // The item of the main window with that objectName; null (and a failure) when absent.
    QQuickItem* item(const QString& name) const;
    QQuickItem* find(const QString& name) const;
    void click(QQuickItem* item, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const;
    void double_click(QQuickItem* item) const;
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const;
    void settle() const;

    TempDir home_;
    TempDir folder_;
    std::vector<std::vector<std::string>> launches_;
    std::vector<std::filesystem::path> opened_paths_;
    std::vector<std::filesystem::path> opened_archives_;
    std::vector<QUrl> opened_urls_;
    // The file chooser's last question, answered by the test.
    struct FileRequest {
        gui::ChooserQuestion question;
        gui::ChooserAnswer answer;
    };
    std::optional<FileRequest> file_request_;
    std::vector<bool> context_menu_changes_;
    // What the build would give as its web address; set before open_window.
    QString web_address_ = QStringLiteral("vantrel.example.org");
    std::shared_ptr<gui::DropHandlers> drops_ = std::make_shared<gui::DropHandlers>();
    // The window's job workers wait here until the test lets them end.
    struct WorkerGate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
    };
    std::shared_ptr<WorkerGate> gate_ = std::make_shared<WorkerGate>();
    void open_gate();

private:
    QQmlEngine engine_;
    std::unique_ptr<gui::MainWindowController> controller_;
    std::string saved_home_;
};

}  // namespace vantrel::testing
