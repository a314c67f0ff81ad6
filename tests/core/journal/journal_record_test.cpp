/*
 * Pins the JSON form of a Journal from both sides: what serialize_journal writes is compared byte
 * for byte, deserialize_journal is fed valid, unusual and broken text, and values are sent through
 * both and compared. Most tables pair a case name with an edit applied to a small base journal, so
 * a case states just what differs from that base. kFresh spells out the same base as text, so it
 * and fresh_journal have to change together. The last test covers journal_format_for, which picks
 * a number from the fields in use.
 */
#include "core/journal/journal_record.h"

#include <gtest/gtest.h>

#include <limits>

namespace vantrel {
namespace {

// Optional fields keep their defaults here, which is why the text of this journal ends after
// "resume":null. The literals reappear in kFresh and in the expected texts, so changing one number
// breaks those comparisons.
Journal fresh_journal() {
    Journal j;
    j.version = 3;
    j.format = "zip";
    j.parts = {{"/a/game.zip", 1000}};
    j.tail_start = 900;
    j.tail_crc = 12345;
    j.output = "/out";
    j.total_size = 5000;
    j.committed_len = 1000;
    return j;
}

// Fills the optional fields with values that are hard to carry: integer limits, quotes, a tab, an
// empty name and an empty byte list. unix_zip_names and host_zip_names stay at their defaults; the
// zip_name_rules case turns those on.
Journal full_journal() {
    Journal j = fresh_journal();
    j.version = 9;
    j.format = "split-zip";
    // The second size is 2^64 - 11, so together with the 10 before it the parts add up to exactly
    // 2^64 - 1, the committed_len set below. A reader that went through double would lose the low
    // digits of 18446744073709551605.
    j.parts = {{"/d/x.z01", 10}, {"/d/x.zip", std::numeric_limits<uint64_t>::max() - 10}};
    // The literal holds two backslashes before "deep", which become four in the JSON text, while
    // the two bytes of ë pass through unescaped.
    j.output = "C:\\Users\\Zoë\\out dir\\\\deep";
    j.committed_len = std::numeric_limits<uint64_t>::max();
    j.links = {{"a/l", "../t", false}, {"b/h", "a/f", true}};
    // Positional values are unit, written, bit, crc and stream. The crc is the largest u32, one
    // below the value that the reader refuses.
    j.resume = Resume{7, 8, 72, 4294967295u, std::nullopt};
    j.done = true;
    // The second range has no bytes and still has to be written, as [42,[]], so that an empty
    // range is not lost.
    j.restoring = std::vector<RestoreRange>{{0, {0, 255, 7}}, {42, {}}};
    j.keep = true;
    j.replace = Replace{true, {"k/1", "k/2"}, {"b\"q"}};
    j.case_folders = {"", "Dir/Sub"};
    j.case_beyond_ascii = true;
    j.folders = Saved{3, 77};
    j.folders_left = true;
    j.only = std::vector<std::string>{"x/y", "tab\there"};
    return j;
}

using Edit = void (*)(Journal&);

// Edit is a plain function pointer, so the lambdas in the tables cannot capture anything. An edit
// receives the fresh journal and may change a field or replace the whole value.
struct RoundTrip {
    const char* name;
    Edit edit;
};

// Every optional key present and absent, one at a time from both ends.
const RoundTrip kRoundTrips[] = {
    {"fresh", [](Journal&) {}},
    {"full", [](Journal& j) { j = full_journal(); }},
    {"full_without_resume", [](Journal& j) { j = full_journal(); j.resume.reset(); }},
    {"full_without_restoring", [](Journal& j) { j = full_journal(); j.restoring.reset(); }},
    {"full_without_replace", [](Journal& j) { j = full_journal(); j.replace.reset(); }},
    {"full_without_folders", [](Journal& j) { j = full_journal(); j.folders.reset(); }},
    {"full_without_only", [](Journal& j) { j = full_journal(); j.only.reset(); }},
    {"full_flags_false",
     [](Journal& j) {
         // This assignment overwrites the whole journal, so the flags have to be cleared after it.
         // False flags and an empty case_folders are left out of the text, so the case shows that
         // their absence reads back as the same values.
         j = full_journal();
         j.done = j.keep = j.case_beyond_ascii = j.folders_left = false;
         j.case_folders.clear();
     }},
    {"empty_restoring", [](Journal& j) { j.restoring = std::vector<RestoreRange>{}; }},
    {"empty_only", [](Journal& j) { j.only = std::vector<std::string>{}; }},
    {"zip_name_rules", [](Journal& j) { j.unix_zip_names = j.host_zip_names = true; }},
    {"replace_lists_empty", [](Journal& j) { j.replace = Replace{false, {}, {}}; }},
    {"no_parts", [](Journal& j) { j.parts.clear(); }},
    {"control_characters", [](Journal& j) { j.output = std::string("a\x01\x1f\b\f\r\n\x7f/\"\\", 12); }},
    // Entry names are bytes; those that are not UTF-8 come back as they were.
    {"names_not_utf8",
     [](Journal& j) {
         // These bytes break UTF-8 in different ways: ff and fe never occur in it, c0 af is an
         // overlong slash, and 80 is a continuation byte with no lead. Below, e2 82 stops short of
         // a three-byte character and ed a0 80 encodes a surrogate.
         j.links = {{"d/\xff", "f\xfe", true}, {"l\xc0\xaf", "\x80", false}};
         j.replace = Replace{true, {"k\xff"}, {"b\xe2\x82"}};
         j.case_folders = {"D\xed\xa0\x80"};
         StreamPoint sp;
         sp.tar_pos = 512;
         // A path nested in the resume point follows the same byte rule as link names, so it needs
         // its own check.
         sp.at = TarAt{TarAt::File{"f\xff", 1, std::nullopt, std::nullopt, 0}};
         j.resume = Resume{0, 0, 0, 0, sp};
     }},
    {"gzip_point",
     [](Journal& j) {
         StreamPoint sp;
         sp.window = {0, 1, 254, 255};
         sp.member_crc = 9;
         sp.member_len = 10;
         sp.tar_pos = 512;
         // Values are path, size, mode, mtime, data_start and mtime_ns. The last is the largest
         // nanosecond count below a full second, and the negative mtime shows that the field is
         // signed.
         sp.at = TarAt{TarAt::File{"dir/ü", 4096, 0644, -5, 1024, 999'999'999}};
         j.resume = Resume{0, 11, 9999, 0, sp};
     }},
};

class JournalRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Equality is judged on the Journal values, so this would still pass if writer and reader changed
// a key name together. The JournalText cases catch that.
TEST_P(JournalRoundTrip, ReadsBackEqual) {
    Journal j = fresh_journal();
    GetParam().edit(j);
    auto text = serialize_journal(j);
    // The check is fatal because the next line dereferences text.
    ASSERT_TRUE(text) << text.error().full_text();
    auto back = deserialize_journal(*text);
    ASSERT_TRUE(back) << back.error().full_text() << "\n" << *text;
    EXPECT_EQ(*back, j) << *text;
}

// The case name becomes part of the test name. GoogleTest rejects duplicates within one
// instantiation and characters other than letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Journals, JournalRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

struct ExactText {
    const char* name;
    Edit edit;
    const char* text;
};

const ExactText kExactTexts[] = {
    {"fresh", [](Journal&) {},
     R"({"version":3,"format":"zip","parts":[["/a/game.zip",1000]],"tail_start":900,"tail_crc":12345,)"
     R"("output":"/out","total_size":5000,"committed_len":1000,"links":[],"resume":null})"},
    {"every_optional_key", [](Journal& j) { j = full_journal(); },
     R"({"version":9,"format":"split-zip","parts":[["/d/x.z01",10],["/d/x.zip",18446744073709551605]],)"
     R"("tail_start":900,"tail_crc":12345,"output":"C:\\Users\\Zoë\\out dir\\\\deep",)"
     R"("total_size":5000,"committed_len":18446744073709551615,)"
     R"("links":[{"path":"a/l","target":"../t","hard":false},{"path":"b/h","target":"a/f","hard":true}],)"
     R"("resume":{"unit":7,"written":8,"bit":72,"crc":4294967295},"done":true,)"
     R"("restoring":[[0,[0,255,7]],[42,[]]],"keep":true,)"
     R"("replace":{"moved":true,"keep":["k/1","k/2"],"both":["b\"q"]},"case_folders":["","Dir/Sub"],)"
     R"("case_beyond_ascii":true,"folders":{"count":3,"crc":77},"folders_left":true,"only":["x/y","tab\there"]})"},
    {"empty_lists_present",
     [](Journal& j) {
         j.parts.clear();
         // An optional that holds an empty list differs from an unset one: restoring and only
         // appear as [], whereas the empty lists inside replace are dropped and just moved
         // remains.
         j.restoring = std::vector<RestoreRange>{};
         j.replace = Replace{false, {}, {}};
         j.only = std::vector<std::string>{};
     },
     R"({"version":3,"format":"zip","parts":[],"tail_start":900,"tail_crc":12345,"output":"/out",)"
     R"("total_size":5000,"committed_len":1000,"links":[],"resume":null,"restoring":[],)"
     R"("replace":{"moved":false},"only":[]})"},
    {"name_bytes", [](Journal& j) { j.links = {{"a\xff", "ok", true}}; },
     R"({"version":3,"format":"zip","parts":[["/a/game.zip",1000]],"tail_start":900,"tail_crc":12345,)"
     R"("output":"/out","total_size":5000,"committed_len":1000,)"
     R"("links":[{"path":{"bytes":"61ff"},"target":"ok","hard":true}],"resume":null})"},
    {"escapes", [](Journal& j) { j.output = std::string("\x01\x1f\b\t\n\f\r\x7f/", 9); },
     "{\"version\":3,\"format\":\"zip\",\"parts\":[[\"/a/game.zip\",1000]],\"tail_start\":900,"
     "\"tail_crc\":12345,\"output\":\"\\u0001\\u001f\\b\\t\\n\\f\\r\x7f/\",\"total_size\":5000,"
     "\"committed_len\":1000,\"links\":[],\"resume\":null}"},
};

