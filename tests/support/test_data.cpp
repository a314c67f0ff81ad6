/*
 * Makes test content that is the same on every run, from fixed generators and seeds.
 */
#include "support/test_data.h"

#include <random>
#include <vector>

namespace vantrel::testing {

std::string text_data(size_t size, uint64_t seed) {
    std::string out;
    uint64_t x = seed;
    while (out.size() < size) {
        // Zero stays zero through these shifts, so seed 0 repeats "word0" and a newline
        // throughout.
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        out += "word" + std::to_string(x % 5000) + (x % 11 == 0 ? "\n" : " ");
    }
    out.resize(size);
    return out;
}

// bzip2 records the byte values a block uses in 16-bit maps, one per range of 16; these three in a
// row spell its block marker, 314159265359. 0x3141 stands for the values 2, 3, 7, 9 and 15.
std::string bzip2_marker_in_symbol_map(size_t size) {
    std::vector<uint8_t> values;
    const uint16_t maps[] = {0x3141, 0x5926, 0x5359};
    for (int range = 0; range < 3; ++range)
        for (int j = 0; j < 16; ++j)
            if (maps[range] & (0x8000 >> j)) values.push_back(static_cast<uint8_t>(range * 16 + j));
    std::mt19937_64 rng(7);
    std::string out(size, '\0');
    uint8_t last = values[0];
    for (char& c : out) {
        uint8_t next;
        // No byte repeats the one before it: after four equal bytes bzip2 adds a count byte, which
        // could bring in a value outside the maps.
        do next = values[rng() % values.size()];
        while (next == last);
        c = static_cast<char>(last = next);
    }
    return out;
}

}  // namespace vantrel::testing
