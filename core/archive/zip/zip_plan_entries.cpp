/*
 * Turns an opened ZIP index into the list of parts to extract, one per entry and in table order.
 * planned_part works out one entry's path, kind, size and time; plan_zip_entries runs it over
 * ranges of entries in parallel, then either returns the refusal with the lowest index or attaches
 * a ZipFormat that shares the archive's index and will read the parts.
 */
#include "core/archive/zip/zip_plan_entries.h"

#include "core/archive/zip/zip_entry_attributes.h"
#include "core/archive/zip/zip_format.h"
#include "core/out_of_memory.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <exception>
#include <mutex>

namespace vantrel {
namespace {

Result<Part> planned_part(const ZipArchive& archive, size_t i, DosTimeConverter& dos_times) {
    const ZipEntry entry = archive.entry(i);
    PlanEntry planned;
    planned.path = VT_TRY(zip_entry_path(archive, i));
    planned.mode = zip_unix_mode(entry.host_system(), entry.external_attributes);
    // The name is tested before the mode, so an entry named as a folder stays one whatever its
    // Unix mode says.
    if (zip_name_is_folder(entry.name)) {
        planned.kind = EntryKind::Folder{};
    } else if (planned.mode && (*planned.mode & 0xA000) == 0xA000) {
        planned.kind = EntryKind::Symlink{};
    } else {
        planned.kind = EntryKind::File{};
    }
    planned.size = entry.uncompressed_size;
    // The extra-field time comes from the central record alone: on a resume the
    // entry's local header may already be released, and the time must not change.
    auto ticks = entry.extra_filetime;
    if (!ticks) ticks = dos_times.filetime(entry.dos_date, entry.dos_time);
    // When neither source gives a time, mtime stays unset.
    if (ticks) planned.mtime = FileTime::from_ticks(*ticks);

    Part part;
    part.entries.push_back(std::move(planned));
    part.start = entry.header_start;
    part.index = i;
    part.encrypted = entry.encrypted();
    return part;
}

}  // namespace

Result<OpenedArchive> plan_zip_entries(std::string_view format, std::shared_ptr<const VolumeSet> volumes,
                                       ZipArchive archive, uint64_t tail_start,
                                       const std::optional<std::string>& password) {
    OpenedArchive opened;
    const size_t count = archive.size();
    // Entries are planned apart from each other on the pool; of the names
    // refused, the first in table order is the one reported.
    std::mutex refusal_lock;
    // count stands for no refusal yet: every real index is below it.
    size_t refused_at = count;
    std::optional<EngineError> refusal;
    try {
        // Sized before the loop so that each task writes only its own slots, which needs no lock
        // and keeps table order.
        opened.parts.resize(count);
        tbb::parallel_for(tbb::blocked_range<size_t>(0, count, 1024), [&](const tbb::blocked_range<size_t>& some) {
            // One converter per range, so no two tasks share it.
            DosTimeConverter dos_times;
            for (size_t i = some.begin(); i < some.end(); ++i) {
                Result<Part> part = planned_part(archive, i, dos_times);
                if (part) {
                    opened.parts[i] = std::move(*part);
                    continue;
                }
                std::lock_guard lock(refusal_lock);
                // Ranges finish in no fixed order. If entry 5000 is refused first and entry 200
                // later, 200 replaces it; the other way round, 5000 is ignored.
                if (i < refused_at) {
                    refused_at = i;
                    refusal = std::move(part).error();
                }
                // Ends this range only: its remaining entries have higher indexes and cannot be
                // the first refusal, while other ranges may still find a lower one.
                return;
            }
        });
    } catch (const std::bad_alloc&) {
        return out_of_memory("check the archive");
    } catch (const std::exception& e) {
        return error_msg(fmt::format("planning the ZIP entries: {}", e.what()));
    }
    // parallel_for has returned, so no task can still write the refusal and it is read without the
    // lock.
    if (refusal) return std::move(*refusal);
    opened.format = format == "split-zip" ? std::string_view("split-zip") : std::string_view("zip");
    opened.reader = std::make_unique<ZipFormat>(password, std::move(volumes), archive.index());
    opened.tail_start = tail_start;
    opened.names_beyond_flag_rule = archive.index()->names_beyond_flag_rule();
    opened.names_beyond_unix_rule = archive.index()->names_beyond_unix_rule();
    return opened;
}

}  // namespace vantrel
