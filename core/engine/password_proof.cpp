#include "core/engine/password_proof.h"

#include "core/engine/selection.h"

#include <cstddef>
#include <limits>
#include <memory>

namespace vantrel {

namespace {

constexpr size_t probe_buffer_size = size_t{1} << 20;

// Counts the decoded bytes against the budget. A prefix of data may carry no
// check at all (stored data under ZipCrypto or AES, a Copy coder), so the
// budget ends the proof only once some entry with data was read to its end,
// where the reader checks its CRC or authentication code; until then the
// current entry is decoded on to its end.
class ProbeSink final : public EntrySink {
public:
    explicit ProbeSink(uint64_t budget) : budget_(budget), buffer_(std::make_unique<std::byte[]>(probe_buffer_size)) {}

    Status take_entry(const PlanEntry&, ByteReader& data) override {
        uint64_t entry_bytes = 0;
        for (;;) {
            size_t n = VT_TRY(data.read({buffer_.get(), probe_buffer_size}));
            if (n == 0) break;
            entry_bytes += n;
            if (budget_ > 0) {
                budget_ = n >= budget_ ? 0 : budget_ - n;
                if (budget_ == 0 && checked_) return probe_done();
            }
        }
        if (entry_bytes > 0) checked_ = true;
        if (budget_ == 0 && checked_) return probe_done();
        return ok_status();
    }

private:
    uint64_t budget_;
    bool checked_ = false;  // an entry with data passed the reader's end check
    std::unique_ptr<std::byte[]> buffer_;
};

}  // namespace

std::optional<std::pair<const Part*, uint64_t>> smallest_encrypted_part(const std::vector<Part>& parts) {
    std::optional<std::pair<const Part*, uint64_t>> best;
    auto key = [](uint64_t sum) { return std::pair<bool, uint64_t>(sum == 0, sum); };
    for (const Part& part : parts) {
        if (!part.encrypted) continue;
        uint64_t sum = 0;
        for (const PlanEntry& entry : part.entries)
            if (__builtin_add_overflow(sum, entry.size, &sum)) sum = std::numeric_limits<uint64_t>::max();
        if (!best || key(sum) < key(best->second)) best = std::pair<const Part*, uint64_t>(&part, sum);
    }
    return best;
}

Status verify_password(const ArchivePlan& plan) {
    auto smallest = smallest_encrypted_part(plan.parts);
    if (!smallest) return ok_status();

    const PasswordCheck mode = plan.reader->password_probe_entry();
    if (mode == PasswordCheck::CheckValues) return plan.reader->check_password();
    const uint64_t budget =
        mode == PasswordCheck::DecodePrefix ? password_probe_budget : std::numeric_limits<uint64_t>::max();

    Status decoded = ok_status();
    {
        std::unique_ptr<EntryStreams> streams = VT_TRY(plan.reader->entry_streams(1));
        ProbeSink sink(budget);
        decoded = streams->decode_part(part_to_decode(plan, *smallest->first), sink);
    }
    if (decoded) return ok_status();
    EngineError failure = std::move(decoded).error();
    if (failure.chain_has(ErrorKind::ProbeDone)) return ok_status();
    // A failing disk, or too little memory, is no verdict on the password.
    if (failure.chain_has(ErrorKind::PasswordNeeded) || failure.chain_has(ErrorKind::Io) ||
        failure.chain_has(ErrorKind::OutOfMemory))
        return failure;
    return wrong_password();
}

}  // namespace vantrel
