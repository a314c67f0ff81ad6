/*
 * Converts a resume point to and from its JSON value, nesting the stream's state and, inside that,
 * the tar walk's position. Writers append to the caller's JsonWriter and may leave out fields that
 * hold their default; readers put those defaults back, so both sides must change together. Each
 * reader has read_record lay the fields out in the order of a table and then picks them by index.
 * The first failure at any depth ends the whole conversion through VT_TRY.
 */
#include "core/journal/resume_record.h"

#include <fmt/format.h>

#include <array>

namespace vantrel {
namespace {

// Indexed by the StreamKind value when writing and searched for it when reading, so the order must
// match the enum. The names are stored text: changing one makes journals that hold it unreadable.
constexpr std::array<std::string_view, 4> kStreamKindNames = {"gzip", "xz", "bzip2", "zstd"};

// A row's position is the index read_resume uses, and also the place of the value in the array
// form, so rows can't be reordered alone.
constexpr JsonField kResumeFields[] = {
    {"unit", true}, {"written", true}, {"bit", true}, {"crc", true}, {"stream", false},
};
// An object may leave out "stream", but the array form must hold all five values, with null
// standing for no stream.
constexpr JsonRecordShape kResumeShape = {"struct Resume", kResumeFields, 5};

constexpr JsonField kStreamPointFields[] = {
    {"kind", false},   {"member_start", false}, {"member_crc", false}, {"member_len", false},
    {"window", false}, {"block", false},        {"level", false},      {"combined_crc", false},
    {"tar_pos", true}, {"at", true},
};
constexpr JsonRecordShape kStreamPointShape = {"struct StreamPoint", kStreamPointFields, 10};

constexpr JsonField kTarFileFields[] = {
    {"path", true}, {"size", true}, {"mode", false}, {"mtime", false}, {"data_start", true}, {"mtime_ns", false},
};
// Five of the six fields: the array form may stop before mtime_ns, which comes last for that
// reason.
constexpr JsonRecordShape kTarFileShape = {"struct variant TarAt::File", kTarFileFields, 5};

constexpr JsonField kTarSkipFields[] = {{"left", true}};
constexpr JsonRecordShape kTarSkipShape = {"struct variant TarAt::Skip", kTarSkipFields, 1};

constexpr std::string_view kTarAtVariants = "`boundary`, `file`, `skip`, `end`";

// States without data become bare strings, the others an object with one key naming the state,
// such as {"skip":{"left":512}}.
Status write_tar_at(JsonWriter& out, const TarAt& at) {
    if (std::holds_alternative<TarAt::Boundary>(at.value)) return out.string("boundary");
    if (std::holds_alternative<TarAt::End>(at.value)) return out.string("end");
    out.begin_object();
    if (const auto* file = std::get_if<TarAt::File>(&at.value)) {
        out.key("file");
        out.begin_object();
        out.key("path");
        out.path(file->path);
        out.key("size");
        out.number(file->size);
        out.key("mode");
        // Unknown mode and mtime are written as null, not left out, so both keys are present in
        // each file record.
        if (file->mode) out.number(*file->mode);
        else out.null();
        out.key("mtime");
        if (file->mtime) out.signed_number(*file->mtime);
        else out.null();
        out.key("data_start");
        out.number(file->data_start);
        // Left out when zero, which is what read_tar_file gives for a missing key.
        if (file->mtime_nanoseconds != 0) {
            out.key("mtime_ns");
            out.number(file->mtime_nanoseconds);
        }
        out.end_object();
    } else {
        out.key("skip");
        out.begin_object();
        out.key("left");
        out.number(std::get<TarAt::Skip>(at.value).left);
        out.end_object();
    }
    out.end_object();
    return {};
}

// On failure the object stays open in the buffer, so the caller must discard the text once an
// error comes back.
Status write_stream_point(JsonWriter& out, const StreamPoint& sp) {
    out.begin_object();
    // Gzip is the default of StreamPoint::kind, so a record without "kind" reads back as gzip.
    if (sp.kind != StreamKind::Gzip) {
        out.key("kind");
        VT_TRY(out.string(stream_kind_name(sp.kind)));
    }
    out.key("member_start");
    out.boolean(sp.member_start);
    out.key("member_crc");
    out.number(sp.member_crc);
    out.key("member_len");
    out.number(sp.member_len);
    out.key("window");
    out.hex(sp.window);
    if (sp.block != 0) {
        out.key("block");
        out.number(sp.block);
    }
    // Tests whether a level is set, not its value: level 0 is written, while an unset one leaves
    // no key. The same holds for combined_crc below.
    if (sp.level) {
        out.key("level");
        out.number(*sp.level);
    }
    if (sp.combined_crc) {
        out.key("combined_crc");
        out.number(*sp.combined_crc);
    }
    out.key("tar_pos");
    out.number(sp.tar_pos);
    out.key("at");
    VT_TRY(write_tar_at(out, sp.at));
    out.end_object();
    return {};
}

Result<TarAt::File> read_tar_file(const JsonValue& value) {
    auto f = VT_TRY(read_record(value, kTarFileShape));
    TarAt::File file;
    // Required fields can be dereferenced directly, since read_record has already refused a record
    // that lacks them.
    file.path = VT_TRY(read_path(*f[0]));
    file.size = VT_TRY(read_u64(*f[1]));
    // Null and absent both leave the optional empty, matching the null that write_tar_at stores.
    if (const JsonValue* mode = present(f[2])) file.mode = VT_TRY(read_u32(*mode));
    if (const JsonValue* mtime = present(f[3])) file.mtime = VT_TRY(read_i64(*mtime));
    file.data_start = VT_TRY(read_u64(*f[4]));
    // Only absence is skipped here; a null is handed to read_u32 like any other value.
    if (f[5]) {
        file.mtime_nanoseconds = VT_TRY(read_u32(*f[5]));
        // The fraction must stay below one second: 999999999 passes, 1000000000 is refused. It
        // also needs an mtime to refine, so even a stored 0 is refused without one.
        if (file.mtime_nanoseconds > 999'999'999 || !file.mtime) return json_error("invalid value: mtime_ns");
    }
    return file;
}

Result<TarAt::Skip> read_tar_skip(const JsonValue& value) {
    auto f = VT_TRY(read_record(value, kTarSkipShape));
    return TarAt::Skip{VT_TRY(read_u64(*f[0]))};
}

EngineError unknown_variant(std::string_view name, std::string_view expected) {
    return json_error(fmt::format("unknown variant `{}`, expected one of {}", name, expected));
}

}  // namespace

// The kind must be one of the enum's values, as the index is not checked.
std::string_view stream_kind_name(StreamKind kind) { return kStreamKindNames[static_cast<size_t>(kind)]; }

Status write_resume(JsonWriter& out, const std::optional<Resume>& resume) {
    if (!resume) {
        out.null();
        return {};
    }
    out.begin_object();
    out.key("unit");
    out.number(resume->unit);
    out.key("written");
    out.number(resume->written);
    out.key("bit");
    out.number(resume->bit);
    out.key("crc");
    out.number(resume->crc);
    if (resume->stream) {
        out.key("stream");
        VT_TRY(write_stream_point(out, *resume->stream));
    }
    out.end_object();
    return {};
}

// Null is a valid answer, no resume point, and comes back as a success holding an empty optional;
// callers must tell it from an error.
Result<std::optional<Resume>> read_resume(const JsonValue& value) {
    if (value.is_null()) return std::optional<Resume>();
    auto f = VT_TRY(read_record(value, kResumeShape));
    Resume r;
    r.unit = VT_TRY(read_u64(*f[0]));
    r.written = VT_TRY(read_u64(*f[1]));
    r.bit = VT_TRY(read_u64(*f[2]));
    r.crc = VT_TRY(read_u32(*f[3]));
    // An absent stream leaves r.stream empty, and a null one does too, through the first check in
    // read_stream_point.
    if (f[4]) r.stream = VT_TRY(read_stream_point(*f[4]));
    return std::optional<Resume>(std::move(r));
}

Result<std::optional<StreamPoint>> read_stream_point(const JsonValue& value) {
    if (value.is_null()) return std::optional<StreamPoint>();
    auto f = VT_TRY(read_record(value, kStreamPointShape));
    StreamPoint sp;
    // Fields that are absent keep the initial values of StreamPoint, so a missing window is empty
    // and a missing block is 0. Only tar_pos and at are required.
    if (f[0]) sp.kind = VT_TRY(read_stream_kind(*f[0]));
    if (f[1]) sp.member_start = VT_TRY(read_bool(*f[1]));
    if (f[2]) sp.member_crc = VT_TRY(read_u32(*f[2]));
    if (f[3]) sp.member_len = VT_TRY(read_u64(*f[3]));
    if (f[4]) sp.window = VT_TRY(read_hex_bytes(*f[4]));
    if (f[5]) sp.block = VT_TRY(read_u64(*f[5]));
    if (const JsonValue* level = present(f[6])) sp.level = VT_TRY(read_u8(*level));
    if (const JsonValue* crc = present(f[7])) sp.combined_crc = VT_TRY(read_u32(*crc));
    sp.tar_pos = VT_TRY(read_u64(*f[8]));
    sp.at = VT_TRY(read_tar_at(*f[9]));
    return std::optional<StreamPoint>(std::move(sp));
}

// Accepts the name alone, "xz", or as the single key of an object with a null value, {"xz":null};
// write_stream_point produces the first form.
Result<StreamKind> read_stream_kind(const JsonValue& value) {
    static constexpr std::string_view kExpected = "`gzip`, `xz`, `bzip2`, `zstd`";
    const std::string* name = nullptr;
    if (value.type == JsonValue::Type::String) {
        name = &value.text;
    } else if (value.type == JsonValue::Type::Object && value.members.size() == 1) {
        name = &value.members[0].key;
        if (!value.members[0].value.is_null()) return json_invalid_type(value.members[0].value, "unit variant");
    } else {
        return json_invalid_type(value, "enum StreamKind");
    }
    // The position of the match is the enum value: "bzip2" is found at 2, which is
    // StreamKind::Bzip2.
    for (size_t i = 0; i < kStreamKindNames.size(); ++i)
        if (*name == kStreamKindNames[i]) return static_cast<StreamKind>(i);
    return unknown_variant(*name, kExpected);
}

Result<TarAt> read_tar_at(const JsonValue& value) {
    if (value.type == JsonValue::Type::String) {
        if (value.text == "boundary") return TarAt{TarAt::Boundary{}};
        if (value.text == "end") return TarAt{TarAt::End{}};
        // Known names, but these states carry data that a bare string can't hold, so they get
        // their own error instead of "unknown variant".
        if (value.text == "file" || value.text == "skip")
            return json_error("invalid type: unit variant, expected struct variant");
        return unknown_variant(value.text, kTarAtVariants);
    }
    if (value.type != JsonValue::Type::Object) return json_invalid_type(value, "enum TarAt");
    // The single key selects the state, so an empty object or one with two keys is ambiguous and
    // refused.
    if (value.members.size() != 1) return json_invalid_type(value, "map with a single key");
    const JsonMember& m = value.members[0];
    if (m.key == "file") return TarAt{VT_TRY(read_tar_file(m.value))};
    if (m.key == "skip") return TarAt{VT_TRY(read_tar_skip(m.value))};
    // The object form of the states without data, {"end":null}; any value but null is refused.
    if (m.key == "boundary" || m.key == "end") {
        if (!m.value.is_null()) return json_invalid_type(m.value, "unit variant");
        return m.key == "end" ? TarAt{TarAt::End{}} : TarAt{TarAt::Boundary{}};
    }
    return unknown_variant(m.key, kTarAtVariants);
}

}  // namespace vantrel
