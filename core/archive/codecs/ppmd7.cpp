/*
 * Decodes a PPMd stream by keeping the same adaptive model as the encoder and using it to split
 * the range of a range decoder. decode_symbol looks for the next byte in the current context and,
 * after an escape, in shorter ones along the suffix links. The update that follows adjusts
 * frequencies, adds the symbol to contexts that lacked it and picks the next context. Contexts,
 * states and free blocks share one memory block with its own allocator; when it runs out, the
 * model starts afresh. Both sides must agree exactly, so the order of allocations, swaps and
 * roundings may not change.
 */
#include "core/archive/codecs/ppmd7.h"

#include "core/out_of_memory.h"

#include <array>
#include <cstring>
#include <new>
#include <vector>

namespace vantrel {
namespace {

// One unit holds a context or two states. Blocks are counted in units.
constexpr uint32_t unit_size = 12;
constexpr uint32_t state_size = 6;
constexpr unsigned index_count = 38;
// A frequency above this makes rescale() halve the context. Steps of 4 take it to 128 at most,
// which still fits its byte.
constexpr unsigned max_freq = 124;
constexpr unsigned int_bits = 7;
constexpr unsigned period_bits = 7;
constexpr uint32_t bin_scale = 1u << (int_bits + period_bits);
// normalize() keeps the range at or above this, so that dividing it by a 16-bit total leaves at
// least 256 steps.
constexpr uint32_t range_top = 1u << 24;
constexpr size_t input_buffer_size = 1 << 16;

constexpr std::array<uint16_t, 8> init_bin_esc = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x64A1, 0x5ABC, 0x6632, 0x6051};
// Indexed by a probability below 16384 shifted right by 10, hence 16 entries.
constexpr std::array<uint8_t, 16> exp_escape = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

// Symbol results besides bytes.
constexpr int end_mark = -1;
constexpr int bad_code = -2;

EngineError damaged_stream(std::string_view reason) {
    return damaged(format_error("the PPMd stream is damaged: {}", reason));
}

// The share by which a probability moves, rounded: for 8192 it is (8192 + 32) >> 7 = 64.
unsigned mean(unsigned prob) { return (prob + (1u << (period_bits - 2))) >> period_bits; }

}  // namespace

// The model's memory is one byte block; contexts, states and free blocks live
// in it as 32-bit offsets (0 is "none"). Layouts:
//   context (12 bytes): stat count u16, frequency sum u16, stats u32, suffix u32;
//     a context with one state keeps it in place at offset 2 (over the sum and stats);
//   state (6 bytes): symbol u8, frequency u8, successor u32;
//   free block: stamp u16 (0), unit count u16, next u32, prev u32.
struct Ppmd7Decoder::Model {
    // An adaptive escape estimate: summ >> shift is the escape frequency, and count is the number
    // of hits left before shift grows.
    struct See {
        uint16_t summ;
        uint8_t shift;
        uint8_t count;
    };
    struct State {
        uint8_t symbol, freq;
        uint32_t successor;
    };

    ByteSource& input;
    std::unique_ptr<uint8_t[]> memory;
    uint8_t* base = nullptr;
    uint32_t size = 0;
    uint32_t align = 0;

    // Range decoder.
    uint32_t range = 0, code = 0;
    std::unique_ptr<uint8_t[]> in_buf;
    const uint8_t* in_pos = nullptr;
    const uint8_t* in_end = nullptr;
    bool input_over = false;
    std::optional<EngineError> input_error;

    // Offsets into base. While a symbol is decoded, max_context stays at the context it started
    // from and min_context moves down to the one that holds the symbol. Between symbols the two
    // are equal.
    uint32_t min_context = 0, max_context = 0, found_state = 0;
    // order_fall is how far the current context lies below the maximum order. init_esc carries the
    // escape estimate of a one-state context into update_model.
    unsigned order_fall = 0, init_esc = 0, prev_success = 0, max_order = 0, hi_bits_flag = 0;
    int32_t run_length = 0, init_rl = 0;
    // The text grows up from the start of the memory. Units are cut from the gap between lo_unit
    // and hi_unit, from both ends; when the gap is used up, units_start moves down towards the
    // text.
    uint32_t text = 0, units_start = 0, lo_unit = 0, hi_unit = 0;
    uint32_t glue_count = 0;
    std::array<uint32_t, index_count> free_list{};
    std::array<uint8_t, index_count> index_to_units{};
    std::array<uint8_t, 128> units_to_index{};
    std::array<uint8_t, 256> ns_to_index{}, ns_to_bs_index{}, hb_to_flag{};
    See dummy_see{};
    See see[25][16]{};
    uint16_t bin_summ[128][64]{};

