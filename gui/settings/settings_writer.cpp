#include "gui/settings/settings_writer.h"

namespace vantrel::gui {

struct SettingsWriter::State {};

SettingsWriter::SettingsWriter(Saver, ErrorSink) {}
SettingsWriter::~SettingsWriter() = default;
void SettingsWriter::queue(Settings, std::filesystem::path) {}
bool SettingsWriter::finish(std::chrono::milliseconds) { return true; }
void queue_settings_save(const Settings&, const std::filesystem::path&) {}
bool finish_settings_saves(std::chrono::milliseconds) { return true; }

}  // namespace vantrel::gui
