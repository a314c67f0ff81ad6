#include "gui/qt/shared/ui_process.h"
#include "gui/settings/settings_file.h"
#include "gui/settings/settings_writer.h"

#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

namespace vantrel::gui {
namespace {

// A change queued just before the window quits is in the file once the loop has ended.
TEST(EventLoopEnd, LastQueuedSettingsAreSaved) {
    testing::TempDir folder;
    const std::filesystem::path path = folder / "Vantrel" / "settings.json";
    Settings changed;
    changed.language = "th";
    changed.keep_free = 5000000000;
    QTimer::singleShot(0, [&] {
        queue_settings_save(Settings{}, path);
        queue_settings_save(changed, path);
        QCoreApplication::quit();
    });
    EXPECT_EQ(run_event_loop(), 0);
    EXPECT_EQ(load_settings(path), changed);
}

}  // namespace
}  // namespace vantrel::gui
