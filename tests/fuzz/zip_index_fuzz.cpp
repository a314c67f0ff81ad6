// libFuzzer target over the ZIP index parsers: the split-ZIP end records and
// the ZIP reader's end records and central directory, with the layout walk
// and the entry planning over what it reads, and both planners as a resume
// runs them (the split one rebuilding its index). The input is the joined
// byte stream; its first byte picks where it is cut into up to three volumes.
// Every failure must come back as an error value.
#include "core/archive/storage/volume_reader.h"
#include "core/archive/zip/central_directory.h"
#include "core/archive/zip/end_records.h"
#include "core/archive/zip/split_zip_index.h"
#include "core/archive/zip/zip_archive.h"
#include "core/archive/zip/zip_plan.h"
#include "core/archive/zip/zip_plan_entries.h"
#include "tests/fuzz/memory_volumes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

using namespace vantrel;
using vantrel::fuzzing::cut_into_volumes;
using vantrel::fuzzing::memory_set;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    auto tail = std::make_shared<SavedTail>();
    tail->bytes.assign(reinterpret_cast<const std::byte*>(data + 1), reinterpret_cast<const std::byte*>(data + size));
    VolumeSet set = memory_set(cut_into_volumes(data[0], tail->bytes.size(), "/nonexistent/fuzz.z0"));

    (void)read_zip_end_records(saved_tail_range_reader(*tail), 0, set.list());
    (void)parse_zip64_extra(tail->bytes);

    // Every byte lies in the saved tail, so the planners read nothing from disk.
    auto shared = std::make_shared<const VolumeSet>(memory_set(set.list()));
    for (auto plan : {plan_zip, plan_split_zip}) {
        auto opened = plan(shared, tail, std::nullopt, ZipNameRule::HostBytes);
        if (opened) {
            for (const Part& part : opened->parts) (void)opened->reader->stored_range(part);
        }
    }

    for (ZipOpenMode mode : {ZipOpenMode::Checking, ZipOpenMode::Lenient}) {
        auto archive = ZipArchive::open(open_volume_reader(set, tail), mode);
        if (!archive) continue;
        for (size_t i = 0; i < archive->size(); ++i) (void)archive->safe_name(i);
        (void)read_zip_central_directory(*archive, open_volume_reader(set, tail));
        auto opened = plan_zip_entries("zip", shared, std::move(*archive), 0, std::nullopt);
        if (opened) {
            for (const Part& part : opened->parts) (void)opened->reader->stored_range(part);
        }
    }
    return 0;
}