    // Builds the lookup tables, which depend on no stream parameter. Block sizes go 1 to 4 units
    // in steps of 1, 6 to 12 in steps of 2, 15 to 24 in steps of 3 and 28 to 128 in steps of 4: 38
    // sizes.
    explicit Model(ByteSource& in) : input(in), in_buf(new uint8_t[input_buffer_size]) {
        in_pos = in_end = in_buf.get();
        for (unsigned i = 0, k = 0; i < index_count; ++i) {
            unsigned step = i >= 12 ? 4 : (i >> 2) + 1;
            do units_to_index[k++] = static_cast<uint8_t>(i);
            while (--step);
            index_to_units[i] = static_cast<uint8_t>(k);
        }
        ns_to_bs_index[0] = 0;
        ns_to_bs_index[1] = 2;
        std::fill(ns_to_bs_index.begin() + 2, ns_to_bs_index.begin() + 11, 4);
        std::fill(ns_to_bs_index.begin() + 11, ns_to_bs_index.end(), 6);
        unsigned i = 0;
        for (; i < 3; ++i) ns_to_index[i] = static_cast<uint8_t>(i);
        // Ever wider groups: value 3 is used once, 4 twice, and so on to 24, used 22 times. That
        // ends exactly at index 255 and is why see has 25 rows.
        for (unsigned m = i, k = 1; i < 256; ++i) {
            ns_to_index[i] = static_cast<uint8_t>(m);
            if (--k == 0) k = (++m) - 2;
        }
        std::fill(hb_to_flag.begin(), hb_to_flag.begin() + 0x40, 0);
        std::fill(hb_to_flag.begin() + 0x40, hb_to_flag.end(), 8);
    }

    // Raw field access (unaligned, alias-safe).
    uint16_t u16(uint32_t at) const {
        uint16_t v;
        std::memcpy(&v, base + at, 2);
        return v;
    }
    void set_u16(uint32_t at, unsigned v) {
        uint16_t x = static_cast<uint16_t>(v);
        std::memcpy(base + at, &x, 2);
    }
    uint32_t u32(uint32_t at) const {
        uint32_t v;
        std::memcpy(&v, base + at, 4);
        return v;
    }
    void set_u32(uint32_t at, uint32_t v) { std::memcpy(base + at, &v, 4); }

    // Contexts.
    unsigned num_stats(uint32_t c) const { return u16(c); }
    void set_num_stats(uint32_t c, unsigned n) { set_u16(c, n); }
    unsigned summ_freq(uint32_t c) const { return u16(c + 2); }
    void set_summ_freq(uint32_t c, unsigned n) { set_u16(c + 2, n); }
    uint32_t stats(uint32_t c) const { return u32(c + 4); }
    void set_stats(uint32_t c, uint32_t s) { set_u32(c + 4, s); }
    uint32_t suffix(uint32_t c) const { return u32(c + 8); }
    void set_suffix(uint32_t c, uint32_t s) { set_u32(c + 8, s); }
    static uint32_t one_state(uint32_t c) { return c + 2; }

    // States.
    uint8_t& symbol(uint32_t s) { return base[s]; }
    uint8_t& freq(uint32_t s) { return base[s + 1]; }
    uint32_t successor(uint32_t s) const { return u32(s + 2); }
    void set_successor(uint32_t s, uint32_t v) { set_u32(s + 2, v); }
    State load_state(uint32_t s) const { return {base[s], base[s + 1], u32(s + 2)}; }
    void store_state(uint32_t s, const State& v) {
        base[s] = v.symbol;
        base[s + 1] = v.freq;
        set_u32(s + 2, v.successor);
    }
    void swap_states(uint32_t a, uint32_t b) {
        State t = load_state(a);
        store_state(a, load_state(b));
        store_state(b, t);
    }

    // Free blocks.
    unsigned stamp(uint32_t n) const { return u16(n); }
    unsigned node_units(uint32_t n) const { return u16(n + 2); }
    uint32_t node_next(uint32_t n) const { return u32(n + 4); }
    uint32_t node_prev(uint32_t n) const { return u32(n + 8); }
    void set_node_next(uint32_t n, uint32_t v) { set_u32(n + 4, v); }
    void set_node_prev(uint32_t n, uint32_t v) { set_u32(n + 8, v); }

    unsigned i2u(unsigned index) const { return index_to_units[index]; }
    // Rounds up to a size that exists: 5 units give index 4, a block of 6. Valid for 1 to 128
    // units.
    unsigned u2i(unsigned units) const { return units_to_index[units - 1]; }
    static uint32_t u2b(unsigned units) { return units * unit_size; }

    bool allocate(uint32_t memory_size) {
        size = memory_size;
        // Between 1 and 4 bytes, so no block starts at offset 0, which means none. It also makes
        // align + size a multiple of 4, and units are laid out back from that end. The extra unit
        // behind the memory is the list head of glue_free_blocks.
        align = 4 - (memory_size & 3);
        memory.reset(new (std::nothrow) uint8_t[size_t{align} + memory_size + unit_size]);
        base = memory.get();
        return base != nullptr;
    }

    // ---- range decoder ----

    uint8_t next_byte() {
        if (in_pos == in_end) [[unlikely]]
            return refill();
        return *in_pos++;
    }

    // Past the end or after an error the decoder is given zeros and input_over stays set. read()
    // looks at that flag after each symbol, so the zeros' output is never handed out as decoded
    // data.
    uint8_t refill() {
        if (!input_over) {
            auto n = input.read(std::span<std::byte>(reinterpret_cast<std::byte*>(in_buf.get()), input_buffer_size));
            if (n && *n != 0) {
                in_pos = in_buf.get();
                in_end = in_pos + *n;
                return *in_pos++;
            }
            if (!n) input_error.emplace(std::move(n).error());
        }
        input_over = true;
        return 0;
    }

