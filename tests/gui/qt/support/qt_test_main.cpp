// The main of the Qt tests: offscreen with the software renderer, in a HOME
// and XDG folders of their own, and every Qt or QML warning fails the test
// that caused it (or the run, when no test is running).
#include "gui/qt/shared/ui_process.h"

#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

Q_IMPORT_QML_PLUGIN(VantrelPlugin)

namespace {

std::atomic<bool> stray_warning{false};

void fail_on_warning(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const std::string line = qFormatLogMessage(type, context, text).toStdString();
    std::fprintf(stderr, "%s\n", line.c_str());
    if (type == QtDebugMsg || type == QtInfoMsg) return;
    // The offscreen platform keeps no size hints and says so whenever a
    // shown window's minimum changes; a window manager would apply them.
    if (text == QLatin1String("This plugin does not support propagateSizeHints()")) return;
    if (::testing::UnitTest::GetInstance()->current_test_info()) {
        ADD_FAILURE() << "Qt warned: " << line;
    } else {
        stray_warning = true;
    }
}

std::filesystem::path make_private_folders() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-qt-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    const std::filesystem::path root = pattern;
    const std::pair<const char*, const char*> folders[] = {
        {"HOME", "home"},          {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"},
        {"XDG_CACHE_HOME", "cache"}, {"XDG_STATE_HOME", "state"},   {"XDG_RUNTIME_DIR", "runtime"}};
    for (const auto& [variable, name] : folders) {
        std::filesystem::create_directory(root / name);
        setenv(variable, (root / name).c_str(), 1);
    }
    std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all);
    return root;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_QUICK_BACKEND", "software", 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    const std::filesystem::path folders = make_private_folders();
    ::testing::InitGoogleTest(&argc, argv);
    qInstallMessageHandler(fail_on_warning);
    int status = 0;
    {
        QGuiApplication app(argc, argv);
        vantrel::gui::set_up_ui_process(app, std::make_shared<vantrel::gui::DropHandlers>());
        status = RUN_ALL_TESTS();
    }
    std::filesystem::remove_all(folders);
    if (stray_warning) {
        std::fprintf(stderr, "a Qt warning came outside any test\n");
        return 1;
    }
    return status;
}
