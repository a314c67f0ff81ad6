/*
 * Rebuilds x86 code by merging four input streams. The first non-empty read() starts the range
 * coder; decode() then moves between copying main bytes through the next branch opcode, asking
 * convert_branch() about that opcode, and writing out a restored target. What is pending is kept
 * in members, so a read may end right after an opcode or inside a target and the next one carries
 * on there.
 */
#include "core/archive/codecs/bcj2.h"

#include <cstring>

namespace vantrel {
namespace {

constexpr uint32_t range_top = 1u << 24;
// Probabilities are out of 2048 and move by a 32nd of the remaining distance: from 1024 to 1056
// after a 0 bit, to 992 after a 1 bit.
constexpr unsigned prob_bits = 11;
constexpr unsigned move_bits = 5;

EngineError damaged_stream(std::string_view reason) {
    return damaged(format_error("the BCJ2 stream is damaged: {}", reason));
}

// The mask 0xFE accepts both E8 and E9. A Jcc takes two bytes, so the byte before must be known
// even when it came out in an earlier read.
bool is_branch(uint8_t before, uint8_t b) { return (b & 0xFE) == 0xE8 || (before == 0x0F && (b & 0xF0) == 0x80); }

}  // namespace

// One input with its own buffer, so the decoding loops see plain memory.
class Bcj2Decoder::Input {
public:
    Input(ByteSource& source, size_t buffer_size, const char* name)
        : source_(source), buffer_(new uint8_t[buffer_size]), size_(buffer_size), name_(name) {}

    const uint8_t* pos = nullptr;
    const uint8_t* end = nullptr;

    // Makes at least one byte available; an ended input is damage.
    Status fill() {
        if (pos != end) return {};
        size_t n = VT_TRY(source_.read(std::span<std::byte>(reinterpret_cast<std::byte*>(buffer_.get()), size_)));
        if (n == 0) return damaged_stream(fmt::format("the {} stream ends early", name_));
        pos = buffer_.get();
        end = pos + n;
        return {};
    }

    Result<uint8_t> byte() {
        VT_TRY(fill());
        return *pos++;
    }

private:
    ByteSource& source_;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t size_;
    const char* name_;
};

Bcj2Decoder::Bcj2Decoder(ByteSource& main, ByteSource& call, ByteSource& jump, ByteSource& range, uint64_t unpack_size)
    : main_(std::make_unique<Input>(main, size_t{1} << 20, "main")),
      call_(std::make_unique<Input>(call, size_t{1} << 16, "call")),
      jump_(std::make_unique<Input>(jump, size_t{1} << 16, "jump")),
      range_in_(std::make_unique<Input>(range, size_t{1} << 16, "range-coded")),
      left_(unpack_size) {
    probs_.fill(1u << (prob_bits - 1));
}

// Defined here, where Input is a complete type, as the unique_ptr members need for deleting it.
Bcj2Decoder::~Bcj2Decoder() = default;

Status Bcj2Decoder::start() {
    code_ = 0;
    for (int i = 0; i < 5; ++i) {
        code_ = (code_ << 8) | VT_TRY(range_in_->byte());
        // The first of the five bytes must be 0; the other four form the code.
        if (i == 0 && code_ != 0) return damaged_stream("its range coder does not start as it must");
    }
    // The code must stay below the range, which starts at 0xFFFFFFFF.
    if (code_ == 0xFFFFFFFF) return damaged_stream("its range coder does not start as it must");
    range_ = 0xFFFFFFFF;
    return {};
}

// Decodes whether the opcode just written had its target taken out, and if
// so puts the restored relative target in target_.
Status Bcj2Decoder::convert_branch() {
    // E8 has a probability for each of the 256 values of the byte before it; E9 and all Jcc
    // opcodes have one each.
    uint16_t& prob = probs_[opcode_ == 0xE8 ? before_opcode_ : opcode_ == 0xE9 ? 256 : 257];
    // One byte is enough: probabilities stay within 31 to 2017, so a step never shrinks the range
    // by more than 8 bits.
    if (range_ < range_top) {
        range_ <<= 8;
        code_ = (code_ << 8) | VT_TRY(range_in_->byte());
    }
    uint32_t bound = (range_ >> prob_bits) * prob;
    // A 0 bit means the target was left in the main stream, so copying just goes on.
    if (code_ < bound) {
        range_ = bound;
        prob = static_cast<uint16_t>(prob + (((1u << prob_bits) - prob) >> move_bits));
        prev_ = opcode_;
        return {};
    }
    range_ -= bound;
    code_ -= bound;
    prob = static_cast<uint16_t>(prob - (prob >> move_bits));

    Input& targets = opcode_ == 0xE8 ? *call_ : *jump_;
    uint32_t absolute = 0;
    for (int i = 0; i < 4; ++i) absolute = (absolute << 8) | VT_TRY(targets.byte());
    // Relative to the end of the 4 target bytes: absolute 0x1000 at position 0x100 gives 0xEFC,
    // written as FC 0E 00 00. Unsigned wrap-around yields the backward branches.
    uint32_t relative = absolute - static_cast<uint32_t>(position_ + 4);
    for (int i = 0; i < 4; ++i) target_[i] = static_cast<uint8_t>(relative >> (8 * i));
    target_left_ = 4;
    // The target's last byte can be the 0F of a following Jcc.
    prev_ = target_[3];
    return {};
}

Result<size_t> Bcj2Decoder::decode(uint8_t* out, size_t size) {
    size_t done = 0;
    while (done < size) {
        if (target_left_ != 0) {
            size_t n = std::min<size_t>(target_left_, size - done);
            // With 3 bytes left over from an earlier read, copying resumes at target_[1].
            std::memcpy(out + done, target_.data() + (4 - target_left_), n);
            target_left_ -= static_cast<unsigned>(n);
            done += n;
            position_ += n;
            continue;
        }
        // Decided only once more output is wanted, so an opcode that ends the whole output takes
        // no bit from the range coder.
        if (branch_waiting_) {
            branch_waiting_ = false;
            VT_TRY(convert_branch());
            continue;
        }
        VT_TRY(main_->fill());
        const uint8_t* start = main_->pos;
        const uint8_t* stop = start + std::min<size_t>(main_->end - start, size - done);
        const uint8_t* p = start;
        uint8_t prev = prev_;
        bool branch = false;
        while (p < stop) {
            uint8_t b = *p++;
            if (is_branch(prev, b)) {
                branch = true;
                before_opcode_ = prev;
                opcode_ = b;
                prev = b;
                break;
            }
            prev = b;
        }
        // Includes the opcode itself, which stays in the main stream.
        size_t n = static_cast<size_t>(p - start);
        std::memcpy(out + done, start, n);
        main_->pos = p;
        done += n;
        position_ += n;
        prev_ = prev;
        branch_waiting_ = branch;
    }
    return done;
}

Result<size_t> Bcj2Decoder::read(std::span<std::byte> out) {
    if (failed_) return error_msg_static("the BCJ2 stream cannot be read after an error");
    size_t n = static_cast<size_t>(std::min<uint64_t>(out.size(), left_));
    if (n == 0) return size_t{0};
    Status started = started_ ? Status{} : start();
    started_ = true;
    Result<size_t> done = started ? decode(reinterpret_cast<uint8_t*>(out.data()), n) : Result<size_t>(std::move(started).error());
    if (!done) {
        // The inputs have been partly consumed, so a retry could not pick up at the right place;
        // every later read is refused.
        failed_ = true;
        return done;
    }
    left_ -= *done;
    return done;
}

}  // namespace vantrel