    bool start_range_decoder() {
        code = 0;
        range = 0xFFFFFFFF;
        // The stream opens with a zero byte, followed by the first four bytes of the code. The
        // code has to lie below the starting range.
        if (next_byte() != 0) return false;
        for (int i = 0; i < 4; ++i) code = (code << 8) | next_byte();
        return code < 0xFFFFFFFF;
    }

    // Two steps are enough: a range of at least 2^8 is lifted to 2^24 or more by 16 bits.
    void normalize() {
        if (range < range_top) {
            code = (code << 8) | next_byte();
            range <<= 8;
            if (range < range_top) {
                code = (code << 8) | next_byte();
                range <<= 8;
            }
        }
    }

    // Also divides range by the total for good. A decode() with parts of the same total has to
    // follow, or range and code no longer fit the encoder's. The result can reach the total or
    // beyond on damaged data, which callers check.
    uint32_t threshold(uint32_t total) { return code / (range /= total); }

    void decode(uint32_t start, uint32_t size_) {
        code -= start * range;
        range *= size_;
        normalize();
    }

    // The first size0 parts of total stand for bit 0. What the division rounds away falls to bit
    // 1.
    unsigned decode_bit(uint32_t size0, uint32_t total) {
        uint32_t bound = (range / total) * size0;
        unsigned bit;
        if (code < bound) {
            bit = 0;
            range = bound;
        } else {
            bit = 1;
            code -= bound;
            range -= bound;
        }
        normalize();
        return bit;
    }

    // ---- memory allocator ----

    void insert_node(uint32_t node, unsigned index) {
        set_u16(node, 0);
        set_u16(node + 2, i2u(index));
        set_node_next(node, free_list[index]);
        free_list[index] = node;
    }

    // The list must not be empty; callers check it first.
    uint32_t remove_node(unsigned index) {
        uint32_t node = free_list[index];
        free_list[index] = node_next(node);
        return node;
    }

    // Keeps the first units of the block and frees the rest. The rest may have no size of its own:
    // cutting 8 units down to 3 leaves 5, which go back as a block of 4 and one of 1. The
    // difference is at most 4 units, where the index is the unit count less 1.
    void split_block(uint32_t block, unsigned old_index, unsigned new_index) {
        unsigned nu = i2u(old_index) - i2u(new_index);
        uint32_t rest = block + u2b(i2u(new_index));
        unsigned i = u2i(nu);
        if (i2u(i) != nu) {
            unsigned k = i2u(--i);
            insert_node(rest + u2b(k), nu - k - 1);
        }
        insert_node(rest, i);
    }

    // Joins adjacent free blocks and sorts them back into the free lists. The
    // order of every step decides which blocks are reused later, so it must
    // be the encoder's order exactly.
    void glue_free_blocks() {
        uint32_t head = align + size;  // the spare unit past the model's memory
        uint32_t n = head;
        glue_count = 255;

        // A doubly linked list of every free block, the last one found first.
        for (unsigned i = 0; i < index_count; ++i) {
            unsigned nu = i2u(i);
            uint32_t next = free_list[i];
            free_list[i] = 0;
            while (next != 0) {
                uint32_t node = next;
                next = node_next(node);
                set_node_next(node, n);
                set_node_prev(n, node);
                n = node;
                set_u16(node, 0);
                set_u16(node + 2, nu);
            }
        }
        set_u16(head, 1);
        set_node_next(head, n);
        set_node_prev(n, head);
        if (lo_unit != hi_unit) set_u16(lo_unit, 1);  // stops a join at the unused gap

        while (n != head) {
            uint32_t nu = node_units(n);
            for (;;) {
                // Looks at what follows the block in memory. A stamp other than 0 marks it as not
                // free: a context begins with its state count, a state block with a symbol and a
                // nonzero frequency. The head's stamp of 1 ends the search at the end of the
                // memory.
                uint32_t n2 = n + nu * unit_size;
                nu += node_units(n2);
                // The unit count is stored in 16 bits, so a join that would pass 65535 units is
                // left out.
                if (stamp(n2) != 0 || nu >= 0x10000) break;
                set_node_next(node_prev(n2), node_next(n2));
                set_node_prev(node_next(n2), node_prev(n2));
                set_u16(n + 2, nu);
            }
            n = node_next(n);
        }

        for (n = node_next(head); n != head;) {
            uint32_t node = n;
            n = node_next(node);
            unsigned nu = node_units(node);
            // The largest list holds blocks of 128 units, so longer runs are cut into pieces of
            // that size first.
            for (; nu > 128; nu -= 128, node += 128 * unit_size) insert_node(node, index_count - 1);
            unsigned i = u2i(nu);
            if (i2u(i) != nu) {
                unsigned k = i2u(--i);
                insert_node(node + k * unit_size, nu - k - 1);
            }
            insert_node(node, i);
        }
    }

    // Used when neither the free list of this size nor the gap can serve the request. Tries
    // gluing, then splitting a larger free block, then taking memory from the text's side; gives 0
    // when that fails too.
    uint32_t alloc_units_rare(unsigned index) {
        if (glue_count == 0) {
            glue_free_blocks();
            if (free_list[index] != 0) return remove_node(index);
        }
        unsigned i = index;
        do {
            if (++i == index_count) {
                uint32_t bytes = u2b(i2u(index));
                // Gluing is costly, so it waits until this fallback has been reached 255 times
                // since the last one. After a restart the count is 0, and the first shortage glues
                // at once.
                glue_count--;
                if (units_start - text > bytes) return units_start -= bytes;
                return 0;
            }
        } while (free_list[i] == 0);
        uint32_t block = remove_node(i);
        split_block(block, i, index);
        return block;
    }

