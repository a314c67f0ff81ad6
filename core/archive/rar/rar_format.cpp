/*
 * Answers questions about a parsed RAR archive: how to decode its entries, which entry can be
 * taken straight from its volume, and whether a password or a solid layout stands in the way.
 * RarFormat answers from the entry list it was built with. RarEntryStreams starts a decoder for
 * the part asked for, and RarEntryStream turns chunk messages from a channel into plain reads.
 */
#include "core/archive/rar/rar_format.h"

#include "core/archive/rar/rar_crypto.h"
#include "core/archive/rar/rar_decoder.h"

#include <algorithm>
#include <set>

namespace vantrel {
namespace {

class RarEntryStreams final : public EntryStreams {
public:
    // The streams keep a bare pointer to the format, so the RarFormat must outlive them.
    explicit RarEntryStreams(const RarFormat& reader) { state_.reader = &reader; }
    Status stream_part(const Part& part, EntrySink& sink) override { return spawn_rar_decoder(state_, part, sink); }

private:
    RarDecoderState state_;
};

constexpr std::string_view solid_text =
    "this RAR archive is solid: each file is compressed together with the files before it, so it can only be "
    "decoded from the start in one pass. Its space could not be released until the whole archive is extracted, and "
    "an interrupted extraction could not resume, so it cannot be extracted in place";

// The decoder's failure as the reader's own error: its text alone.
EngineError stream_error(std::string text) { return error_msg(std::move(text)); }

}  // namespace

RarFormat::RarFormat(std::vector<RarEntry> entries, std::optional<std::string> password,
                     std::shared_ptr<VolumeSet> volumes, bool solid, bool rar4)
    : entries_(std::move(entries)), password_(std::move(password)), volumes_(std::move(volumes)), solid_(solid),
      rar4_(rar4) {}

Result<std::unique_ptr<EntryStreams>> RarFormat::entry_streams(uint32_t) const {
    return std::unique_ptr<EntryStreams>(std::make_unique<RarEntryStreams>(*this));
}

Result<std::optional<StoredRange>> RarFormat::stored_range(const Part& part) const {
    const RarEntry& e = entries_[part.index];
    // A range is given only when the bytes in the volume are the file's own: one unencrypted,
    // uncompressed piece in one volume, as long as the unpacked file. A stored 500-byte file split
    // 300 and 200 over two volumes gets none.
    if (solid_ || e.is_dir || e.encrypted || !e.stored || e.first_volume != e.last_volume || e.pieces.size() != 1 ||
        !e.has_crc || e.pieces.front().length != e.unpacked_size)
        return std::optional<StoredRange>();
    StoredRange range;
    range.crc32 = e.file_crc;
    range.start = e.pieces.front().offset;
    range.size = e.pieces.front().length;
    return std::optional<StoredRange>(range);
}

std::optional<std::string> RarFormat::format_blocker() const {
    if (solid_) return std::string(solid_text);
    return std::nullopt;
}

PasswordCheck RarFormat::password_probe_entry() const {
    if (rar4_) return PasswordCheck::DecodeWhole;
    // One encrypted file without a check value is enough, since check_password() cannot test the
    // password for it.
    for (const RarEntry& e : entries_)
        if (e.encrypted && !e.is_dir && !e.password_check) return PasswordCheck::DecodeWhole;
    return PasswordCheck::CheckValues;
}

Status RarFormat::check_password() const {
    if (!password_) return password_needed();
    // The set folds equal values together, so files sharing one check value cost a single
    // verification.
    std::set<RarPasswordCheck> checks;
    for (const RarEntry& e : entries_)
        if (e.password_check) checks.insert(*e.password_check);
    for (const RarPasswordCheck& check : checks)
        if (!verify_rar5_password(check, *password_)) return wrong_password();
    return ok_status();
}

// Returns 0 at the end of the data or for an empty `buf`. Chunks are not joined: with 10 bytes
// left of one and room for 64, a read gives 10.
Result<size_t> RarEntryStream::read(std::span<std::byte> buf) {
    while (true) {
        if (position_ < chunk_.size()) {
            size_t n = std::min(chunk_.size() - position_, buf.size());
            std::copy_n(chunk_.begin() + static_cast<std::ptrdiff_t>(position_), n, buf.begin());
            position_ += n;
            return n;
        }
        if (done_) return size_t{0};
        auto message = receiver_.receive();
        if (!message) {
            // Setting done_ keeps a later call from waiting on the channel again. That call
            // returns 0, as after a complete entry, so failed() is what tells the two apart.
            done_ = failed_ = true;
            return stream_error("the RAR decoder stopped early");
        }
        if (auto* data = std::get_if<std::vector<std::byte>>(&message->value)) {
            chunk_ = std::move(*data);
            position_ = 0;
            continue;
        }
        auto& end = std::get<RarChunk::End>(message->value);
        done_ = true;
        if (!end.error) return size_t{0};
        failed_ = true;
        return stream_error(std::move(*end.error));
    }
}

}  // namespace vantrel
