#include "core/session/outputs_record.h"

#include "core/journal/file_bytes.h"
#include "core/journal/json_reader.h"
#include "core/journal/json_writer.h"
#include "platform/xdg_dirs.h"
#include "platform/fs.h"

#include <fmt/format.h>


namespace vantrel {
namespace {

constexpr JsonField kRecordFields[] = {{"archive", true}, {"output", true}};
constexpr JsonRecordShape kRecordShape = {"struct Record", kRecordFields, 2};

Result<Record> parse_record(std::string_view text) {
    JsonValue value = VT_TRY(parse_json(text));
    auto f = VT_TRY(read_record(value, kRecordShape));
    Record record;
    record.archive = VT_TRY(read_string(*f[0]));
    record.output = VT_TRY(read_string(*f[1]));
    return record;
}

}  // namespace

std::optional<std::filesystem::path> output_record_path(const std::filesystem::path& archive) {
    auto base = platform::xdg_state_home();
    if (!base) return std::nullopt;
    return *base / "Vantrel" / "outputs" / fmt::format("{:08x}.json", crc32_of(archive.native()));
}

std::optional<LoadedRecord> load_output_record(const std::filesystem::path& archive) {
    auto file = output_record_path(archive);
    if (!file) return std::nullopt;
    auto bytes = read_whole_file(*file);
    if (!bytes) return std::nullopt;
    auto record = parse_record(*bytes);
    // Paths are bytes on Linux: the record belongs to exactly this path.
    if (!record || record->archive.native() != archive.native()) return std::nullopt;
    return LoadedRecord{std::move(*file), std::move(record).value()};
}

void remove_output_record(const std::filesystem::path& archive) {
    if (auto loaded = load_output_record(archive)) (void)platform::remove_file(loaded->file);
}

Result<std::string> serialize_output_record(const Record& record) {
    JsonWriter out;
    out.begin_object();
    out.key("archive");
    VT_TRY(out.string(record.archive.native()));
    out.key("output");
    VT_TRY(out.string(record.output.native()));
    out.end_object();
    return out.take();
}

Status write_output_record(const Record& record) {
    auto file = output_record_path(record.archive);
    if (!file) return {};
    std::string text = VT_TRY(serialize_output_record(record));
    VT_TRY(platform::make_dirs(file->parent_path(), 0700));
    return write_file_replacing(*file, text);
}

}  // namespace vantrel