    uint32_t alloc_units(unsigned index) {
        if (free_list[index] != 0) return remove_node(index);
        uint32_t bytes = u2b(i2u(index));
        if (bytes <= hi_unit - lo_unit) {
            uint32_t block = lo_unit;
            lo_unit += bytes;
            return block;
        }
        return alloc_units_rare(index);
    }

    // Moves the states to a free block of the smaller size if there is one, otherwise cuts the old
    // block in place. The caller must store the result, as the block may have moved.
    uint32_t shrink_units(uint32_t old_block, unsigned old_nu, unsigned new_nu) {
        unsigned i0 = u2i(old_nu);
        unsigned i1 = u2i(new_nu);
        if (i0 == i1) return old_block;
        if (free_list[i1] != 0) {
            uint32_t block = remove_node(i1);
            std::memcpy(base + block, base + old_block, u2b(new_nu));
            insert_node(old_block, i0);
            return block;
        }
        split_block(old_block, i0, i1);
        return old_block;
    }

    // ---- model ----

    void restart_model() {
        free_list.fill(0);
        text = align;
        hi_unit = text + size;
        // Seven eighths go to units, the rest to the text. For 96000 bytes that is 84000 for units
        // and 12000 for text.
        lo_unit = units_start = hi_unit - size / 8 / unit_size * 7 * unit_size;
        glue_count = 0;

        order_fall = max_order;
        // Order 6 gives -7, orders from 12 up give -13. A negative run length selects the upper
        // half of each bin_summ row.
        run_length = init_rl = -static_cast<int32_t>(max_order < 12 ? max_order : 12) - 1;
        prev_success = 0;
        init_esc = 0;

        hi_unit -= unit_size;
        min_context = max_context = hi_unit;
        set_suffix(min_context, 0);
        set_num_stats(min_context, 256);
        // 256 states of frequency 1, and 1 for the escape.
        set_summ_freq(min_context, 256 + 1);
        found_state = lo_unit;
        set_stats(min_context, lo_unit);
        for (unsigned i = 0; i < 256; ++i) store_state(lo_unit + i * state_size, {static_cast<uint8_t>(i), 1, 0});
        lo_unit += u2b(256 / 2);

        for (unsigned i = 0; i < 128; ++i)
            for (unsigned k = 0; k < 8; ++k) {
                // Each row stands for one frequency of the single state: the higher it is, the
                // smaller the escape share taken off the full scale.
                uint16_t value = static_cast<uint16_t>(bin_scale - init_bin_esc[k] / (i + 2));
                for (unsigned m = 0; m < 64; m += 8) bin_summ[i][k + m] = value;
            }
        for (unsigned i = 0; i < 25; ++i)
            for (unsigned k = 0; k < 16; ++k) {
                // Starts with an escape frequency of 5 * i + 10 and a small shift, so that early
                // observations count for more.
                see[i][k].shift = period_bits - 4;
                see[i][k].summ = static_cast<uint16_t>((5 * i + 10) << see[i][k].shift);
                see[i][k].count = 4;
            }
    }

    void init(unsigned order) {
        max_order = order;
        restart_model();
        // Used for the context with 256 states. Its shift keeps see_update from changing it.
        dummy_see.shift = period_bits;
        dummy_see.summ = 0;
        dummy_see.count = 64;
    }

    // Builds the chain of order+1 contexts for the symbol just coded; 0 when
    // memory ran out.
    uint32_t create_successors(bool skip) {
        uint32_t c = min_context;
        // Points into the text: the byte there is the symbol that came after this state's symbol
        // before, and it becomes the one state of the new contexts.
        uint32_t up_branch = successor(found_state);
        uint8_t found_symbol = symbol(found_state);
        uint32_t ps[max_order + 1];
        unsigned count = 0;
        // With skip the caller sets this state's successor itself.
        if (!skip) ps[count++] = found_state;

        // Collects the states in shorter contexts that still point at the same text position. Each
        // gets a context of its own below.
        while (suffix(c) != 0) {
            c = suffix(c);
            uint32_t s;
            if (num_stats(c) != 1) {
                for (s = stats(c); symbol(s) != found_symbol; s += state_size) {
                }
            } else {
                s = one_state(c);
            }
            uint32_t succ = successor(s);
            // This state already leads to a real context, which becomes the suffix of the chain.
            // With nothing collected, that context is the result.
            if (succ != up_branch) {
                c = succ;
                if (count == 0) return c;
                break;
            }
            // Keeps a suffix chain longer than the order allows from overrunning ps.
            if (count == max_order + 1) return 0;
            ps[count++] = s;
        }

        State up{base[up_branch], 0, up_branch + 1};
        if (num_stats(c) == 1) {
            up.freq = freq(one_state(c));
        } else {
            uint32_t s;
            for (s = stats(c); symbol(s) != up.symbol; s += state_size) {
            }
            // Scales the symbol's weight in the suffix context to a starting frequency. With
            // frequency 5, sum 20 and 4 states, cf is 4 and s0 is 12; 8 is not above 12 but 20 is,
            // so the new frequency is 2.
            uint32_t cf = freq(s) - 1u;
            uint32_t s0 = summ_freq(c) - num_stats(c) - cf;
            if (s0 == 0) s0 = 1;  // cannot happen in a sound model; keeps the division safe
            up.freq = static_cast<uint8_t>(1 + ((2 * cf <= s0) ? (5 * cf > s0) : ((2 * cf + 3 * s0 - 1) / (2 * s0))));
        }

        // Works from the shortest context up, so that each new one can name the previous one as
        // its suffix. On failure some successors are already set, which is harmless because
        // callers restart the model.
        do {
            uint32_t c1;
            if (hi_unit != lo_unit) {
                c1 = (hi_unit -= unit_size);
            } else if (free_list[0] != 0) {
                c1 = remove_node(0);
            } else {
                c1 = alloc_units_rare(0);
                if (c1 == 0) return 0;
            }
            set_num_stats(c1, 1);
            store_state(one_state(c1), up);
            set_suffix(c1, c);
            set_successor(ps[--count], c1);
            c = c1;
        } while (count != 0);
        return c;
    }

