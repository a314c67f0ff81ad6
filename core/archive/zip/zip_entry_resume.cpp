/*
 * Builds a decoder at a given archive bit and then pulls decoded bytes from it, one call at a
 * time. resume_entry_decoder picks the variant's alternative, read_entry_data advances it, and
 * entry_resume_bit turns its position back into a bit that a later resume_entry_decoder call
 * accepts.
 */
#include "core/archive/zip/zip_entry_resume.h"

namespace vantrel {

Result<EntryDecoder> resume_entry_decoder(VolumeReader reader, const StoredRange& range, uint64_t bit,
                                          std::span<const uint8_t> window) {
    const uint64_t byte = bit / 8;
    const uint64_t end = range.start + range.size;
    // A byte equal to end passes: a range from 100 of size 50 accepts bits 800 to 1207, and bit
    // 1200 of stored data gives a decoder whose first read returns 0.
    if (byte < range.start || byte > end)
        return error_msg_static("the journal's resume point lies outside the file's data");
    if (range.deflated) {
        DeflateDecoder deflate = VT_TRY(start_deflate(std::move(reader), bit, end, window));
        return EntryDecoder{std::move(deflate)};
    }
    if (bit % 8 != 0) return error_msg_static("the journal's resume point lies inside a byte of stored data");
    return EntryDecoder{StoredEntryDecoder{std::move(reader), byte, end}};
}

Result<size_t> read_entry_data(EntryDecoder& decoder, std::span<std::byte> buf) {
    if (auto* deflate = std::get_if<DeflateDecoder>(&decoder.state)) return deflate->inflate_step(buf);
    auto& stored = std::get<StoredEntryDecoder>(decoder.state);
    const size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), stored.end - stored.position));
    if (n == 0) return size_t{0};
    VT_TRY_CONTEXT(stored.reader.seek(SeekFrom::start(stored.position)), "reading the archive");
    for (size_t done = 0; done < n;) {
        size_t got = VT_TRY_CONTEXT(stored.reader.read(buf.subspan(done, n - done)), "reading the archive");
        if (got == 0) return error_context_static(error_msg_static("failed to fill whole buffer"), "reading the archive");
        done += got;
    }
    // Moves on only once all n bytes are in, so after a failed read the position still names the
    // start of that request.
    stored.position += n;
    return n;
}

std::optional<uint64_t> entry_resume_bit(const EntryDecoder& decoder) {
    if (const auto* deflate = std::get_if<DeflateDecoder>(&decoder.state)) {
        if (!deflate->at_block_boundary()) return std::nullopt;
        return deflate->bit_position();
    }
    return std::get<StoredEntryDecoder>(decoder.state).position * 8;
}

}  // namespace vantrel
