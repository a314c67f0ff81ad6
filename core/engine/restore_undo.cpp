/*
 * Reverts the archive on disk first and the journal file last. The restore record leaves the
 * journal in memory at the start, and a failed step returns before the file is rewritten.
 */
#include "core/engine/restore_undo.h"

#include "core/archive/storage/archive_space.h"
#include "core/archive/storage/volume_set.h"
#include "core/journal/file_bytes.h"

#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace vantrel {
namespace {

constexpr std::string_view undo_context = "undoing an interrupted restore";

Status put_archive_back(const Journal& journal, const std::vector<RestoreRange>& saved) {
    std::vector<std::pair<std::filesystem::path, uint64_t>> parts;
    parts.reserve(journal.parts.size());
    for (const JournalPart& part : journal.parts) parts.emplace_back(part.path, part.size);
    VolumeSet set = VT_TRY(volume_set_from_parts(parts, ArchiveUse::Extract));
    // The cut drops whatever the restore wrote from the committed length on. With 600 committed
    // and 900 on disk, 300 bytes go.
    VT_TRY_CONTEXT(truncate_volume_set_synced(set, journal.committed_len), std::string(undo_context));
    for (const RestoreRange& range : saved) {
        auto bytes = std::as_bytes(std::span<const uint8_t>(range.bytes));
        VT_TRY_CONTEXT(write_volume_range(set, range.offset, bytes), std::string(undo_context));
    }
    // A failed close counts as a failed undo, so the caller does not go on to rewrite the journal.
    return set.handle.close();
}

}  // namespace

Status undo_restore_from_journal(Journal& journal, const std::filesystem::path& journal_path) {
    // Emptying the member here is what makes the text serialized below lack the record.
    std::optional<std::vector<RestoreRange>> saved = std::exchange(journal.restoring, std::nullopt);
    if (!saved) return {};
    VT_TRY(put_archive_back(journal, *saved));
    const std::string text = VT_TRY(serialize_journal(journal));
    return write_file_replacing(journal_path, text);
}

}  // namespace vantrel
