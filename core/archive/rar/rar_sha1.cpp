#include "core/archive/rar/rar_sha1.h"

#include <algorithm>
#include <vector>

namespace vantrel {
namespace {

uint32_t rotl(uint32_t x, unsigned n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

void sha1_transform(std::array<uint32_t, 5>& state, const uint8_t* block, std::array<uint32_t, 16>* tail) {
    uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = (static_cast<uint32_t>(block[4 * i]) << 24) | (static_cast<uint32_t>(block[4 * i + 1]) << 16) |
               (static_cast<uint32_t>(block[4 * i + 2]) << 8) | block[4 * i + 3];
    for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        uint32_t t = rotl(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    if (tail) std::copy(w + 64, w + 80, tail->begin());
}

RarSha1::RarSha1() : state_{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0} {}

void RarSha1::update(std::span<uint8_t> data, bool write_back) {
    size_t j = length_ % 64;
    length_ += data.size();
    size_t i = 0;
    if (j + data.size() >= 64) {
        i = 64 - j;
        std::copy_n(data.begin(), i, buffer_.begin() + j);
        sha1_transform(state_, buffer_.data(), nullptr);
        for (; i + 64 <= data.size(); i += 64) {
            std::array<uint32_t, 16> tail;
            sha1_transform(state_, data.data() + i, write_back ? &tail : nullptr);
            if (write_back)
                for (int k = 0; k < 16; ++k)
                    for (int b = 0; b < 4; ++b) data[i + 4 * k + b] = static_cast<uint8_t>(tail[k] >> (8 * b));
        }
        j = 0;
    }
    std::copy(data.begin() + static_cast<std::ptrdiff_t>(i), data.end(), buffer_.begin() + j);
}

void RarSha1::update(std::span<const uint8_t> data) {
    std::vector<uint8_t> copy(data.begin(), data.end());
    update(copy, false);
}

std::array<uint32_t, 5> RarSha1::finish() const {
    RarSha1 copy = *this;
    const uint64_t bits = length_ * 8;
    std::vector<uint8_t> pad(1, 0x80);
    size_t used = (length_ + 1) % 64;
    pad.resize(1 + (used <= 56 ? 56 - used : 120 - used), 0);
    for (int b = 7; b >= 0; --b) pad.push_back(static_cast<uint8_t>(bits >> (8 * b)));
    copy.update(pad, false);
    return copy.state_;
}

}  // namespace vantrel
