#include "core/sfv/read_ahead.h"
#include "core/worker_thread.h"

#include <algorithm>
#include <system_error>

namespace vantrel {

ReadAhead::ReadAhead(const platform::File& file, size_t piece_size, size_t pieces_ahead, size_t readers)
    : file_(file), piece_size_(piece_size), reader_count_(std::max<size_t>(readers, 1)), slots_(std::max<size_t>(pieces_ahead, reader_count_) + 1) {
    for (Slot& slot : slots_) slot.bytes.resize(piece_size_);
}

ReadAhead::~ReadAhead() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    slot_free_.notify_all();
    for (std::thread& reader : readers_) reader.join();
}

void ReadAhead::read_pieces() {
    for (;;) {
        uint64_t piece;
        {
            std::unique_lock lock(mutex_);
            // The slot of the piece handed out last stays with the consumer.
            slot_free_.wait(lock, [&] {
                return stopping_ || next_claim_ > last_piece_ || next_claim_ < next_out_ + slots_.size() - 1;
            });
            if (stopping_ || next_claim_ > last_piece_) return;
            piece = next_claim_++;
        }
        Slot& slot = slots_[piece % slots_.size()];
        Result<size_t> got = file_.read_at(piece * piece_size_, slot.bytes);
        {
            std::lock_guard lock(mutex_);
            if ((!got || *got < piece_size_) && piece < last_piece_) last_piece_ = piece;
            slot.got.emplace(std::move(got));
            slot.piece = piece;
        }
        slot_read_.notify_all();
        slot_free_.notify_all();
    }
}

Result<std::span<const std::byte>> ReadAhead::next() {
    if (readers_.empty()) {
        try {
            for (size_t i = 0; i < reader_count_; ++i) {
                thread_fault_point();
                readers_.emplace_back([this] { read_pieces(); });
            }
        } catch (const std::system_error& failure) {
            if (readers_.empty()) return thread_start_failure("verify the volumes", failure);
        } catch (const std::bad_alloc&) {
            if (readers_.empty()) return out_of_memory("verify the volumes");
        }
    }
    std::unique_lock lock(mutex_);
    const uint64_t piece = next_out_;
    Slot& slot = slots_[piece % slots_.size()];
    // Past the end nothing more is read.
    slot_read_.wait(lock, [&] { return slot.piece == piece || piece > last_piece_; });
    if (slot.piece != piece) return std::span<const std::byte>();
    Result<size_t> got = std::move(*slot.got);
    slot.got.reset();
    ++next_out_;
    lock.unlock();
    // Handing this piece out frees the slot of the one before it.
    slot_free_.notify_all();
    if (!got) return std::move(got).error();
    return std::span<const std::byte>(slot.bytes.data(), *got);
}

}  // namespace vantrel