    // Brings the model up to date after the symbol in found_state, when its successor is not yet a
    // usable context or shorter contexts had to be searched. It finds or creates the next context
    // and adds the symbol to the contexts between max_context and min_context. A failed allocation
    // restarts the model and ends the update.
    void update_model() {
        uint32_t fs = found_state;
        uint8_t fsymbol = symbol(fs);
        uint32_t f_successor = successor(fs);

        // The next shorter context gets a smaller boost too. The search for the symbol has no end
        // check: it relies on a suffix context holding each symbol of the longer one.
        if (freq(fs) < max_freq / 4 && suffix(min_context) != 0) {
            uint32_t c = suffix(min_context);
            if (num_stats(c) == 1) {
                uint32_t s = one_state(c);
                if (freq(s) < 32) freq(s)++;
            } else {
                uint32_t s = stats(c);
                if (symbol(s) != fsymbol) {
                    do s += state_size;
                    while (symbol(s) != fsymbol);
                    // Moves the state up one place so that frequent symbols are found early in the
                    // linear search.
                    if (freq(s) >= freq(s - state_size)) {
                        swap_states(s, s - state_size);
                        s -= state_size;
                    }
                }
                if (freq(s) < max_freq - 9) {
                    freq(s) += 2;
                    set_summ_freq(c, summ_freq(c) + 2);
                }
            }
        }

        // At full order no context lacks the symbol, so the text is not extended; the successor
        // just has to become a real context.
        if (order_fall == 0) {
            min_context = max_context = create_successors(true);
            if (min_context == 0) return restart_model();
            set_successor(found_state, min_context);
            return;
        }

        // The symbol is logged in the text, and the position after it serves as the successor of
        // new states until a context is built there. When the text meets the units, memory is
        // full.
        base[text++] = fsymbol;
        uint32_t succ = text;
        if (text >= units_start) return restart_model();

        if (f_successor != 0) {
            // The text lies below the units, so a successor at or below its end is a text
            // position, not yet a context.
            if (f_successor <= succ) {
                uint32_t cs = create_successors(false);
                if (cs == 0) return restart_model();
                f_successor = cs;
            }
            if (--order_fall == 0) {
                // Back at full order, new states point straight at the context. If there are such
                // states, the byte just logged is not needed and is given back.
                succ = f_successor;
                text -= (max_context != min_context);
            }
        } else {
            // Seen for the first time here: the state gets the text position, and decoding goes on
            // from the context that held the symbol.
            set_successor(found_state, succ);
            f_successor = min_context;
        }

        unsigned ns = num_stats(min_context);
        // The sum without one count for each state and without the found symbol's own excess: the
        // weight of the rest, used to scale the new frequencies.
        uint32_t s0 = summ_freq(min_context) - ns - (freq(found_state) - 1u);

        for (uint32_t c = max_context; c != min_context; c = suffix(c)) {
            unsigned ns1 = num_stats(c);
            if (ns1 != 1) {
                // Two states fill a unit, so an even count means the units in use are full. A
                // larger block is needed only where the size class changes: 10 states sit in a
                // 6-unit block, which has room for an 11th, while 2 states fill their single unit.
                if ((ns1 & 1) == 0) {
                    unsigned old_nu = ns1 >> 1;
                    unsigned i = u2i(old_nu);
                    if (i != u2i(old_nu + 1)) {
                        uint32_t block = alloc_units(i + 1);
                        if (block == 0) return restart_model();
                        uint32_t old_block = stats(c);
                        std::memcpy(base + block, base + old_block, u2b(old_nu));
                        insert_node(old_block, i);
                        set_stats(c, block);
                    }
                }
                unsigned sf = summ_freq(c);
                set_summ_freq(c, sf + (2 * ns1 < ns) + 2 * ((4 * ns1 <= ns) & (sf <= 8 * ns1)));
            } else {
                // The single state stored inside the context moves to a block of its own, since
                // the sum and the stats offset take over its place.
                uint32_t s = alloc_units(0);
                if (s == 0) return restart_model();
                store_state(s, load_state(one_state(c)));
                set_stats(c, s);
                if (freq(s) < max_freq / 4 - 1)
                    freq(s) = static_cast<uint8_t>(freq(s) * 2);
                else
                    freq(s) = max_freq - 4;
                set_summ_freq(c, freq(s) + init_esc + (ns > 3));
            }
            // Compares the symbol's share in the context that had it with this context's sum. With
            // frequency 4, sum 10 and s0 of 6, cf is 128 and sf is 16; 128 reaches 6 * 16 but not
            // 9 * 16, so the new state starts at 4 and the sum grows to 14.
            uint32_t cf = 2 * uint32_t{freq(found_state)} * (summ_freq(c) + 6);
            uint32_t sf = s0 + summ_freq(c);
            if (cf < 6 * sf) {
                cf = 1 + (cf > sf) + (cf >= 4 * sf);
                set_summ_freq(c, summ_freq(c) + 3);
            } else {
                cf = 4 + (cf >= 9 * sf) + (cf >= 12 * sf) + (cf >= 15 * sf);
                set_summ_freq(c, summ_freq(c) + cf);
            }
            // The new state goes behind the existing ones. The block has room for it after the
            // steps above.
            uint32_t s = stats(c) + ns1 * state_size;
            store_state(s, {fsymbol, static_cast<uint8_t>(cf), succ});
            set_num_stats(c, ns1 + 1);
        }
        max_context = min_context = f_successor;
    }

