// Reads a file from its start in fixed pieces on background threads, a few
// pieces ahead of the consumer, so that copying the bytes in overlaps the work
// done on them. Pieces are handed out strictly in file order.
#pragma once

#include "core/result.h"
#include "platform/file.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

namespace vantrel {

class ReadAhead {
public:
    // `file` must outlive this reader. Nothing is read before the first next().
    ReadAhead(const platform::File& file, size_t piece_size, size_t pieces_ahead, size_t readers);
    // Stops the readers after the reads they are in.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The next piece: shorter than a piece (or empty) only at the end of the
    // file, or the read's failure. Valid until the next call.
    Result<std::span<const std::byte>> next();

private:
    struct Slot {
        std::vector<std::byte> bytes;
        uint64_t piece = UINT64_MAX;  // which piece the slot holds once read
        std::optional<Result<size_t>> got;
    };

    void read_pieces();

    const platform::File& file_;
    const size_t piece_size_;
    const size_t reader_count_;
    std::vector<Slot> slots_;
    std::vector<std::thread> readers_;

    std::mutex mutex_;
    std::condition_variable slot_free_;
    std::condition_variable slot_read_;
    uint64_t next_claim_ = 0;           // the next piece a reader takes
    uint64_t next_out_ = 0;             // the next piece handed out
    uint64_t last_piece_ = UINT64_MAX;  // the end of the file or a failure, once seen
    bool stopping_ = false;
};

}  // namespace vantrel
