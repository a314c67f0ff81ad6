/*
 * Checks the JSON form of an optional Resume, including the stream position nested in it. The
 * write and read helpers wrap the JSON writer and parser, and the kCases table runs through both,
 * so one text serves as expected output and as input. Two further tests cover the reader alone:
 * spellings it accepts but that differ from the written form, and input it has to refuse with a
 * given message.
 */
#include "core/journal/resume_record.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

// Uses EXPECT_TRUE because the fatal ASSERT macros return void and cannot appear in a function
// that returns a string. After a failed write the text gathered so far is still returned.
std::string write(const std::optional<Resume>& r) {
    JsonWriter out;
    EXPECT_TRUE(write_resume(out, r));
    return out.take();
}

// Works in two stages: parse_json turns the text into a value, then read_resume checks field
// names, types and ranges. The refusals below concern the second stage, as their texts are
// well-formed JSON.
Result<std::optional<Resume>> read(std::string_view text) {
    JsonValue v = VT_TRY(parse_json(text));
    return read_resume(v);
}

// Sets the kind, the position and a tar_pos of 1536, three tar blocks of 512 bytes. Everything
// else keeps its default, so a case that needs a checksum, window or level sets it on the returned
// value.
StreamPoint point(StreamKind kind, TarAt at) {
    StreamPoint sp;
    sp.kind = kind;
    sp.tar_pos = 1536;
    sp.at = std::move(at);
    return sp;
}

// resume and text are two forms of one value, and the test converts in both directions.
struct Case {
    const char* name;
    std::optional<Resume> resume;
    const char* text;
};

// The texts show what is left out: kind for gzip, block when it is 0, mtime_ns when it is 0, and
// level and combined_crc when unset. Numbers are decimal, so mode 0644 appears as 420 and the bit
// position 8 * 5000 as 40000. Boundary and End are bare strings, while File and Skip wrap their
// fields in an object.
const Case kCases[] = {
    {"none", std::nullopt, "null"},
    {"stored", Resume{4096, 100, 8 * 5000, 77, std::nullopt},
     R"({"unit":4096,"written":100,"bit":40000,"crc":77})"},
    {"gzip_in_member",
     Resume{0, 12, 999, 0,
            [] {
                StreamPoint sp = point(StreamKind::Gzip, TarAt{TarAt::File{"d/f", 100, 0644, -1, 1024}});
                sp.member_crc = 5;
                sp.member_len = 6;
                // Two lowercase hex digits per byte, with the leading zero kept: 0a, ff, 00 gives
                // "0aff00".
                sp.window = {0x0a, 0xff, 0x00};
                return sp;
            }()},
     R"({"unit":0,"written":12,"bit":999,"crc":0,"stream":{"member_start":false,"member_crc":5,"member_len":6,)"
     R"("window":"0aff00","tar_pos":1536,"at":{"file":{"path":"d/f","size":100,"mode":420,"mtime":-1,)"
     R"("data_start":1024}}}})"},
    {"zstd_block_zero", Resume{0, 0, 80, 0, point(StreamKind::Zstd, TarAt{TarAt::Boundary{}})},
     R"({"unit":0,"written":0,"bit":80,"crc":0,"stream":{"kind":"zstd","member_start":false,"member_crc":0,)"
     R"("member_len":0,"window":"","tar_pos":1536,"at":"boundary"}})"},
    {"bzip2_level_zero",
     Resume{0, 0, 33, 0,
            [] {
                StreamPoint sp = point(StreamKind::Bzip2, TarAt{TarAt::Skip{17}});
                sp.member_start = true;
                // Zero is a set value here and has to be written; an unset level leaves the key
                // out, as the zstd case shows.
                sp.level = 0;
                sp.combined_crc = 4294967295u;
                return sp;
            }()},
     R"({"unit":0,"written":0,"bit":33,"crc":0,"stream":{"kind":"bzip2","member_start":true,"member_crc":0,)"
     R"("member_len":0,"window":"","level":0,"combined_crc":4294967295,"tar_pos":1536,"at":{"skip":{"left":17}}}})"},
    {"xz_file_without_mode",
     Resume{0, 0, 64, 0,
            [] {
                // Missing mode and mtime are written as null instead of being dropped, unlike the
                // optional fields of the stream around them.
                StreamPoint sp = point(StreamKind::Xz, TarAt{TarAt::File{"x", 1, std::nullopt, std::nullopt, 512}});
                sp.block = 3;
                return sp;
            }()},
     R"({"unit":0,"written":0,"bit":64,"crc":0,"stream":{"kind":"xz","member_start":false,"member_crc":0,)"
     R"("member_len":0,"window":"","block":3,"tar_pos":1536,"at":{"file":{"path":"x","size":1,"mode":null,)"
     R"("mtime":null,"data_start":512}}}})"},
    {"end", Resume{0, 0, 8, 0, point(StreamKind::Gzip, TarAt{TarAt::End{}})},
     R"({"unit":0,"written":0,"bit":8,"crc":0,"stream":{"member_start":false,"member_crc":0,"member_len":0,)"
     R"("window":"","tar_pos":1536,"at":"end"}})"},
};

class ResumeText : public ::testing::TestWithParam<Case> {};

TEST_P(ResumeText, WritesExactlyAndReadsBack) {
    EXPECT_EQ(write(GetParam().resume), GetParam().text);
    auto back = read(GetParam().text);
    ASSERT_TRUE(back) << back.error().full_text();
    // Both sides are optionals, so the "none" case compares two empty ones and needs no branch.
    EXPECT_EQ(*back, GetParam().resume);
}

