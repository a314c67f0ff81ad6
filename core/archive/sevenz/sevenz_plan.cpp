/*
 * Turns a 7z archive's parsed header into the plan for extracting it in place: one part per block
 * with packed data, in block order, then a part for the files left over. Before any part is built,
 * the header must parse, hold no anti-items and use decodable methods. A fresh run, one without a
 * saved tail, must also show that its blocks account for the packed streams and that the header
 * lies behind them. The header and the key cache then pass to the SevenZipFormat that reads the
 * archive.
 */
#include "core/archive/sevenz/sevenz_plan.h"

#include "core/archive/sevenz/sevenz_block_decoder.h"
#include "core/archive/sevenz/sevenz_format.h"
#include "core/archive/sevenz/sevenz_methods.h"
#include "core/archive/sevenz_offsets.h"

#include <array>
#include <limits>

namespace vantrel {
namespace {

constexpr std::string_view inconsistent = "this 7z archive's header is inconsistent";

EngineError inconsistent_error() { return error_msg_static(inconsistent); }

// Words a parse failure for the user. After an encrypted header fails to decode, a given password
// is blamed, although damage can look the same; without one the archive is reported as damaged.
EngineError parse_failure(SevenZipFailure failure, EngineError error, bool password_given) {
    // A header that could not be decoded for want of memory says nothing of the password or the archive.
    if (error.is(ErrorKind::OutOfMemory)) return error;
    switch (failure) {
        case SevenZipFailure::NotSevenZip:
            return format_error("not a readable 7z archive: {}", error.full_text());
        case SevenZipFailure::NoPackedStreams: return inconsistent_error();
        case SevenZipFailure::PasswordRequired: return password_needed();
        case SevenZipFailure::HeaderDecoding:
            if (password_given) return wrong_password();
            return damaged(format_error("not a readable 7z archive: {}", error.full_text()));
        case SevenZipFailure::Io: return error;
        case SevenZipFailure::Damaged: break;
    }
    // A plain header that does not parse is damage, whether or not a password
    // was given: the password never touched it.
    return damaged(format_error("not a readable 7z archive: {}", error.full_text()));
}

// Looks at the method IDs of all blocks before any block's structure, so an unsupported method is
// reported by name ahead of a structural error. The promise that nothing was modified is made just
// for a fresh run.
Status check_methods(const SevenZipHeader& header, bool fresh) {
    for (const auto& folder : header.folders)
        for (const auto& coder : folder.coders) {
            if (sevenz_method(coder.method_id)) continue;
            auto name = sevenz_method_name(coder.method_id);
            std::string what = name ? fmt::format("the {} compression method", *name)
                                    : fmt::format("a compression method this build does not know ({})",
                                                  sevenz_method_id_text(coder.method_id));
            return unsupported(format_error("this 7z archive uses {}, which this build does not decode.{}", what,
                                            fresh ? " Nothing was modified" : ""));
        }
    for (const auto& folder : header.folders)
        VT_TRY(std::move(check_sevenz_block(folder)).context("decoding a 7z block"));
    return ok_status();
}

// Blocks must take the packed streams in order and without gaps: if the first block has one stream
// and the second four, they must start at 0 and 1, and the header must list exactly five sizes.
// Too few sizes is an inconsistent header; extra ones are data no part would cover.
Status check_packed_streams(const SevenZipHeader& header) {
    uint64_t counted = 0;
    for (const auto& folder : header.folders) {
        if (folder.first_pack_stream != counted) return inconsistent_error();
        counted += folder.packed_inputs.size();
    }
    if (counted > header.pack_sizes.size()) return inconsistent_error();
    if (counted < header.pack_sizes.size())
        return error_msg_static(
            "this 7z archive holds packed data that no block uses, which cannot be extracted in place safely. Nothing "
            "was modified");
    return ok_status();
}

// Requires the header, and the packed form of an encoded header, to start at or after
// `packed_end`, since extracting in place consumes what lies before it.
Status check_header_positions(VolumeReader& reader, uint64_t packed_end) {
    std::array<std::byte, 32> start{};
    VT_TRY(reader.read_exact_at(0, start));
    // The first 8 bytes, signature and version, are left out because they can be intact while the
    // rest is still blank.
    if (std::all_of(start.begin() + 8, start.end(), [](std::byte b) { return b == std::byte{0}; }))
        return error_msg_static(
            "the start header of this 7z archive is blank, as an interrupted write leaves it, so it cannot be "
            "extracted in place safely. Nothing was modified");
    uint64_t offset = 0;
    // The offset is stored little-endian in bytes 12 to 19, so the loop starts from the highest
    // byte. It counts from the end of the 32-byte start header: bytes 00 01 followed by zeros give
    // 256, so the header is at 288.
    for (int i = 7; i >= 0; --i) offset = offset << 8 | static_cast<uint8_t>(start[12 + i]);
    // Leaves room for the 32 added below and for the second of the two bytes read there.
    if (offset > std::numeric_limits<uint64_t>::max() - 33) return inconsistent_error();
    std::vector<uint64_t> positions{offset + 32};

    std::array<std::byte, 2> kind{};
    VT_TRY(reader.read_exact_at(positions[0], kind));
    if (kind[0] == std::byte{0x17} && kind[1] == std::byte{0x06}) {
        // A 7z number takes at most 9 bytes: the first, and up to 8 that it announces.
        std::array<std::byte, 9> number{};
        size_t got = 0;
        // Reads on from just after the two bytes above. A read may return less than asked, and the
        // archive may end before 9 bytes; read_sevenz_number() then decides whether the number is
        // complete.
        while (got < number.size()) {
            size_t n = VT_TRY(reader.read(std::span(number).subspan(got)));
            if (n == 0) break;
            got += n;
        }
        size_t pos = 0;
        auto pack_pos = read_sevenz_number(std::span(number).first(got), pos);
        if (!pack_pos) return error_msg_static("unexpected end of the archive data");
        // From this value on, adding 32 would wrap to a small position.
        if (*pack_pos >= std::numeric_limits<uint64_t>::max() - 31) return inconsistent_error();
        positions.push_back(*pack_pos + 32);
    }
    for (uint64_t position : positions)
        if (position < packed_end)
            return error_msg_static(
                "the header of this 7z archive lies among its packed data instead of after it, so extracting in "
                "place would destroy it before the extraction completes. Nothing was modified");
    return ok_status();
}

Result<PlanEntry> plan_entry(const SevenZipFile& file) { return sevenz_entry_to_plan(file.entry); }

}  // namespace

Result<OpenedArchive> plan_7z(std::shared_ptr<const VolumeSet> volumes, std::shared_ptr<const SavedTail> saved_tail,
                              const std::optional<std::string>& password) {
    const bool fresh = saved_tail == nullptr;
    VolumeReader reader = open_volume_reader(*volumes, saved_tail);
    // An empty password counts as none, so an encrypted header then asks for one instead of
    // calling it wrong.
    const bool password_given = password && !password->empty();
    auto keys = password_given ? std::make_shared<KeyCache>(*password) : nullptr;

    SevenZipFailure failure = SevenZipFailure::Damaged;
    auto parsed = parse_sevenz_archive(reader, keys.get(), &failure);
    if (!parsed) return parse_failure(failure, std::move(parsed).error(), password_given);
    auto header = std::make_shared<SevenZipHeader>(std::move(*parsed));

    for (const auto& file : header->files)
        if (file.is_anti)
            return error_msg_static("this 7z archive contains deletion records (anti-items), which are not supported");
    VT_TRY(check_methods(*header, fresh));

    SevenZipPackOffsets offsets = VT_TRY(sevenz_pack_offsets(header->pack_layout()));
    uint64_t tail_start = offsets.end;
    if (fresh) {
        VT_TRY(check_packed_streams(*header));
        VT_TRY(check_header_positions(reader, offsets.end));
    } else {
        tail_start = saved_tail->start;
    }

    OpenedArchive opened;
    opened.parts.reserve(header->folders.size() + 1);  // a part per block, and the entries of none
    // Marks the files that went into a block's part; the rest are gathered after the loop.
    std::vector<bool> placed(header->files.size(), false);
    for (size_t b = 0; b < header->folders.size() && b < offsets.folder_starts.size(); ++b) {
        uint64_t first = header->folder_first_file[b];
        uint64_t count = header->folder_file_count[b];
        // Compares by subtraction because `first + count` could wrap for a huge count and pass.
        if (first > header->files.size() || count > header->files.size() - first) return inconsistent_error();
        uint64_t start = offsets.folder_starts[b];
        uint64_t next = b + 1 < offsets.folder_starts.size() ? offsets.folder_starts[b + 1] : offsets.end;
        // A block without packed bytes gets no part. Its files must all be empty, and they stay
        // unmarked so that the last part picks them up.
        if (start == next) {
            for (uint64_t f = first; f < first + count; ++f)
                if (header->files[f].entry.size != 0) return inconsistent_error();
            continue;
        }
        Part part;
        part.start = start;
        part.index = b;
        part.encrypted = sevenz_block_encrypted(header->folders[b]);
        for (uint64_t f = first; f < first + count; ++f) {
            placed[f] = true;
            part.entries.push_back(VT_TRY(plan_entry(header->files[f])));
        }
        opened.parts.push_back(std::move(part));
    }
    // Files of no block, or of a block skipped above, need no packed data, so they start at the
    // tail, behind the blocks.
    Part rest;
    rest.start = tail_start;
    rest.index = sevenz_no_block;
    for (size_t f = 0; f < header->files.size(); ++f)
        if (!placed[f]) rest.entries.push_back(VT_TRY(plan_entry(header->files[f])));
    if (!rest.entries.empty()) opened.parts.push_back(std::move(rest));

    opened.format = "7z";
    opened.tail_start = tail_start;
    // Moves the header away, so this must come after the last use of it above.
    opened.reader = std::make_unique<SevenZipFormat>(std::move(header), std::move(keys), std::move(volumes));
    return opened;
}

}  // namespace vantrel
