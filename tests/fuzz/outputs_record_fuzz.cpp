// libFuzzer target over the outputs record reader. The input is the record
// file of one archive path, read from a scratch state folder. A record that
// loads belongs to that path and writes back to a record that loads the same.
#include "core/session/outputs_record.h"
#include "tests/fuzz/scratch_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

const std::filesystem::path archive = "/fuzz/archive.tar";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("XDG_STATE_HOME", vantrel::fuzz::scratch_dir().c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vantrel;
    auto file = output_record_path(archive);
    if (!file) __builtin_trap();
    fuzz::write_scratch(*file, std::span(data, size));
    auto loaded = load_output_record(archive);
    if (!loaded) return 0;
    if (loaded->record.archive != archive) __builtin_trap();

    auto text = serialize_output_record(loaded->record);
    if (!text) return 0;
    fuzz::write_scratch(*file, std::span(reinterpret_cast<const uint8_t*>(text->data()), text->size()));
    auto again = load_output_record(archive);
    if (!again || !(again->record == loaded->record)) __builtin_trap();
    return 0;
}