class JournalText : public ::testing::TestWithParam<ExactText> {};

// Comparing the whole string fixes key order, spacing and escapes as well as the values.
TEST_P(JournalText, IsByteExact) {
    Journal j = fresh_journal();
    GetParam().edit(j);
    auto text = serialize_journal(j);
    ASSERT_TRUE(text) << text.error().full_text();
    EXPECT_EQ(*text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Journals, JournalText, ::testing::ValuesIn(kExactTexts),
                         [](const auto& info) { return std::string(info.param.name); });

// The output and part paths have no byte form to fall back on, unlike entry names, so bad UTF-8
// there makes serialization fail instead of changing the shape of the text.
TEST(JournalWriter, RefusesInvalidUtf8InTheArchiveAndDestinationPaths) {
    const Edit edits[] = {
        [](Journal& j) { j.output = "dir/\xed\xa0\x80name"; },  // an unpaired surrogate, encoded
        [](Journal& j) { j.parts[0].path = "\xff.zip"; },
    };
    for (Edit edit : edits) {
        Journal j = fresh_journal();
        edit(j);
        auto text = serialize_journal(j);
        ASSERT_FALSE(text);
        EXPECT_EQ(text.error().full_text(), "path contains invalid UTF-8 characters");
    }
}

// The closing brace is left off so that a case can append further keys before ending the object.
// It has to be defined above kRefusals, whose entries are built from it during static
// initialization, in order of definition.
const std::string kFresh =
    R"({"version":3,"format":"zip","parts":[["/a/game.zip",1000]],"tail_start":900,"tail_crc":12345,)"
    R"("output":"/out","total_size":5000,"committed_len":1000,"links":[],"resume":null)";

// error_part is looked for anywhere in the full message, so it can be shorter than the message.
// text is a std::string because many cases are assembled by concatenation.
struct Refusal {
    const char* name;
    std::string text;
    const char* error_part;
};

// The substr calls cut kFresh just before committed_len, or keep it from its first comma on, so
// one bad value replaces a good one. Numbers sit one past a limit: 18446744073709551616 for u64,
// 4294967296 for u32, 256 for u8. Bytes "61" are refused because they spell "a", which a plain
// string can hold, so such a name has one form. The 100000 brackets show that skipped unknown
// values still count towards the nesting limit.
const Refusal kRefusals[] = {
    {"duplicate_key", kFresh + R"(,"done":true,"done":true})", "duplicate field `done`"},
    {"duplicate_key_in_link", R"({"version":3,"format":"zip","parts":[],"tail_start":0,"tail_crc":0,)"
                              R"("output":"/o","total_size":0,"committed_len":0,)"
                              R"("links":[{"path":"a","path":"a","target":"b","hard":true}],"resume":null})",
     "duplicate field `path`"},
    {"missing_parts", R"({"version":3,"format":"zip","tail_start":0,"tail_crc":0,"output":"/o",)"
                      R"("total_size":0,"committed_len":0,"links":[]})",
     "missing field `parts`"},
    {"u64_plus_one", kFresh.substr(0, kFresh.find("\"committed_len\":1000")) +
                         R"("committed_len":18446744073709551616,"links":[]})",
     "expected u64"},
    {"negative", kFresh.substr(0, kFresh.find("\"committed_len\":1000")) + R"("committed_len":-1,"links":[]})",
     "invalid value: integer `-1`, expected u64"},
    {"fraction", kFresh.substr(0, kFresh.find("\"committed_len\":1000")) + R"("committed_len":1.0,"links":[]})",
     "invalid type: floating point"},
    {"exponent", kFresh.substr(0, kFresh.find("\"committed_len\":1000")) + R"("committed_len":1e3,"links":[]})",
     "invalid type: floating point"},
    {"u32_too_wide", R"({"version":4294967296)" + kFresh.substr(kFresh.find(',')) + "}",
     "invalid value: integer `4294967296`, expected u32"},
    {"restoring_byte_256", kFresh + R"(,"restoring":[[0,[256]]]})", "expected u8"},
    {"done_null", kFresh + R"(,"done":null})", "invalid type: null, expected a boolean"},
    {"case_folders_null", kFresh + R"(,"case_folders":null})", "invalid type: null"},
    {"replace_keep_null", kFresh + R"(,"replace":{"moved":true,"keep":null}})", "invalid type: null"},
    {"pair_too_short", R"({"version":3,"format":"zip","parts":[["/a"]],"tail_start":0,"tail_crc":0,)"
                       R"("output":"/o","total_size":0,"committed_len":0,"links":[]})",
     "invalid length 1, expected a tuple of size 2"},
    {"pair_too_long", R"({"version":3,"format":"zip","parts":[["/a",1,2]],"tail_start":0,"tail_crc":0,)"
                      R"("output":"/o","total_size":0,"committed_len":0,"links":[]})",
     "invalid length 3"},
    {"not_an_object", "[1,2]", "invalid length 2, expected struct Journal with 21 elements"},
    {"null_record", "null", "invalid type: null, expected struct Journal"},
    {"unpaired_surrogate_escape", kFresh + R"(,"only":["\ud800"]})", "surrogate"},
    // The byte form of a name holds what a string cannot, in one key.
    {"name_bytes_that_are_utf8", kFresh + R"(,"case_folders":[{"bytes":"61"}]})", "expected a string"},
    {"name_bytes_with_nul", kFresh + R"(,"case_folders":[{"bytes":"ff00"}]})", "expected a string"},
    {"name_bytes_not_hex", kFresh + R"(,"case_folders":[{"bytes":"fz"}]})", "invalid digit"},
    {"name_bytes_and_more", kFresh + R"(,"case_folders":[{"bytes":"ff","x":1}]})", "expected a string"},
    {"name_bytes_other_key", kFresh + R"(,"case_folders":[{"text":"ff"}]})", "expected a string"},
    {"trailing_garbage", kFresh + "} x", "syntax error"},
    {"flag_as_number", kFresh + R"(,"keep":1})", "expected a boolean"},
    {"deep_nesting_in_unknown_key", kFresh + R"(,"x":)" + std::string(100000, '[') + std::string(100000, ']') + "}",
     "recursion limit exceeded"},
};

class JournalRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(JournalRefusal, IsRefusedWithReason) {
    auto j = deserialize_journal(GetParam().text);
    ASSERT_FALSE(j) << GetParam().text;
    // The kind is checked besides the wording, so a failure of another kind with similar text does
    // not pass.
    EXPECT_TRUE(j.error().is(ErrorKind::Json));
    EXPECT_NE(j.error().full_text().find(GetParam().error_part), std::string::npos) << j.error().full_text();
}

INSTANTIATE_TEST_SUITE_P(Journals, JournalRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JournalReader, SkipsUnknownKeysAndReadsNullAsNone) {
    // Cutting the resume member off the end leaves that key absent, and the appended text then
    // adds an unknown nested key and explicit nulls. Absent and null both read as none for the
    // optional objects and lists used here, but flags and case_folders refuse null. Trailing
    // spaces and a newline are accepted.
    std::string text = kFresh.substr(0, kFresh.size() - std::string(R"(,"resume":null)").size()) +
                       R"(,"future":{"a":[1,{"b":null}],"c":-2.5},"replace":null,"only":null,)"
                       R"("folders":null,"restoring":null}  )" "\n";
    auto j = deserialize_journal(text);
    ASSERT_TRUE(j) << j.error().full_text();
    EXPECT_EQ(*j, fresh_journal());
}

TEST(JournalReader, AcceptsWhitespaceBetweenTokensAndArrayForm) {
    auto j = deserialize_journal(
        " { \"version\" : 3 ,\n\t\"format\":\"zip\", \"parts\" : [ [ \"/a/game.zip\" , 1000 ] ],"
        "\r\n\"tail_start\":900,\"tail_crc\":12345,\"output\":\"/out\",\"total_size\":5000,"
        "\"committed_len\":1000,\"links\":[]}");
    ASSERT_TRUE(j) << j.error().full_text();
    EXPECT_EQ(*j, fresh_journal());

    // In array form the values follow the order in which the keys are written. Eleven of the 21
    // elements are given, ending with resume as null and done as true; the ten left out take their
    // defaults.
    auto arr = deserialize_journal(R"([3,"zip",[["/a/game.zip",1000]],900,12345,"/out",5000,1000,[],null,true])");
    ASSERT_TRUE(arr) << arr.error().full_text();
    Journal expected = fresh_journal();
    expected.done = true;
    EXPECT_EQ(*arr, expected);
}

// The highest format demanded by a field in use wins. Several cases also set a field that needs a
// lower number, to show that it does not pull the result down.
TEST(JournalFormat, FollowsTheOptionalKeys) {
    struct Case {
        Edit edit;
        uint32_t format;
    };
    // Presence can be enough: an empty only list gives 9. Within replace the content matters,
    // since an entry in its third list raises the result from 5 to 6.
    const Case cases[] = {
        {[](Journal&) {}, 3},
        {[](Journal& j) { j.keep = true; }, 4},
        {[](Journal& j) { j.keep = true; j.replace = Replace{}; }, 5},
        {[](Journal& j) { j.replace = Replace{false, {}, {"b"}}; }, 6},
        {[](Journal& j) { j.replace = Replace{}; j.case_folders = {"x"}; }, 7},
        {[](Journal& j) { j.case_folders = {"x"}; j.folders = Saved{}; }, 8},
        {[](Journal& j) { j.folders = Saved{}; j.only = std::vector<std::string>{}; }, 9},
        {[](Journal& j) { j.only = std::vector<std::string>{}; j.unix_zip_names = true; }, 10},
        {[](Journal& j) { j.only = std::vector<std::string>{}; j.host_zip_names = true; }, 11},
    };
    for (const Case& c : cases) {
        Journal j = fresh_journal();
        c.edit(j);
        EXPECT_EQ(journal_format_for(j), c.format);
    }
}

}  // namespace
}  // namespace vantrel
