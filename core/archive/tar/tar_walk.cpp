/*
 * Turns the decompressed bytes of a tar into events: entry headers, file data, entry ends, resume
 * points and the end. One state value says what the next bytes are: header records being
 * collected, a file's data, bytes to pass over, or zeros after the end marker. The advance
 * function consumes the current view according to that state and asks the source for more only
 * when the view is used up. tar_pos_ counts the tar bytes consumed, so it has to move together
 * with chunk_pos_. Two conversions map the state to the journal's form and back, which lets a walk
 * continue inside a file.
 */
#include "core/archive/tar/tar_walk.h"

#include "core/archive/entry_paths.h"
#include "core/archive/tar/tar_header.h"
#include "core/archive/zip/cp437.h"
#include "core/engine/file_time.h"
#include "core/shown_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace vantrel {
namespace {

constexpr char headers_context[] = "reading the tar headers";

EngineError headers_error(std::string_view text) {
    return error_msg_static(text).add_context(headers_context);
}

// 513 bytes give 1024. None when the padded length does not fit 64 bits, which the callers turn
// into an error.
std::optional<uint64_t> round_to_record(uint64_t size) {
    uint64_t rest = size % tar_record_size;
    if (rest == 0) return size;
    uint64_t pad = tar_record_size - rest;
    if (size > std::numeric_limits<uint64_t>::max() - pad) return std::nullopt;
    return size + pad;
}

uint64_t saturating_add(uint64_t a, uint64_t b) {
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

std::vector<std::byte> to_bytes(std::string_view text) {
    auto* data = reinterpret_cast<const std::byte*>(text.data());
    return {data, data + text.size()};
}

// The state after a header or a file's data: passing over `left` bytes, or at
// the next boundary when there is nothing to pass over.
TarWalkState skipping(uint64_t left) {
    // Skipping must not hold 0: a stream that ends in that state counts as cut short, although
    // nothing is missing.
    if (left == 0) return {TarWalkState::Collecting{}};
    return {TarWalkState::Skipping{left}};
}

std::string type_name(char typeflag) {
    switch (typeflag) {
        case '3': return "Char";
        case '4': return "Block";
        case '6': return "Fifo";
        default: return fmt::format("type {:#04x}", static_cast<uint8_t>(typeflag));
    }
}

}  // namespace

std::optional<FileTime> filetime_from_unix_seconds(int64_t seconds, uint32_t nanoseconds) {
    // A tick is 100 ns and the rest is kept apart: 250 ns become 2 ticks and 50 ns. The sum is
    // done in 128 bits because a large second count times the ticks per second would overflow 64.
    __int128 ticks = __int128{seconds} * filetime_ticks_per_second + filetime_unix_epoch + nanoseconds / 100;
    if (ticks < 0 || ticks > std::numeric_limits<int64_t>::max()) return std::nullopt;
    FileTime time = FileTime::from_ticks(static_cast<uint64_t>(ticks));
    time.nanoseconds = static_cast<uint8_t>(nanoseconds % 100);
    return time;
}

// Scans from the first record on each call and keeps nothing between calls. An 'L' header with 101
// bytes of data moves `at` to 1024, so with 512 bytes gathered the answer is 1024 more: the padded
// name and the header after it.
Result<HeaderRecords> classify_header_records(std::span<const std::byte> bytes) {
    uint64_t at = 0;
    for (;;) {
        if (bytes.size() < at + tar_record_size)
            return HeaderRecords{HeaderRecords::NeedMore{static_cast<size_t>(at + tar_record_size - bytes.size())}};
        auto record = bytes.subspan(static_cast<size_t>(at), tar_record_size);
        if (tar_record_is_zero(record)) {
            if (at == 0) return HeaderRecords{HeaderRecords::EndMarker{}};
            return headers_error("a long-name or pax record has no entry after it");
        }
        if (!is_tar_extension_flag(tar_typeflag(record))) return HeaderRecords{HeaderRecords::Complete{}};
        uint64_t size = VT_TRY_CONTEXT(tar_record_size_field(record), headers_context);
        uint64_t padded = round_to_record(size).value_or(std::numeric_limits<uint64_t>::max());
        // Saturating keeps a huge size field from wrapping round to a small offset. The limit
        // below then rejects it, which also keeps `at + tar_record_size` from overflowing in the
        // next round.
        at = saturating_add(saturating_add(at, tar_record_size), padded);
        if (at > tar_header_records_limit) return headers_error("an entry's header records exceed 1 MiB");
    }
}

// A result without a header means the entry is passed over; its lengths are still returned, since
// its data has to be skipped.
Result<ConvertedTarEntry> convert_tar_entry(std::span<const std::byte> records) {
    if (records.size() < tar_record_size) return headers_error("an entry is incomplete");
    auto own_header = records.last(tar_record_size);
    if (tar_typeflag(own_header) == 'S')
        return format_error("'{}' is a sparse file, which is not supported", shown_text(tar_record_path(own_header)));

    TarEntryFields fields = VT_TRY_CONTEXT(read_tar_entry(records), headers_context);
    if (fields.sparse)
        return format_error("'{}' is a sparse file, which is not supported",
                            shown_text(fields.sparse_name.value_or(fields.path)));
    auto padded = round_to_record(fields.size);
    if (!padded) return headers_error("an entry size is invalid");
    ConvertedTarEntry converted{std::nullopt, fields.size, *padded};

    // The name's bytes go to disk as they are; the escaped text is for messages.
    const std::string path_text = shown_text(fields.path);
    TarEvent::Header header;
    switch (fields.typeflag) {
        case '0':
        case '\0':
        case '7':
            header.entry.kind = EntryKind::File{};
            header.entry.size = fields.size;
            break;
        case '5':
            header.entry.kind = EntryKind::Folder{};
            break;
        case '2':
            header.entry.kind = EntryKind::Symlink{};
            header.entry.size = fields.link_name.size();
            header.link_target = to_bytes(fields.link_name);
            break;
        case '1': {
            // The target is cleaned like an entry path, so the two can be matched when links are
            // sized.
            auto target = sanitize_entry_path(fields.link_name);
            if (!target)
                return format_error("hard link '{}' points outside the destination folder; extraction refused",
                                    path_text);
            header.entry.kind = EntryKind::HardLink{std::move(*target)};
            break;
        }
        case 'g':
            return converted;
        default:
            return format_error("'{}' is a {} entry, which cannot be created", path_text, type_name(fields.typeflag));
    }

    auto path = sanitize_entry_path(fields.path);
    if (!path) {
        // A folder whose path cannot be used is dropped without an error, while any other entry in
        // that case is refused.
        if (header.entry.kind.is_folder()) return converted;
        return outside_destination_error(path_text);
    }
    header.entry.path = std::move(*path);
    header.entry.mode = fields.mode;
    if (fields.mtime) header.entry.mtime = filetime_from_unix_seconds(fields.mtime->seconds, fields.mtime->nanoseconds);
    converted.header = std::move(header);
    return converted;
}

// `tar_pos` is the position just after the records, where the entry's data starts. A 700-byte file
// gets 700 bytes to deliver and 324 of padding; anything else has its whole padded length skipped.
Result<WalkedHeader> walk_tar_headers(uint64_t tar_pos, std::span<const std::byte> records) {
    ConvertedTarEntry converted = VT_TRY(convert_tar_entry(records));
    if (converted.header && converted.header->entry.kind.is_file()) {
        TarWalkState::InFile in_file{converted.header->entry, tar_pos, converted.data_len,
                                     converted.padded_len - converted.data_len};
        return WalkedHeader{std::move(converted.header), {std::move(in_file)}};
    }
    return WalkedHeader{std::move(converted.header), skipping(converted.padded_len)};
}

Result<JournalWalkState> tar_state_from_journal(const TarAt& at, uint64_t tar_pos, uint64_t written) {
    if (std::holds_alternative<TarAt::Boundary>(at.value)) return JournalWalkState{{TarWalkState::Collecting{}}, {}};
    if (auto* skip = std::get_if<TarAt::Skip>(&at.value)) return JournalWalkState{skipping(skip->left), {}};
    if (std::holds_alternative<TarAt::End>(at.value)) return JournalWalkState{{TarWalkState::Ended{}}, {}};

    const auto& file = std::get<TarAt::File>(at.value);
    auto path = sanitize_entry_path(file.path);
    auto padded = round_to_record(file.size);
    // The positions are compared before they are subtracted, as the difference could wrap
    // otherwise. With data starting at 1536 and 4096 bytes written, the only position accepted is
    // 5632. The path must be one that sanitizing leaves unchanged.
    bool consistent = path && *path == std::filesystem::path(file.path) && tar_pos >= file.data_start &&
                      tar_pos - file.data_start == written && file.size >= written && padded;
    if (!consistent)
        return error_msg_static("the journal's resume point is inconsistent; the archive will not be modified");

    PlanEntry entry{std::filesystem::path(file.path), EntryKind::File{}, file.mode, file.size, std::nullopt};
    if (file.mtime) entry.mtime = filetime_from_unix_seconds(*file.mtime, file.mtime_nanoseconds);
    // The pending header carries the file's full size and the bytes already written;
    // stream_tar_entries subtracts one from the other before the sink sees the entry.
    TarEvent::Header pending{entry, std::nullopt, written};
    TarWalkState::InFile in_file{std::move(entry), file.data_start, file.size - written, *padded - file.size};
    return JournalWalkState{{std::move(in_file)}, std::move(pending)};
}

JournalTarAt tar_at_from_state(const TarWalkState& state, uint64_t tar_pos) {
    if (auto* skip = std::get_if<TarWalkState::Skipping>(&state.value)) return {{TarAt::Skip{skip->left}}, 0};
    if (std::holds_alternative<TarWalkState::Ended>(state.value)) return {{TarAt::End{}}, 0};
    if (auto* file = std::get_if<TarWalkState::InFile>(&state.value)) {
        std::optional<int64_t> mtime;
        uint32_t nanoseconds = 0;
        if (file->entry.mtime) {
            const FolderTime time = unix_time_of(*file->entry.mtime);
            mtime = time.seconds;
            nanoseconds = time.nanoseconds;
        }
        TarAt::File at{file->entry.path.string(), file->entry.size, file->entry.mode, mtime, file->data_start,
                       nanoseconds};
        return {{std::move(at)}, tar_pos - file->data_start};
    }
    // Collecting is stored as a boundary, which would lose header bytes gathered so far; the walk
    // therefore reports a point only when there are none.
    return {{TarAt::Boundary{}}, 0};
}

Status check_point_written(const TarAt& at, uint64_t written) {
    if (written != 0 && !std::holds_alternative<TarAt::File>(at.value))
        return error_msg_static(
            "the journal's resume point claims a file is open where none is; the archive will not be modified");
    return ok_status();
}

TarWalk::TarWalk() : state_{TarWalkState::Collecting{}}, chunk_(tar_chunk_size) {}

TarWalk::TarWalk(JournalWalkState from_journal, uint64_t tar_pos)
    : state_(std::move(from_journal.state)),
      tar_pos_(tar_pos),
      pending_(std::move(from_journal.pending)),
      chunk_(tar_chunk_size) {}

void TarWalk::set_state(TarWalkState next) { state_ = std::move(next); }

// Acts on the collected header bytes: none while more are needed or at the
// end marker (then the state is Ended), else the entry's Header, or none
// again when the entry was skipped.
Result<std::optional<TarEvent>> TarWalk::take_complete_entry() {
    auto& collected = std::get<TarWalkState::Collecting>(state_.value).bytes;
    HeaderRecords records = VT_TRY(classify_header_records(collected));
    if (std::holds_alternative<HeaderRecords::NeedMore>(records.value)) return std::optional<TarEvent>();
    if (std::holds_alternative<HeaderRecords::EndMarker>(records.value)) {
        set_state({TarWalkState::Ended{}});
        return std::optional<TarEvent>();
    }
    // `collected` refers into the state, so its bytes are moved out before set_state replaces it.
    // tar_pos_ already stands after these records, as walk_tar_headers expects.
    std::vector<std::byte> bytes = std::move(collected);
    set_state({TarWalkState::Collecting{}});
    WalkedHeader walked = VT_TRY(walk_tar_headers(tar_pos_, bytes));
    set_state(std::move(walked.next));
    if (!walked.header) return std::optional<TarEvent>();
    return std::optional<TarEvent>(TarEvent{std::move(*walked.header)});
}

Result<TarEvent> advance_tar_walker(TarWalk& walk, TarDecompressor& source, uint64_t max) {
    // A walk resumed inside a file first gives that file's header, so the caller knows what the
    // following data belongs to.
    if (walk.pending_) {
        Result<TarEvent> event = TarEvent{std::move(*walk.pending_)};
        // Moving from the value leaves the optional engaged, so without the reset the header would
        // be given again.
        walk.pending_.reset();
        return event;
    }
    if (walk.finished_) return TarEvent{TarEvent::End{}};
    // A limit of 0 would give empty data events without ever moving on.
    max = std::max<uint64_t>(max, 1);

    for (;;) {
        auto& value = walk.state_.value;
        // Tested before more bytes are read, so an empty file ends right after its header, and a
        // file that ends with the view gets its entry end before the point is reported.
        if (auto* file = std::get_if<TarWalkState::InFile>(&value); file && file->remaining == 0) {
            walk.set_state(skipping(file->padding));
            return TarEvent{TarEvent::EntryEnd{}};
        }

        std::span<const std::byte> unread = walk.view_.subspan(walk.chunk_pos_);
        size_t avail = unread.size();
        if (avail > 0) {
            if (auto* collecting = std::get_if<TarWalkState::Collecting>(&value)) {
                HeaderRecords records = VT_TRY(classify_header_records(collecting->bytes));
                if (auto* more = std::get_if<HeaderRecords::NeedMore>(&records.value)) {
                    // Takes no more than the records need, so that the file's data stays in the
                    // view.
                    size_t n = std::min(avail, more->count);
                    collecting->bytes.insert(collecting->bytes.end(), unread.begin(), unread.begin() + n);
                    walk.chunk_pos_ += n;
                    walk.tar_pos_ += n;
                    continue;
                }
                auto taken = walk.take_complete_entry();
                if (!taken) return std::move(taken).error();
                if (taken->has_value()) return std::move(**taken);
            } else if (auto* file = std::get_if<TarWalkState::InFile>(&value)) {
                // The event is a piece of the current view, not a copy, so the caller must use it
                // before asking for the next event.
                size_t n = static_cast<size_t>(std::min<uint64_t>({avail, file->remaining, max}));
                walk.chunk_pos_ += n;
                walk.tar_pos_ += n;
                file->remaining -= n;
                return TarEvent{TarEvent::Data{unread.first(n)}};
            } else if (auto* skip = std::get_if<TarWalkState::Skipping>(&value)) {
                size_t n = static_cast<size_t>(std::min<uint64_t>(avail, skip->left));
                walk.chunk_pos_ += n;
                walk.tar_pos_ += n;
                skip->left -= n;
                if (skip->left == 0) walk.set_state({TarWalkState::Collecting{}});
            } else {
                // After the end marker just zeros may follow. The offset in the message is where
                // the unread piece starts, not that of its first nonzero byte.
                if (!tar_record_is_zero(unread))
                    return format_error(
                        "data follows the end of the tar archive inside the compressed stream, at offset {}; "
                        "extraction refused",
                        walk.tar_pos_);
                walk.chunk_pos_ += avail;
                walk.tar_pos_ += avail;
            }
            continue;
        }

        // Records that end exactly with the view are acted on here, before a point is reported or
        // more input is read.
        if (std::holds_alternative<TarWalkState::Collecting>(value)) {
            auto taken = walk.take_complete_entry();
            if (!taken) return std::move(taken).error();
            if (taken->has_value()) return std::move(**taken);
        }
        // The flag was set when this view was fetched and means a point is due once all of it is
        // consumed. Inside a half-gathered header the point is dropped, as the journal has no form
        // for that state.
        if (walk.point_reported_) {
            walk.point_reported_ = false;
            auto* collecting = std::get_if<TarWalkState::Collecting>(&walk.state_.value);
            if (!collecting || collecting->bytes.empty()) return TarEvent{TarEvent::Point{}};
        }
        std::span<const std::byte> got = VT_TRY(source.view(walk.chunk_));
        if (got.empty()) {
            auto* collecting = std::get_if<TarWalkState::Collecting>(&walk.state_.value);
            // The stream may stop without a full end marker if the collected bytes are all zeros;
            // stopping inside a file's data, its padding or a header is an error.
            bool at_end = std::holds_alternative<TarWalkState::Ended>(walk.state_.value) ||
                          (collecting && tar_record_is_zero(collecting->bytes));
            if (!at_end) return error_msg_static("the tar archive inside the compressed stream ends early");
            // Later calls then return End without asking the source again.
            walk.finished_ = true;
            return TarEvent{TarEvent::End{}};
        }
        walk.point_reported_ = source.at_resume_point();
        walk.view_ = got;
        walk.chunk_pos_ = 0;
    }
}

}  // namespace vantrel