    // Halves the frequencies of min_context, sorts its states by them and drops those that reach
    // 0. The found state moves to the front first, and found_state is set again at the end because
    // the states have moved.
    void rescale() {
        uint32_t mc = min_context;
        uint32_t first = stats(mc);
        uint32_t s = found_state;
        {
            State t = load_state(s);
            for (; s != first; s -= state_size) store_state(s, load_state(s - state_size));
            store_state(s, t);
        }
        // The sum less each frequency in turn, so that after the loop the escape's share is left.
        unsigned esc = summ_freq(mc) - freq(s);
        // Below full order the halving rounds up, so a frequency of 1 stays 1; at full order it
        // becomes 0 and the state is dropped.
        unsigned adder = order_fall != 0;
        freq(s) = static_cast<uint8_t>((freq(s) + 4 + adder) >> 1);
        unsigned sum = freq(s);

        unsigned i = num_stats(mc) - 1;
        do {
            s += state_size;
            esc -= freq(s);
            freq(s) = static_cast<uint8_t>((freq(s) + adder) >> 1);
            sum += freq(s);
            // Insertion sort: the states before this one are already in order.
            if (freq(s) > freq(s - state_size)) {
                State t = load_state(s);
                uint32_t s1 = s;
                do {
                    store_state(s1, load_state(s1 - state_size));
                    s1 -= state_size;
                } while (s1 != first && t.freq > freq(s1 - state_size));
                store_state(s1, t);
            }
        } while (--i);

        // After sorting, the zeros are at the end. Each state removed adds 1 to the escape's
        // share.
        if (freq(s) == 0) {
            unsigned old_stats = num_stats(mc);
            unsigned removed = 0;
            do {
                ++removed;
                s -= state_size;
            } while (freq(s) == 0);
            esc += removed;
            set_num_stats(mc, old_stats - removed);
            if (num_stats(mc) == 1) {
                // One state left: it returns to its place inside the context, and its block is
                // freed. The state is copied out first, because freeing overwrites the block's
                // start. With an escape share of 5 the loop runs twice, taking a frequency of 67
                // to 34 and then 17.
                State t = load_state(first);
                do {
                    t.freq = static_cast<uint8_t>(t.freq - (t.freq >> 1));
                    esc >>= 1;
                } while (esc > 1);
                insert_node(first, u2i((old_stats + 1) >> 1));
                found_state = one_state(mc);
                store_state(found_state, t);
                return;
            }
            unsigned n0 = (old_stats + 1) >> 1;
            unsigned n1 = (num_stats(mc) + 1) >> 1;
            if (n0 != n1) set_stats(mc, shrink_units(first, n0, n1));
        }
        // The escape's share is halved as well, rounding up: 7 becomes 4.
        set_summ_freq(mc, sum + esc - (esc >> 1));
        found_state = stats(mc);
    }

    // Picks the escape estimate for a context in which num_masked symbols are already ruled out,
    // and gives its frequency. Needs more states than masked symbols, and a suffix unless the
    // context has 256 states.
    See* make_esc_freq(unsigned num_masked, uint32_t& esc_freq) {
        uint32_t mc = min_context;
        unsigned ns = num_stats(mc);
        if (ns == 256) {
            esc_freq = 1;
            return &dummy_see;
        }
        unsigned non_masked = ns - num_masked;
        See* s = &see[ns_to_index[non_masked - 1]][(non_masked < unsigned{num_stats(suffix(mc))} - ns) +
                                                    2 * (summ_freq(mc) < 11 * ns) + 4 * (num_masked > non_masked) +
                                                    hi_bits_flag];
        // Takes the estimate out of the sum. An escape adds the whole total back in decode_symbol,
        // a hit adds nothing, so the estimate follows how often escapes happen. The frequency
        // given is at least 1, as an escape must stay possible.
        unsigned r = s->summ >> s->shift;
        s->summ = static_cast<uint16_t>(s->summ - r);
        esc_freq = r + (r == 0);
        return s;
    }

