// libFuzzer target over the folders file reader. The input is the file; its
// CRC-32 and record count are given as the journal would, so the parser and
// the checks after it run. Folders that read must write back to the same list.
#include "core/journal/file_bytes.h"
#include "core/journal/folders_file.h"
#include "core/journal/json_reader.h"
#include "tests/fuzz/scratch_file.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vantrel;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto path = fuzz::scratch_dir() / "archive.tar.vantrel-folders";
    fuzz::write_scratch(path, std::span(data, size));

    uint64_t count = 0;
    if (auto value = parse_json(text); value && value->type == JsonValue::Type::Array) count = value->items.size();
    auto folders = read_folders_file(path, count, crc32_of(text));
    if (!folders) return 0;

    auto written = serialize_folders(*folders);
    if (!written) return 0;
    fuzz::write_scratch(path, std::span(reinterpret_cast<const uint8_t*>(written->data()), written->size()));
    auto again = read_folders_file(path, folders->size(), crc32_of(*written));
    if (!again || *again != *folders) __builtin_trap();
    return 0;
}
