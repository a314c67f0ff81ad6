// libFuzzer target over the tar header walk and the plain tar planner. The
// input's first byte picks the read size of the fake decompressor and the
// largest data run asked for; the rest is the tar stream. The walk runs to
// its end or its first error, then the planner reads the same bytes as an
// uncompressed tar held in memory. Every failure must come back as an error.
#include "core/archive/storage/volume_reader.h"
#include "core/archive/tar/plain_tar.h"
#include "core/archive/tar/tar_walk.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

namespace {

using namespace vantrel;

class BytesDecompressor final : public TarDecompressor {
public:
    BytesDecompressor(std::span<const std::byte> bytes, size_t piece) : bytes_(bytes), piece_(piece) {}

    Result<size_t> read(std::span<std::byte> buf) override {
        size_t n = std::min({buf.size(), piece_, bytes_.size() - pos_});
        std::memcpy(buf.data(), bytes_.data() + pos_, n);
        pos_ += n;
        return n;
    }
    // Every other read ends at a resume point, so Point events are exercised.
    bool at_resume_point() const override { return (pos_ / piece_) % 2 == 0; }

private:
    std::span<const std::byte> bytes_;
    size_t piece_;
    size_t pos_ = 0;
};

class DrainingSink final : public EntrySink {
public:
    Status take_entry(const PlanEntry&, ByteReader& data) override {
        std::byte buf[4096];
        for (;;) {
            size_t n = VT_TRY(data.read(buf));
            if (n == 0) return ok_status();
        }
    }
};

void walk(std::span<const std::byte> tar, uint8_t selector) {
    static constexpr size_t pieces[] = {1, 7, 511, 512, 513, 4096, 1 << 20};
    size_t piece = pieces[selector % 7];
    uint64_t max = (selector >> 3) == 0 ? UINT64_MAX : (selector >> 3) * 37;
    TarWalk state;
    BytesDecompressor source(tar, piece);
    uint64_t data = 0;
    for (;;) {
        auto event = advance_tar_walker(state, source, max);
        if (!event) return;
        if (auto* run = std::get_if<TarEvent::Data>(&event->value)) {
            if (run->bytes.empty() || run->bytes.size() > max) __builtin_trap();
            data += run->bytes.size();
        }
        if (event->is<TarEvent::Point>()) {
            // A resume taken here must reopen consistently.
            JournalTarAt at = state.journal_position();
            auto reopened = tar_state_from_journal(at.at, state.tar_pos(), at.written);
            if (!reopened) __builtin_trap();
        }
        if (event->is<TarEvent::End>()) break;
    }
    if (data > tar.size()) __builtin_trap();
}

// A set whose every byte is served from memory by a saved tail at 0.
std::shared_ptr<const VolumeSet> memory_set(uint64_t length) {
    VolumeSet set;
    set.volumes = std::make_shared<const VolumeList>(VolumeList{Volume{"/nonexistent/fuzz.tar", 0, length}});
    set.progress = std::make_shared<ReadProgress>();
    set.committed_len = std::make_shared<std::atomic<uint64_t>>(length);
    return std::make_shared<const VolumeSet>(std::move(set));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::span<const std::byte> tar(reinterpret_cast<const std::byte*>(data + 1), size - 1);
    walk(tar, data[0]);

    auto tail = std::make_shared<SavedTail>();
    tail->bytes.assign(tar.begin(), tar.end());
    auto opened = plan_tar(memory_set(tar.size()), tail);
    if (opened) {
        if (opened->tail_start > tar.size()) __builtin_trap();
        auto streams = opened->reader->entry_streams(1);
        DrainingSink sink;
        for (const Part& part : opened->parts) {
            (void)opened->reader->stored_range(part);
            if (streams) (void)(*streams)->stream_part(part, sink);
        }
    }
    return 0;
}