    // Called after a hit. Doubling summ along with shift keeps the estimate but makes later
    // changes weigh less. The first step comes after 4 hits, the next after 24, until shift
    // reaches 7.
    static void see_update(See* s) {
        if (s->shift < period_bits && --s->count == 0) {
            s->summ = static_cast<uint16_t>(s->summ << 1);
            s->count = static_cast<uint8_t>(3 << s->shift++);
        }
    }

    // The quick way: at full order, a successor above the text is a finished context and can be
    // entered at once.
    void next_context() {
        uint32_t c = successor(found_state);
        if (order_fall == 0 && c > text)
            min_context = max_context = c;
        else
            update_model();
    }

    // For a symbol that is not the first of its context, so a state before it exists. The limit is
    // checked only after a swap, since a state that does not overtake its neighbour is no more
    // frequent than that one.
    void update1() {
        uint32_t s = found_state;
        freq(s) += 4;
        set_summ_freq(min_context, summ_freq(min_context) + 4);
        if (freq(s) > freq(s - state_size)) {
            swap_states(s, s - state_size);
            found_state = s -= state_size;
            if (freq(s) > max_freq) rescale();
        }
        next_context();
    }

    // For the first and usually most frequent symbol. prev_success notes whether it held more than
    // half of the sum, which later selects a bin_summ entry.
    void update1_0() {
        prev_success = 2u * freq(found_state) > summ_freq(min_context);
        run_length += static_cast<int32_t>(prev_success);
        set_summ_freq(min_context, summ_freq(min_context) + 4);
        freq(found_state) += 4;
        if (freq(found_state) > max_freq) rescale();
        next_context();
    }

    // The cap of 128 matters: freq - 1 indexes the 128 rows of bin_summ.
    void update_bin() {
        freq(found_state) = static_cast<uint8_t>(freq(found_state) + (freq(found_state) < 128));
        prev_success = 1;
        run_length++;
        next_context();
    }

    // For a symbol found after an escape. It goes to update_model directly, because the longer
    // contexts still lack the symbol.
    void update2() {
        freq(found_state) += 4;
        set_summ_freq(min_context, summ_freq(min_context) + 4);
        if (freq(found_state) > max_freq) rescale();
        run_length = init_rl;
        update_model();
    }

    // Gives the next byte, or end_mark or bad_code, after which the model must not be used
    // further. The update functions may move states, so the symbol is read before they run.
    int decode_symbol() {
        std::array<uint8_t, 256> unmasked;
        uint32_t mc = min_context;
        if (num_stats(mc) != 1) {
            uint32_t s = stats(mc);
            // With frequencies 3 and 1 and a sum of 6, counts 0 to 2 are the first symbol, 3 is
            // the second, and 4 and 5 are the escape.
            uint32_t count = threshold(summ_freq(mc));
            uint32_t hi = freq(s);
            if (count < hi) {
                decode(0, hi);
                found_state = s;
                uint8_t sym = symbol(s);
                update1_0();
                return sym;
            }
            prev_success = 0;
            unsigned i = num_stats(mc) - 1;
            do {
                s += state_size;
                hi += freq(s);
                if (hi > count) {
                    decode(hi - freq(s), freq(s));
                    found_state = s;
                    uint8_t sym = symbol(s);
                    update1();
                    return sym;
                }
            } while (--i);
            if (count >= summ_freq(mc)) return bad_code;
            hi_bits_flag = hb_to_flag[symbol(found_state)];
            decode(hi, summ_freq(mc) - hi);
            unmasked.fill(1);
            // 1 marks a symbol still possible. Symbols of the context just left are ruled out, as
            // the encoder would have coded them there.
            for (uint32_t t = stats(mc), n = num_stats(mc); n != 0; --n, t += state_size) unmasked[symbol(t)] = 0;
        } else {
            uint32_t one = one_state(mc);
            hi_bits_flag = hb_to_flag[symbol(found_state)];
            // The column adds up separate bits: the last success (1), the suffix's size (0 to 6),
            // the upper range of the previous symbol (8) and of this one (16), and a negative run
            // length (32), which makes 64 columns.
            uint16_t& prob = bin_summ[freq(one) - 1][prev_success + ns_to_bs_index[num_stats(suffix(mc)) - 1] +
                                                      hi_bits_flag + 2 * hb_to_flag[symbol(one)] +
                                                      ((run_length >> 26) & 0x20)];
            if (decode_bit(prob, bin_scale) == 0) {
                // Moves the probability towards the bit seen: 8192 becomes 8256 after a hit and
                // 8128 after an escape.
                prob = static_cast<uint16_t>(prob + (1u << int_bits) - mean(prob));
                found_state = one;
                uint8_t sym = symbol(one);
                update_bin();
                return sym;
            }
            prob = static_cast<uint16_t>(prob - mean(prob));
            init_esc = exp_escape[prob >> 10];
            unmasked.fill(1);
            unmasked[symbol(one)] = 0;
            prev_success = 0;
        }

        std::array<uint32_t, 256> candidates;
        for (;;) {
            unsigned num_masked = num_stats(min_context);
            // Skips shorter contexts with the same number of states: they hold the same symbols,
            // so nothing new could be found there. Escaping from the shortest context marks the
            // end of the data.
            do {
                order_fall++;
                uint32_t up = suffix(min_context);
                if (up == 0) return end_mark;
                min_context = up;
            } while (num_stats(min_context) == num_masked);
            mc = min_context;
            unsigned ns = num_stats(mc);
            if (ns < num_masked) return bad_code;  // a sound model never shrinks towards order 0

            // Frequencies are summed over the symbols still possible, so ruled-out ones take no
            // share of the range.
            uint32_t hi = 0;
            unsigned found = 0;
            for (uint32_t s = stats(mc), n = ns; n != 0; --n, s += state_size) {
                if (unmasked[symbol(s)]) {
                    hi += freq(s);
                    candidates[found++] = s;
                }
            }
            uint32_t freq_sum;
            See* see_ctx = make_esc_freq(num_masked, freq_sum);
            freq_sum += hi;
            uint32_t count = threshold(freq_sum);
            if (count < hi) {
                uint32_t acc = 0;
                unsigned k = 0;
                while ((acc += freq(candidates[k])) <= count) ++k;
                uint32_t s = candidates[k];
                decode(acc - freq(s), freq(s));
                see_update(see_ctx);
                found_state = s;
                uint8_t sym = symbol(s);
                update2();
                return sym;
            }
            // The range decoder gave a value outside the total, which valid data cannot produce.
            if (count >= freq_sum) return bad_code;
            decode(hi, freq_sum - hi);
            see_ctx->summ = static_cast<uint16_t>(see_ctx->summ + freq_sum);
            for (unsigned k = 0; k < found; ++k) unmasked[symbol(candidates[k])] = 0;
        }
    }
};

