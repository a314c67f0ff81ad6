/*
 * Decodes a raw deflate64 stream into a sliding window and copies the result out as the reader
 * asks for it. A read that finds the window drained keeps the last 64 KiB and runs a state
 * machine, which alternates between block headers and block bodies until about 1 MiB of output is
 * there or the stream is done. These steps share one bit reader held in bits_, bit_count_ and
 * in_pos_. The Huffman loop works on local copies and must store them back before another step
 * runs. Past the input's end the bit reader is fed zeros, so a failed or short input is looked for
 * after each step.
 */
#include "core/archive/codecs/deflate64.h"

#include <array>
#include <cstring>

namespace vantrel {
namespace {

constexpr size_t history_size = 65536;
constexpr size_t max_match = 65538;
// Decoding runs until the window holds this much past the history; the slack
// behind it takes one more longest match plus 8 bytes of over-copy.
constexpr size_t decode_limit = history_size + (size_t{1} << 20);
constexpr size_t window_size = decode_limit + max_match + 16;
constexpr size_t input_size = size_t{1} << 18;
// Zero bytes put after the input's last one. The bit reader loads 8 bytes at a time whatever is
// left, so this must not drop below 8.
constexpr size_t input_slack = 16;

// Codes up to the root length are resolved by one table access, longer ones by two. The root
// tables hold 1024 and 256 entries.
constexpr unsigned literal_root_bits = 10;
constexpr unsigned distance_root_bits = 8;
constexpr unsigned max_code_bits = 15;

// Indexed by symbol - 257. The last entry starts at 3 again: with its 16 extra bits it spans 3 to
// 65538, which is max_match.
constexpr std::array<uint16_t, 29> length_base = {3,  4,  5,  6,  7,  8,  9,  10,  11,  13,  15,  17,  19,  23, 27,
                                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr std::array<uint8_t, 29> length_extra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
// The last code reaches 49153 + 16383 = 65536, exactly the history kept in the window.
constexpr std::array<uint16_t, 32> distance_base = {
    1,    2,    3,    4,    5,    7,     9,     13,    17,    25,    33,    49,    65,    97,    129,   193,
    257,  385,  513,  769,  1025, 1537,  2049,  3073,  4097,  6145,  8193,  12289, 16385, 24577, 32769, 49153};
constexpr std::array<uint8_t, 32> distance_extra = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                                    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

constexpr std::array<uint8_t, 19> code_length_order = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

EngineError damaged_stream(std::string_view reason) {
    return damaged(format_error("the deflate64 stream is damaged: {}", reason));
}

// Huffman codes arrive with their first bit lowest in the bit buffer, while canonical codes are
// counted with it highest. The reversed code can index a table directly: 110 of length 3 becomes
// 011.
uint32_t reverse_bits(uint32_t code, unsigned length) {
    uint32_t out = 0;
    for (unsigned i = 0; i < length; ++i, code >>= 1) out = (out << 1) | (code & 1);
    return out;
}

}  // namespace

// Checks that the lengths form a usable code, then walks the symbols in canonical order and enters
// each one in the root table or in a second-level table appended behind it. Lengths must not
// exceed 15, and count must fit the 320 entries of sorted. When it gives false, the table holds
// nothing but invalid entries.
bool HuffmanTable::build(const uint8_t* lengths, unsigned count, unsigned root_bits) {
    std::array<unsigned, max_code_bits + 1> per_length{};
    for (unsigned s = 0; s < count; ++s) per_length[lengths[s]]++;
    // Length 0 marks a symbol without a code, which must not use up code space.
    per_length[0] = 0;
    unsigned longest = 0;
    for (unsigned l = 1; l <= max_code_bits; ++l)
        if (per_length[l] != 0) longest = l;

    root_bits_ = root_bits;
    root_mask_ = (1u << root_bits) - 1;
    entries_.assign(size_t{1} << root_bits, invalid_flag);
    if (longest == 0) return true;

    // Codes still free at each length. Lengths 1, 2, 2 give 1, then 0: complete. Lengths 1, 1, 2
    // give 0, then -1: over-subscribed.
    int left = 1;
    for (unsigned l = 1; l <= max_code_bits; ++l) {
        left = left * 2 - static_cast<int>(per_length[l]);
        if (left < 0) return false;
    }
    if (left > 0 && longest != 1) return false;

    // Symbols in canonical order: by code length, then by value.
    std::array<uint16_t, max_code_bits + 2> offset{};
    // Where each length's symbols start in sorted. For symbols 0, 1, 2 with lengths 2, 1, 2 the
    // offsets are 0 for length 1 and 1 for length 2, so sorted becomes 1, 0, 2.
    for (unsigned l = 1; l <= max_code_bits; ++l) offset[l + 1] = offset[l] + per_length[l];
    std::array<uint16_t, 320> sorted{};
    for (unsigned s = 0; s < count; ++s)
        if (lengths[s] != 0) sorted[offset[lengths[s]]++] = static_cast<uint16_t>(s);

    std::array<unsigned, max_code_bits + 1> remaining = per_length;
    uint32_t code = 0;
    unsigned index = 0;
    uint32_t open_prefix = ~0u;  // root index of the second-level table being filled
    uint32_t sub_offset = 0;
    for (unsigned l = 1; l <= longest; ++l, code <<= 1) {
        for (unsigned k = 0; k < per_length[l]; ++k, ++code) {
            uint32_t symbol = sorted[index++];
            uint32_t rev = reverse_bits(code, l);
            if (l <= root_bits) {
                // A short code fills each index whose low bits match it, whatever bits follow.
                // With 10 root bits, a code of length 3 takes 128 of the 1024 entries.
                for (uint32_t i = rev; i <= root_mask_; i += 1u << l) entries_[i] = symbol << 16 | l;
            } else {
                uint32_t prefix = rev & root_mask_;
                if (prefix != open_prefix) {
                    // Size the new table for every code left under this prefix.
                    unsigned bits = l - root_bits;
                    // Grows the table until the codes left fill it. With 8 root bits, longest 11
                    // and one code left of length 9, one of 10 and two of 11, room goes 2 - 1 = 1,
                    // doubles to 2, drops to 1 and doubles again: 3 index bits, 8 entries.
                    int room = 1 << bits;
                    while (bits + root_bits < longest) {
                        room -= static_cast<int>(remaining[bits + root_bits]);
                        if (room <= 0) break;
                        ++bits;
                        room <<= 1;
                    }
                    open_prefix = prefix;
                    sub_offset = static_cast<uint32_t>(entries_.size());
                    entries_.resize(entries_.size() + (size_t{1} << bits), invalid_flag);
                    entries_[prefix] = sub_offset << 16 | bits << 8 | link_flag;
                }
                unsigned sub_bits = (entries_[prefix] >> 8) & 15;
                // The root bits are already spent, so the second-level table is indexed by the
                // rest of the code and filled with the same stepping.
                for (uint32_t i = rev >> root_bits; i < (1u << sub_bits); i += 1u << (l - root_bits))
                    entries_[sub_offset + i] = symbol << 16 | l;
            }
            // Lowered after the sizing above, which has to count the current code too.
            remaining[l]--;
        }
    }
    return true;
}

Deflate64Decoder::Deflate64Decoder(ByteSource& input)
    : input_(input),
      in_(new uint8_t[input_size + input_slack]),
      window_(new uint8_t[window_size]) {
    in_pos_ = in_end_ = in_.get();
}

// Moves the unread bytes to the front of the buffer and reads until 8 are there or the input ends.
// The caller must store the returned pointer, as the bytes have moved; decode_huffman passes its
// own copy of the position rather than in_pos_.
const uint8_t* Deflate64Decoder::refill_input(const uint8_t* p) {
    uint8_t* base = in_.get();
    size_t kept = static_cast<size_t>(in_end_ - p);
    std::memmove(base, p, kept);
    if (input_ended_) real_end_ = base + (real_end_ - p > 0 ? real_end_ - p : 0);
    uint8_t* end = base + kept;
    while (!input_ended_ && end < base + 8) {
        auto n = input_.read(std::span<std::byte>(reinterpret_cast<std::byte*>(end), input_size - kept));
        if (!n) {
            // A failed read is kept and treated as the end of the input. decode_more reports it
            // once the current step returns.
            input_error_.emplace(std::move(n).error());
            n = size_t{0};
        }
        if (*n == 0) {
            input_ended_ = true;
            real_end_ = end;
        }
        end += *n;
        kept += *n;
    }
    if (input_ended_) {
        // Zeros past the end keep the bit reader simple; overrun() tells them apart.
        std::memset(end, 0, input_slack);
        end += input_slack;
    }
    in_end_ = end;
    return base;
}

// The position runs ahead of what was consumed, since loaded bits may still be unread. Three bytes
// past the real end are 24 bits: with 30 bits still held nothing beyond the end was used, with 20
// held 4 bits were.
bool Deflate64Decoder::overrun() const {
    return input_ended_ && in_pos_ > real_end_ && static_cast<size_t>(in_pos_ - real_end_) * 8 > bit_count_;
}

void Deflate64Decoder::fill_bits() {
    if (in_end_ - in_pos_ < 8) in_pos_ = refill_input(in_pos_);
    uint64_t v;
    std::memcpy(&v, in_pos_, 8);
    // Loads 8 bytes but counts just the whole ones that fit. With 13 bits held, 6 bytes are
    // counted and the total is 61, which is 13 | 56. Bits of the next byte may already sit above
    // the count; the next fill ORs the same values over them.
    bits_ |= v << bit_count_;
    in_pos_ += (63 - bit_count_) >> 3;
    bit_count_ |= 56;
}

// One fill guarantees 56 bits, the most that n may ask for here; the callers need at most 16. Zero
// is allowed and gives 0.
uint32_t Deflate64Decoder::take_bits(unsigned n) {
    if (bit_count_ < n) fill_bits();
    uint32_t v = static_cast<uint32_t>(bits_ & ((uint64_t{1} << n) - 1));
    bits_ >>= n;
    bit_count_ -= n;
    return v;
}

Result<size_t> Deflate64Decoder::read(std::span<std::byte> out) {
    if (out.empty()) return size_t{0};
    if (failed_) return error_msg_static("the deflate64 stream cannot be read after an error");
    if (read_pos_ == write_pos_) {
        if (state_ == State::Done) return size_t{0};
        // Reached only when the reader has taken the whole window, so nothing unread is lost. The
        // history kept equals the longest distance, so later matches still find their source.
        if (write_pos_ >= decode_limit) {
            std::memmove(window_.get(), window_.get() + write_pos_ - history_size, history_size);
            write_pos_ = read_pos_ = history_size;
        }
        Status decoded = decode_more(decode_limit);
        if (!decoded) {
            // Bytes decoded in this round before the error are not handed out, and later reads
            // fail.
            failed_ = true;
            return std::move(decoded).error();
        }
    }
    size_t n = std::min(out.size(), write_pos_ - read_pos_);
    std::memcpy(out.data(), window_.get() + read_pos_, n);
    read_pos_ += n;
    return n;
}

Status Deflate64Decoder::decode_more(size_t limit) {
    // A step may return before its block is finished because the limit was reached. state_ and
    // stored_left_ then let the next call continue inside the block.
    while (write_pos_ < limit && state_ != State::Done) {
        Status step;
        switch (state_) {
            case State::BlockHeader: step = read_block_header(); break;
            case State::Stored: step = copy_stored(limit); break;
            case State::Huffman: step = decode_huffman(limit); break;
            case State::Done: break;
        }
        // Past a failed or ended input the decoder ran on zeros: that, not
        // what the zeros decoded to, is the fault to report.
        if (input_error_) return std::move(*input_error_);
        if (overrun()) return damaged_stream("the data ends before the last block");
        if (!step) return step;
    }
    return {};
}

Status Deflate64Decoder::read_block_header() {
    // The flag read with the last block takes effect here, after that block's body has been
    // decoded and its step has returned to the header state.
    if (final_block_) {
        state_ = State::Done;
        return {};
    }
    final_block_ = take_bits(1) != 0;
    switch (take_bits(2)) {
        case 0: {
            // A stored block starts on a byte boundary. Bytes are loaded whole, so the count
            // modulo 8 is what remains of the current byte.
            take_bits(bit_count_ % 8);
            uint32_t length = take_bits(16);
            uint32_t check = take_bits(16);
            if ((length ^ check) != 0xFFFF) return damaged_stream("a stored block's length check does not match");
            stored_left_ = length;
            state_ = State::Stored;
            return {};
        }
        case 1: {
            std::array<uint8_t, 288 + 32> lengths{};
            std::fill_n(lengths.begin(), 144, 8);
            std::fill_n(lengths.begin() + 144, 112, 9);
            std::fill_n(lengths.begin() + 256, 24, 7);
            std::fill_n(lengths.begin() + 280, 8, 8);
            std::fill_n(lengths.begin() + 288, 32, 5);
            // The results need no check, as these lengths form complete codes: 24/128 + 152/256 +
            // 112/512 is 1, and so is 32/32. Symbols 286 and 287 get codes as well, which
            // decode_huffman rejects.
            literals_.build(lengths.data(), 288, literal_root_bits);
            distances_.build(lengths.data() + 288, 32, distance_root_bits);
            state_ = State::Huffman;
            return {};
        }
        case 2: VT_TRY(read_dynamic_tables()); state_ = State::Huffman; return {};
        default: return damaged_stream("a block has the reserved type 3");
    }
}

Status Deflate64Decoder::read_dynamic_tables() {
    unsigned literal_count = take_bits(5) + 257;
    unsigned distance_count = take_bits(5) + 1;
    unsigned code_length_count = take_bits(4) + 4;
    if (literal_count > 286) return damaged_stream("a block declares more than 286 literal/length codes");

    std::array<uint8_t, 19> code_lengths{};
    for (unsigned i = 0; i < code_length_count; ++i) code_lengths[code_length_order[i]] = static_cast<uint8_t>(take_bits(3));
    HuffmanTable code_length_table;
    if (!code_length_table.build(code_lengths.data(), 19, 7))
        return damaged_stream("a block's code length code is invalid");

    // Literal and distance lengths are one sequence, so a repeat may run across the border between
    // them. The array holds the largest counts, 286 and 32.
    std::array<uint8_t, 286 + 32> lengths{};
    unsigned total = literal_count + distance_count;
    for (unsigned i = 0; i < total;) {
        // A code of up to 7 bits and a repeat count of up to 7 more.
        if (bit_count_ < 14) fill_bits();
        uint32_t e = code_length_table.lookup(bits_);
        if (e & HuffmanTable::invalid_flag) return damaged_stream("a code length code is invalid");
        take_bits(e & 15);
        unsigned symbol = e >> 16;
        if (symbol < 16) {
            lengths[i++] = static_cast<uint8_t>(symbol);
            continue;
        }
        uint8_t value = 0;
        unsigned repeat;
        if (symbol == 16) {
            if (i == 0) return damaged_stream("a code length repeat has no previous length");
            value = lengths[i - 1];
            repeat = 3 + take_bits(2);
        } else if (symbol == 17) {
            repeat = 3 + take_bits(3);
        } else {
            repeat = 11 + take_bits(7);
        }
        // Checked before the fill, which would otherwise write past the declared lengths.
        if (repeat > total - i) return damaged_stream("the code lengths run past their count");
        std::fill_n(lengths.begin() + i, repeat, value);
        i += repeat;
    }
    // Without this code the block could not end.
    if (lengths[256] == 0) return damaged_stream("a block has no end-of-block code");
    if (!literals_.build(lengths.data(), literal_count, literal_root_bits))
        return damaged_stream("a block's literal/length code is invalid");
    if (!distances_.build(lengths.data() + literal_count, distance_count, distance_root_bits))
        return damaged_stream("a block's distance code is invalid");
    return {};
}

Status Deflate64Decoder::copy_stored(size_t limit) {
    uint8_t* window = window_.get();
    while (stored_left_ != 0 && write_pos_ < limit) {
        // Bytes already in the bit buffer come before those at in_pos_ and must be used up first.
        if (bit_count_ >= 8) {
            window[write_pos_++] = static_cast<uint8_t>(take_bits(8));
            --stored_left_;
            continue;
        }
        // Whole bytes from here on: drop the copies of partly read bytes.
        bits_ = 0;
        // The zeros behind the real end must not be copied as data.
        const uint8_t* data_end = input_ended_ ? real_end_ : in_end_;
        if (in_pos_ >= data_end) {
            if (input_ended_) return damaged_stream("the data ends before the last block");
            in_pos_ = refill_input(in_pos_);
            continue;
        }
        size_t n = std::min({static_cast<size_t>(stored_left_), limit - write_pos_, static_cast<size_t>(data_end - in_pos_)});
        std::memcpy(window + write_pos_, in_pos_, n);
        write_pos_ += n;
        in_pos_ += n;
        stored_left_ -= static_cast<uint32_t>(n);
    }
    if (stored_left_ == 0) state_ = State::BlockHeader;
    return {};
}

Status Deflate64Decoder::decode_huffman(size_t limit) {
    // The hot loop keeps the bit reader in locals: stores into the window
    // could alias members and force reloads.
    uint64_t bits = bits_;
    unsigned count = bit_count_;
    const uint8_t* p = in_pos_;
    const uint8_t* end = in_end_;
    uint8_t* window = window_.get();
    size_t w = write_pos_;
    const char* failure = nullptr;

    auto fill = [&] {
        if (end - p < 8) {
            p = refill_input(p);
            end = in_end_;
        }
        uint64_t v;
        std::memcpy(&v, p, 8);
        bits |= v << count;
        p += (63 - count) >> 3;
        count |= 56;
    };
    auto consume = [&](unsigned n) {
        bits >>= n;
        count -= n;
    };

    while (w < limit) {
        // A literal/length code with its extra bits takes up to 15 + 16 = 31 bits, a distance up
        // to 15 + 14 = 29. Together they exceed the 56 bits one fill guarantees, hence a second
        // fill before the distance.
        fill();
        uint32_t e = literals_.lookup(bits);
        if (e & HuffmanTable::invalid_flag) {
            failure = "a literal/length code is invalid";
            break;
        }
        consume(e & 15);
        uint32_t symbol = e >> 16;
        if (symbol < 256) {
            window[w++] = static_cast<uint8_t>(symbol);
            continue;
        }
        if (symbol == 256) {
            state_ = State::BlockHeader;
            break;
        }
        if (symbol > 285) {
            failure = "a literal/length code is invalid";
            break;
        }
        unsigned li = symbol - 257;
        // Symbol 266 has index 9, base 13 and one extra bit, so it means length 13 or 14.
        uint32_t length = length_base[li] + static_cast<uint32_t>(bits & ((uint64_t{1} << length_extra[li]) - 1));
        consume(length_extra[li]);

        fill();
        e = distances_.lookup(bits);
        if (e & HuffmanTable::invalid_flag) {
            failure = "a distance code is invalid";
            break;
        }
        consume(e & 15);
        unsigned di = e >> 16;
        uint32_t distance = distance_base[di] + static_cast<uint32_t>(bits & ((uint64_t{1} << distance_extra[di]) - 1));
        consume(distance_extra[di]);
        // Before the first slide w counts the bytes decoded so far. After it w is at least 65536,
        // which no distance exceeds.
        if (distance > w) {
            failure = "a distance reaches before the start of the data";
            break;
        }

        uint8_t* dst = window + w;
        const uint8_t* src = dst - distance;
        w += length;
        if (distance >= 8) {
            // Chunks of 8 never read bytes this copy has not written yet.
            uint8_t* stop = dst + length;
            do {
                std::memcpy(dst, src, 8);
                dst += 8;
                src += 8;
            } while (dst < stop);
        } else {
            // Source and target overlap closer than a chunk, so the copy goes byte by byte and
            // rereads what it wrote: distance 1 and length 5 repeat the last byte five times.
            for (uint32_t i = 0; i < length; ++i) dst[i] = src[i];
        }
    }

    // Also needed on failure, since decode_more calls overrun(), which reads these members.
    bits_ = bits;
    bit_count_ = count;
    in_pos_ = p;
    write_pos_ = w;
    if (failure) return damaged_stream(failure);
    return {};
}

}  // namespace vantrel