INSTANTIATE_TEST_SUITE_P(Points, ResumeText, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ResumeReader, AcceptsTheOtherForms) {
    // Continues an open stream object with its last two keys, so a form supplies the text before
    // it and the value of at after it.
    const std::string tail = R"(,"tar_pos":1,"at":)";
    struct Form {
        std::string text;
        TarAt at;
        StreamKind kind;
    };
    // A variant without data may also be an object with a null value, as in {"xz":null}.
    // Structures may be arrays in field order: the ten stream elements end with tar_pos 1 and the
    // position, where {"skip":[5]} means left is 5. Omitted stream fields take defaults, which
    // makes the second form gzip.
    const Form forms[] = {
        {R"({"unit":0,"written":0,"bit":0,"crc":0,"stream":{"kind":{"xz":null})" + tail + R"({"boundary":null}}})",
         TarAt{TarAt::Boundary{}}, StreamKind::Xz},
        {R"({"unit":0,"written":0,"bit":0,"crc":0,"stream":{"window":"0A0a")" + tail + R"({"end":null}}})",
         TarAt{TarAt::End{}}, StreamKind::Gzip},
        {R"([0,0,0,0,["gzip",false,0,0,"",0,null,null,1,{"skip":[5]}]])", TarAt{TarAt::Skip{5}},
         StreamKind::Gzip},
    };
    for (const Form& f : forms) {
        auto r = read(f.text);
        ASSERT_TRUE(r) << f.text << ": " << r.error().full_text();
        // Both the Resume and its stream are optional, so both are tested before the lines below
        // dereference them.
        ASSERT_TRUE(*r && (*r)->stream);
        EXPECT_EQ((*r)->stream->at, f.at);
        EXPECT_EQ((*r)->stream->kind, f.kind);
    }
    // Hex input may mix letter case, although the writer uses lowercase: "0A0a" is the bytes 10
    // and 10.
    auto hex = read(R"({"unit":0,"written":0,"bit":0,"crc":0,"stream":{"window":"0A0a","tar_pos":1,"at":"end"}})");
    ASSERT_TRUE(hex);
    EXPECT_EQ((*hex)->stream->window, (std::vector<uint8_t>{10, 10}));
    // The keys are in reverse order with distinct values, so a reader that relied on position
    // would return 1, 2, 3, 4. A null stream counts as none and the unknown key is skipped.
    auto no_stream = read(R"({"crc":1,"bit":2,"written":3,"unit":4,"stream":null,"other":[1]})");
    ASSERT_TRUE(no_stream);
    EXPECT_EQ(*no_stream, (Resume{4, 3, 2, 1, std::nullopt}));
}

TEST(ResumeReader, RefusesWithReason) {
    // Opens a Resume object up to the value of stream; a case adds that value and the closing
    // brace.
    const std::string sp = R"({"unit":0,"written":0,"bit":0,"crc":0,"stream":)";
    struct Refusal {
        std::string text;
        const char* error;
    };
    // "+f" has to fail although common integer parsers take a leading sign. mtime_ns must stay
    // below 1000000000 and needs an mtime beside it, so the value 1 without one is refused. The
    // array form of Resume needs all five elements, even though the object form may omit stream.
    const Refusal refusals[] = {
        {R"({"unit":0,"written":0,"bit":0})", "missing field `crc`"},
        {R"({"unit":0,"unit":0,"written":0,"bit":0,"crc":0})", "duplicate field `unit`"},
        {sp + R"({"window":"abc","tar_pos":0,"at":"end"}})", "odd-length hex string"},
        {sp + R"({"window":"0g","tar_pos":0,"at":"end"}})", "invalid digit found in string"},
        {sp + R"({"window":"+f","tar_pos":0,"at":"end"}})", "invalid digit found in string"},
        {sp + R"({"tar_pos":0,"at":"file"}})", "expected struct variant"},
        {sp + R"({"tar_pos":0,"at":"middle"}})",
         "unknown variant `middle`, expected one of `boundary`, `file`, `skip`, `end`"},
        {sp + R"({"kind":"lz4","tar_pos":0,"at":"end"}})",
         "unknown variant `lz4`, expected one of `gzip`, `xz`, `bzip2`, `zstd`"},
        {sp + R"({"level":256,"tar_pos":0,"at":"end"}})", "expected u8"},
        {sp + R"({"tar_pos":0}})", "missing field `at`"},
        {sp + R"({"tar_pos":0,"at":{"skip":{"left":1},"end":null}}})", "map with a single key"},
        {"[0,0,0,0]", "invalid length 4, expected struct Resume with 5 elements"},
        {sp + "[null,null,null]}", "invalid length 3, expected struct StreamPoint with 10 elements"},
        {sp + R"({"tar_pos":0,"at":{"file":["p",1]}}})", "expected struct variant TarAt::File with 6 elements"},
        {sp + R"({"tar_pos":0,"at":{"skip":[]}}})", "expected struct variant TarAt::Skip with 1 element"},
        {sp + R"({"tar_pos":0,"at":{"file":{"path":"p","size":1,"mtime":5,"data_start":0,"mtime_ns":1000000000}}}})",
         "invalid value: mtime_ns"},
        {sp + R"({"tar_pos":0,"at":{"file":{"path":"p","size":1,"data_start":0,"mtime_ns":1}}}})",
         "invalid value: mtime_ns"},
        {R"({"unit":0,"written":0,"bit":0,"crc":4294967296})", "expected u32"},
    };
    for (const Refusal& r : refusals) {
        auto got = read(r.text);
        ASSERT_FALSE(got) << r.text;
        EXPECT_NE(got.error().full_text().find(r.error), std::string::npos)
            << r.text << " gave " << got.error().full_text();
    }
}

}  // namespace
}  // namespace vantrel
