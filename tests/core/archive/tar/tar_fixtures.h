// Hand-made tar records and an in-memory decompressor for the tar walk's tests.
#pragma once

#include "core/archive/tar/tar_walk.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vantrel::testing {

struct RecordSpec {
    std::string name{};
    char type = '0';
    uint64_t size = 0;
    std::string link{};
    std::string prefix{};
    bool ustar = true;
    std::optional<std::string> raw_size{};   // the 12 bytes of the size field as given
    std::optional<std::string> raw_mtime{};  // the 12 bytes of the mtime field as given
    uint64_t mtime = 1'700'000'000;
};

inline void put(std::string& record, size_t at, std::string_view text) {
    std::memcpy(record.data() + at, text.data(), text.size());
}

inline std::string tar_record(const RecordSpec& spec) {
    std::string record(512, '\0');
    put(record, 0, spec.name.substr(0, 100));
    put(record, 100, "0000644");
    put(record, 108, "0001750");
    put(record, 116, "0001750");
    put(record, 124, spec.raw_size ? *spec.raw_size : fmt::format("{:011o}", spec.size));
    put(record, 136, spec.raw_mtime ? *spec.raw_mtime : fmt::format("{:011o}", spec.mtime));
    record[156] = spec.type;
    put(record, 157, spec.link.substr(0, 100));
    put(record, 257, spec.ustar ? std::string_view("ustar\0" "00", 8) : std::string_view("ustar  \0", 8));
    put(record, 345, spec.prefix);
    put(record, 148, "        ");
    unsigned sum = 0;
    for (unsigned char c : record) sum += c;
    put(record, 148, fmt::format("{:06o}", sum));
    record[154] = '\0';
    return record;
}

inline std::string padded(std::string data) {
    data.resize((data.size() + 511) / 512 * 512, '\0');
    return data;
}

// A header record followed by its data, padded to whole records.
inline std::string tar_member(RecordSpec spec, const std::string& data = {}) {
    if (!spec.raw_size && spec.type != '1' && spec.type != '2' && spec.type != '5') spec.size = data.size();
    return tar_record(spec) + padded(data);
}

inline std::string file_member(const std::string& name, const std::string& data) {
    return tar_member({.name = name}, data);
}

// A record of type 'L', 'K', 'x' or 'g' carrying `data`.
inline std::string extension_member(char type, const std::string& data) {
    return tar_member({.name = "././@LongLink", .type = type}, data);
}

inline std::string pax_record(const std::string& key, const std::string& value) {
    // The length counts itself; find the fixed point.
    size_t body = key.size() + value.size() + 3;
    size_t len = body + 1;
    while (std::to_string(len).size() + body != len) ++len;
    return fmt::format("{} {}={}\n", len, key, value);
}

inline std::string zero_records(size_t n) { return std::string(512 * n, '\0'); }

inline std::span<const std::byte> as_bytes(const std::string& text) {
    return {reinterpret_cast<const std::byte*>(text.data()), text.size()};
}

inline std::string as_text(std::span<const std::byte> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Hands out a byte string in reads of at most `piece` bytes, reporting a
// resume point after every read whose end lies at one of `points`.
class MemoryDecompressor final : public TarDecompressor {
public:
    explicit MemoryDecompressor(std::string bytes, size_t piece = 1 << 20, std::vector<size_t> points = {})
        : bytes_(std::move(bytes)), piece_(piece), points_(std::move(points)) {}

    Result<size_t> read(std::span<std::byte> buf) override {
        size_t n = std::min({buf.size(), piece_, bytes_.size() - pos_});
        std::memcpy(buf.data(), bytes_.data() + pos_, n);
        pos_ += n;
        at_point_ = n > 0 && std::find(points_.begin(), points_.end(), pos_) != points_.end();
        return n;
    }
    bool at_resume_point() const override { return at_point_; }
    size_t position() const { return pos_; }

private:
    std::string bytes_;
    size_t piece_;
    std::vector<size_t> points_;
    size_t pos_ = 0;
    bool at_point_ = false;
};

// A walker over an uncompressed tar in memory whose resume offsets are the
// decompressed positions (for tests of callers of the walker interface).
class MemoryTarWalker final : public TarWalker {
public:
    MemoryTarWalker(std::string bytes, size_t piece, std::vector<size_t> points)
        : source_(std::move(bytes), piece, std::move(points)) {}

    Result<TarEvent> next_event(uint64_t max) override { return advance_tar_walker(walk_, source_, max); }
    Result<TarResumePoint> resume_point() const override {
        JournalTarAt at = walk_.journal_position();
        StreamPoint point;
        point.tar_pos = walk_.tar_pos();
        point.at = at.at;
        return TarResumePoint{at.written, source_.position() * 8, point};
    }
    std::optional<uint64_t> resume_offset() const override {
        if (offsets_.empty()) return source_.position();
        return offsets_[std::min(asked_++, offsets_.size() - 1)];
    }
    // Answers resume_offset with these values in turn, the last one repeated.
    void set_resume_offsets(std::vector<std::optional<uint64_t>> offsets) { offsets_ = std::move(offsets); }

private:
    TarWalk walk_;
    MemoryDecompressor source_;
    std::vector<std::optional<uint64_t>> offsets_;
    mutable size_t asked_ = 0;
};

}  // namespace vantrel::testing
