/*
 * Drives the settings writer with a recording saver or the real file saver. Snapshots go from the
 * test thread to a save on another thread, and holding the saver keeps one save open so that the
 * order of queueing and saving is fixed. Failures come back as text lines through an error sink.
 * Results are read once finish has succeeded, except that the refused-thread test reads its line
 * straight after queue.
 */
#include "gui/settings/settings_writer.h"

#include "gui/settings/settings_file.h"
#include "support/temp_dir.h"
#include "core/worker_thread.h"
#include "platform/fault.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace vantrel::gui {
namespace {

using namespace std::chrono_literals;
using vantrel::testing::TempDir;

Settings snapshot(std::uint64_t keep_free) {
    Settings settings;
    settings.keep_free = keep_free;
    return settings;
}

// A saver that records what it saves and can hold every save until released.
class RecordingSaver {
public:
    // The returned function keeps a pointer to this recorder, so the recorder must outlive the
    // writer; the tests declare it first, which destroys it last.
    SettingsWriter::Saver saver() {
        return [this](const Settings& settings, const std::filesystem::path&) -> Status {
            std::unique_lock lock(mutex_);
            ++entered_;
            changed_.notify_all();
            // Waiting gives up the mutex, so release() and wait_until_entered() can run while a
            // save is parked here. The entry is counted before the wait, so a test can see a save
            // that has started but recorded nothing.
            changed_.wait(lock, [&] { return !held_; });
            saved_.push_back(settings.keep_free);
            return {};
        };
    }
    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        std::lock_guard lock(mutex_);
        held_ = false;
        changed_.notify_all();
    }
    void wait_until_entered(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return entered_ >= count; });
    }
    std::vector<std::uint64_t> saved() {
        std::lock_guard lock(mutex_);
        return saved_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    int entered_ = 0;
    std::vector<std::uint64_t> saved_;
};

std::vector<std::string> ignored_lines;

// The sink appends without a lock and refers to the caller's vector, which must outlive the
// writer.
SettingsWriter::ErrorSink collect(std::vector<std::string>& lines) {
    return [&lines](std::string_view line) { lines.emplace_back(line); };
}

TEST(SettingsWriter, BurstWhileSavingBecomesOneSaveOfTheNewest) {
    RecordingSaver saver;
    std::vector<std::string> lines;
    SettingsWriter writer(saver.saver(), collect(lines));
    saver.hold();
    writer.queue(snapshot(0), "/unused");
    saver.wait_until_entered(1);
    // Snapshot 0 is already inside the saver, so 1 to 10 pile up behind it. Each replaces the one
    // waiting, which leaves 10 as the only further save.
    for (std::uint64_t i = 1; i <= 10; ++i) writer.queue(snapshot(i), "/unused");
    saver.release();
    ASSERT_TRUE(writer.finish(5s));
    EXPECT_EQ(saver.saved(), (std::vector<std::uint64_t>{0, 10}));
    EXPECT_TRUE(lines.empty());
}

TEST(SettingsWriter, FinishWaitsForTheNewestSnapshotAndRefusesLaterOnes) {
    RecordingSaver saver;
    SettingsWriter writer(saver.saver(), collect(ignored_lines));
    saver.hold();
    writer.queue(snapshot(1), "/unused");
    saver.wait_until_entered(1);
    writer.queue(snapshot(2), "/unused");
    EXPECT_FALSE(writer.finish(50ms));  // the first save still runs
    saver.release();
    ASSERT_TRUE(writer.finish(5s));
    // The writer is finished, so 3 is refused; the earlier finish that timed out had not dropped
    // 2.
    writer.queue(snapshot(3), "/unused");
    EXPECT_TRUE(writer.finish(5s));
    EXPECT_EQ(saver.saved(), (std::vector<std::uint64_t>{1, 2}));
}

TEST(SettingsWriter, FailedSaveIsReportedOnceAndTheNextIsTriedInFull) {
    TempDir dir;
    vantrel::testing::write_file(dir / "file", "x");
    // A regular file stands where a parent folder is needed, so creating the folder fails with
    // ENOTDIR.
    const std::filesystem::path blocked_folder = dir / "file" / "Vantrel";
    std::vector<std::string> lines;
    SettingsWriter writer(save_settings, collect(lines));
    writer.queue(snapshot(1), blocked_folder / "settings.json");
    ASSERT_TRUE(writer.finish(5s));
    ASSERT_EQ(lines, (std::vector<std::string>{"vantrel-gui: could not save settings: creating " +
                                               blocked_folder.native() + ": " + io_error(ENOTDIR).full_text()}));

    // A finished writer takes no more snapshots, hence a second one. It shares lines, so a count
    // still at 1 shows it reported nothing.
    SettingsWriter next(save_settings, collect(lines));
    next.queue(snapshot(7), dir / "Vantrel" / "settings.json");
    ASSERT_TRUE(next.finish(5s));
    EXPECT_EQ(load_settings(dir / "Vantrel" / "settings.json").keep_free, 7u);
    EXPECT_EQ(lines.size(), 1u);
}

// A writer thread the system refuses saves nothing and says it is memory;
// the next change starts one and saves in full.
TEST(SettingsWriter, AWriterThreadRefusedIsOutOfMemoryAndTheNextChangeSaves) {
    TempDir dir;
    std::vector<std::string> lines;
    RecordingSaver recorder;
    SettingsWriter writer(recorder.saver(), collect(lines));
    {
        // The fault ends with this block. The refusal is reported by the time queue() returns, and
        // snapshot 1 is not kept for a retry.
        platform::ScopedFault refused(thread_fault_step, EAGAIN);
        writer.queue(snapshot(1), dir / "settings.json");
    }
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "vantrel-gui: could not save settings: there is not enough memory to save the settings"}));
    writer.queue(snapshot(2), dir / "settings.json");
    ASSERT_TRUE(writer.finish(5s));
    EXPECT_EQ(recorder.saved(), (std::vector<std::uint64_t>{2}));
}

TEST(SettingsWriter, ChangeQueuedJustBeforeTheEndIsInTheFile) {
    TempDir dir;
    const std::filesystem::path path = dir / "Vantrel" / "settings.json";
    EXPECT_TRUE(finish_settings_saves());  // nothing queued: nothing to wait for, nothing created
    EXPECT_FALSE(std::filesystem::exists(dir / "Vantrel"));
    Settings changed;
    changed.appearance = Appearance::Dark;
    // The file must hold the second snapshot whether or not the first was written. Unlike finish()
    // on a writer, the earlier finish_settings_saves() does not refuse later saves.
    queue_settings_save(Settings{}, path);
    queue_settings_save(changed, path);
    ASSERT_TRUE(finish_settings_saves());
    EXPECT_TRUE(load_settings(path) == changed);
}

}  // namespace
}  // namespace vantrel::gui
