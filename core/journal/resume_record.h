// The resume point inside the entry being written, stored under the journal's
// key "resume", with the compressed tar stream's state when there is one.
#pragma once

#include "core/journal/json_reader.h"
#include "core/journal/json_writer.h"
#include "core/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vantrel {

enum class StreamKind { Gzip, Xz, Bzip2, Zstd };

// Where the tar walk stands at a resume point.
struct TarAt {
    struct Boundary {
        bool operator==(const Boundary&) const = default;
    };
    struct File {
        std::string path;
        uint64_t size = 0;
        std::optional<uint32_t> mode;
        std::optional<int64_t> mtime;  // whole seconds since 1970, UTC
        uint64_t data_start = 0;
        uint32_t mtime_nanoseconds = 0;  // after mtime's second
        bool operator==(const File&) const = default;
    };
    struct Skip {
        uint64_t left = 0;
        bool operator==(const Skip&) const = default;
    };
    struct End {
        bool operator==(const End&) const = default;
    };

    std::variant<Boundary, File, Skip, End> value;
    bool operator==(const TarAt&) const = default;
};

// The decompressor's and the tar walk's state at a resume point.
struct StreamPoint {
    StreamKind kind = StreamKind::Gzip;
    bool member_start = false;
    uint32_t member_crc = 0;
    uint64_t member_len = 0;
    std::vector<uint8_t> window;
    uint64_t block = 0;
    std::optional<uint8_t> level;
    std::optional<uint32_t> combined_crc;
    uint64_t tar_pos = 0;
    TarAt at;
    bool operator==(const StreamPoint&) const = default;
};

struct Resume {
    uint64_t unit = 0;
    uint64_t written = 0;
    uint64_t bit = 0;
    uint32_t crc = 0;
    std::optional<StreamPoint> stream;
    bool operator==(const Resume&) const = default;
};

std::string_view stream_kind_name(StreamKind kind);

// Writes the value of the key "resume": null when there is no point.
Status write_resume(JsonWriter& out, const std::optional<Resume>& resume);

// Readers of the journal's values; null gives none where the value is optional.
Result<std::optional<Resume>> read_resume(const JsonValue& value);
Result<std::optional<StreamPoint>> read_stream_point(const JsonValue& value);
Result<StreamKind> read_stream_kind(const JsonValue& value);
Result<TarAt> read_tar_at(const JsonValue& value);

}  // namespace vantrel