// Checks the five property bytes, one for the order and four for the memory size, before
// allocating anything of that size. The input is kept by reference and must outlive the decoder.
Result<std::unique_ptr<Ppmd7Decoder>> Ppmd7Decoder::open(ByteSource& input, std::span<const std::byte> properties,
                                                          uint64_t unpack_size) {
    if (properties.size() != 5)
        return damaged(format_error("the PPMd properties are damaged: they hold {} bytes instead of 5", properties.size()));
    unsigned order = std::to_integer<unsigned>(properties[0]);
    uint32_t memory = 0;
    // The lowest byte comes first: 00 00 00 01 is 16777216 bytes.
    for (int i = 4; i >= 1; --i) memory = memory << 8 | std::to_integer<uint32_t>(properties[i]);
    if (order < min_order || order > max_order)
        return unsupported(format_error("PPMd order {} is not supported (the orders are {} to {})", order, min_order, max_order));
    if (memory < min_memory || memory > max_memory)
        return unsupported(format_error("a PPMd model of {} bytes is not supported (the sizes are {} to {} bytes)", memory,
                                        min_memory, max_memory));
    auto model = std::make_unique<Model>(input);
    if (library_memory_fault() || !model->allocate(memory))
        return out_of_memory(fmt::format("decode with a PPMd model of {} bytes", memory));
    model->init(order);
    return std::unique_ptr<Ppmd7Decoder>(new Ppmd7Decoder(std::move(model), unpack_size));
}

Ppmd7Decoder::Ppmd7Decoder(std::unique_ptr<Model> model, uint64_t unpack_size)
    : model_(std::move(model)), left_(unpack_size) {}

Ppmd7Decoder::~Ppmd7Decoder() = default;

// Gives as many bytes as fit into out and remain of the recorded size, which is what ends the
// stream. An error loses the bytes decoded in the same call and makes later non-failing reads
// impossible.
Result<size_t> Ppmd7Decoder::read(std::span<std::byte> out) {
    if (failed_) return error_msg_static("the PPMd stream cannot be read after an error");
    size_t n = static_cast<size_t>(std::min<uint64_t>(out.size(), left_));
    if (n == 0) return size_t{0};
    Model& m = *model_;
    auto fail = [&](EngineError e) -> Result<size_t> {
        failed_ = true;
        return e;
    };
    // The range decoder starts with the first read that wants data, so opening reads nothing from
    // the input. The state of the input is looked at before the result, since zeros supplied past
    // the end could pass or fail the check by chance.
    if (!started_) {
        started_ = true;
        bool ok = m.start_range_decoder();
        if (m.input_error) return fail(std::move(*m.input_error));
        if (m.input_over) return fail(damaged_stream("the data ends early"));
        if (!ok) return fail(damaged_stream("its range coder does not start as it must"));
    }
    auto* dst = reinterpret_cast<uint8_t*>(out.data());
    for (size_t i = 0; i < n; ++i) {
        int sym = m.decode_symbol();
        // Checked before the symbol itself: once the input is over, an invalid symbol is just a
        // result of the zeros.
        if (m.input_over) [[unlikely]] {
            if (m.input_error) return fail(std::move(*m.input_error));
            return fail(damaged_stream("the data ends early"));
        }
        if (sym < 0) [[unlikely]] {
            if (sym == end_mark) return fail(damaged_stream("it ends before its recorded size"));
            return fail(damaged_stream("a symbol's code is out of range"));
        }
        dst[i] = static_cast<uint8_t>(sym);
    }
    // Lowered after the whole piece has been decoded, so left_ counts bytes really handed out.
    left_ -= n;
    return n;
}

}  // namespace vantrel
