// The records a format reader fills for the engine's plan: entries, their
// kinds, and the parts the extraction writes and then releases at once.
#pragma once

#include "core/engine/one_or_many.h"
#include "core/engine/plan_path.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>

namespace vantrel {

// A Windows FILETIME: 100 ns ticks since 1601-01-01 UTC, held as two halves,
// and the nanoseconds below a tick (0 to 99), which only pax times carry.
struct FileTime {
    uint32_t low = 0;
    uint32_t high = 0;
    uint8_t nanoseconds = 0;

    static constexpr FileTime from_ticks(uint64_t ticks) {
        return {static_cast<uint32_t>(ticks), static_cast<uint32_t>(ticks >> 32)};
    }
    constexpr uint64_t ticks() const { return (static_cast<uint64_t>(high) << 32) | low; }
    bool operator==(const FileTime&) const = default;
};

inline constexpr int64_t filetime_ticks_per_second = 10'000'000;
// 1970-01-01 UTC, where Unix times count from, as a FILETIME.
inline constexpr int64_t filetime_unix_epoch = 116'444'736'000'000'000;

// What an entry creates.
struct EntryKind {
    struct File {
        bool operator==(const File&) const = default;
    };
    struct Folder {
        bool operator==(const Folder&) const = default;
    };
    // The target text is the entry's data as the reader delivers it (for tar,
    // it comes with the walk's header event).
    struct Symlink {
        bool operator==(const Symlink&) const = default;
    };
    // A link to the file entry of this archive at `target`.
    struct HardLink {
        PlanPath target;
        bool operator==(const HardLink&) const = default;
    };

    std::variant<File, Folder, Symlink, HardLink> value;

    EntryKind() = default;
    EntryKind(File v) : value(v) {}
    EntryKind(Folder v) : value(v) {}
    EntryKind(Symlink v) : value(v) {}
    EntryKind(HardLink v) : value(std::move(v)) {}

    bool is_file() const { return std::holds_alternative<File>(value); }
    bool is_folder() const { return std::holds_alternative<Folder>(value); }
    bool is_symlink() const { return std::holds_alternative<Symlink>(value); }
    bool is_hard_link() const { return std::holds_alternative<HardLink>(value); }
    // The hard link's target, or null for other kinds.
    const PlanPath* hard_link_target() const {
        auto* link = std::get_if<HardLink>(&value);
        return link ? &link->target : nullptr;
    }
    bool operator==(const EntryKind&) const = default;
};

// The kind as messages name it: "a file", "a symbolic link", "a hard link".
inline std::string_view entry_kind_text(const EntryKind& kind) {
    if (kind.is_symlink()) return "a symbolic link";
    if (kind.is_hard_link()) return "a hard link";
    if (kind.is_folder()) return "a folder";
    return "a file";
}

struct PlanEntry {
    PlanPath path;  // safe and relative
    EntryKind kind;
    std::optional<uint32_t> mode;  // Unix mode, when recorded
    uint64_t size = 0;             // decoded size; a hard link's is its target file's
    std::optional<FileTime> mtime;
    bool operator==(const PlanEntry&) const = default;
};

using PartEntries = OneOrMany<PlanEntry>;

// One unit that the engine writes and then releases at once: one entry, one
// solid block, or a whole compressed tar stream.
struct Part {
    PartEntries entries;  // in the reader's decoding order
    uint64_t start = 0;   // first byte in the joined stream of the volume set
    uint64_t index = 0;   // the reader's own number for the part's first entry
    bool encrypted = false;
    bool operator==(const Part&) const = default;
};
// A plan's parts table grows by moving its parts, never by copying them.
static_assert(std::is_nothrow_move_constructible_v<Part>);

}  // namespace vantrel
