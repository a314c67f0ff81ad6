/*
 * Turns a Journal into JSON text and back. On the way out, write_journal walks the record once,
 * feeding a JsonWriter, and serialize_journal hands the text over only if every step succeeded. On
 * the way in, deserialize_journal parses the text into a JsonValue tree, and read_journal picks
 * the fields out of it through the shape tables below. Those tables tie the two halves together: a
 * key has to be spelled the same in the writer and in its table, and its place in the table is the
 * index the reader uses.
 */
#include "core/journal/journal_record.h"

#include "core/journal/json_writer.h"

namespace vantrel {
namespace {

// The order is part of the reader: read_journal takes f[0] to f[20] by position here, so a field
// inserted in the middle shifts all later indexes. Required fields come first, because a record
// given as a JSON array fills the slots from the front.
constexpr JsonField kJournalFields[] = {
    {"version", true},       {"format", true},        {"parts", true},        {"tail_start", true},
    {"tail_crc", true},      {"output", true},        {"total_size", true},   {"committed_len", true},
    {"links", true},         {"resume", false},       {"done", false},        {"restoring", false},
    {"keep", false},         {"replace", false},      {"case_folders", false}, {"case_beyond_ascii", false},
    {"folders", false},      {"folders_left", false}, {"only", false},         {"unix_zip_names", false},
    {"host_zip_names", false},
};
// The 9 is the number of required fields, the shortest array read_record accepts. A smaller number
// would let read_journal dereference a null slot.
constexpr JsonRecordShape kJournalShape = {"struct Journal", kJournalFields, 9};

constexpr JsonField kLinkFields[] = {{"path", true}, {"target", true}, {"hard", true}};
constexpr JsonRecordShape kLinkShape = {"struct Link", kLinkFields, 3};

// Only "moved" is required, so the array form may hold one to three items.
constexpr JsonField kReplaceFields[] = {{"moved", true}, {"keep", false}, {"both", false}};
constexpr JsonRecordShape kReplaceShape = {"struct Replace", kReplaceFields, 1};

constexpr JsonField kSavedFields[] = {{"count", true}, {"crc", true}};
constexpr JsonRecordShape kSavedShape = {"struct Saved", kSavedFields, 2};

void write_path_list(JsonWriter& out, const std::vector<std::string>& list) {
    out.begin_array();
    for (const std::string& s : list) out.path(s);
    out.end_array();
}

// Optional members are left out when they hold their default, and read_journal leaves the same
// default in place when a key is absent. The version is written as the record carries it;
// journal_format_for is not consulted here. An error return leaves the writer with an unfinished
// object.
Status write_journal(JsonWriter& out, const Journal& j) {
    out.begin_object();
    out.key("version");
    out.number(j.version);
    out.key("format");
    VT_TRY(out.string(j.format));
    out.key("parts");
    out.begin_array();
    for (const JournalPart& part : j.parts) {
        out.begin_array();
        VT_TRY(out.string(part.path.native()));
        out.number(part.size);
        out.end_array();
    }
    out.end_array();
    out.key("tail_start");
    out.number(j.tail_start);
    out.key("tail_crc");
    out.number(j.tail_crc);
    out.key("output");
    VT_TRY(out.string(j.output.native()));
    out.key("total_size");
    out.number(j.total_size);
    out.key("committed_len");
    out.number(j.committed_len);
    out.key("links");
    out.begin_array();
    for (const Link& link : j.links) {
        out.begin_object();
        out.key("path");
        // Link paths go through path(), which has no failure to check, whereas the volume and
        // output paths go through string(), which can refuse them.
        out.path(link.path);
        out.key("target");
        out.path(link.target);
        out.key("hard");
        out.boolean(link.hard);
        out.end_object();
    }
    out.end_array();
    out.key("resume");
    VT_TRY(write_resume(out, j.resume));
    if (j.done) {
        out.key("done");
        out.boolean(true);
    }
    // An engaged but empty list is still written, as [], so it reads back as engaged rather than
    // absent. A range with offset 10 and bytes 1 and 255 becomes [10,[1,255]].
    if (j.restoring) {
        out.key("restoring");
        out.begin_array();
        for (const RestoreRange& range : *j.restoring) {
            out.begin_array();
            out.number(range.offset);
            out.begin_array();
            for (uint8_t b : range.bytes) out.number(b);
            out.end_array();
            out.end_array();
        }
        out.end_array();
    }
    if (j.keep) {
        out.key("keep");
        out.boolean(true);
    }
    if (j.replace) {
        out.key("replace");
        out.begin_object();
        out.key("moved");
        out.boolean(j.replace->moved);
        // Empty lists are dropped, so a Replace with neither list is written as "moved" alone.
        if (!j.replace->keep.empty()) {
            out.key("keep");
            write_path_list(out, j.replace->keep);
        }
        if (!j.replace->both.empty()) {
            out.key("both");
            write_path_list(out, j.replace->both);
        }
        out.end_object();
    }
    if (!j.case_folders.empty()) {
        out.key("case_folders");
        write_path_list(out, j.case_folders);
    }
    if (j.case_beyond_ascii) {
        out.key("case_beyond_ascii");
        out.boolean(true);
    }
    if (j.folders) {
        out.key("folders");
        out.begin_object();
        out.key("count");
        out.number(j.folders->count);
        out.key("crc");
        out.number(j.folders->crc);
        out.end_object();
    }
    if (j.folders_left) {
        out.key("folders_left");
        out.boolean(true);
    }
    // The test is for presence, not for content: an empty selection is kept apart from no
    // selection at all.
    if (j.only) {
        out.key("only");
        write_path_list(out, *j.only);
    }
    if (j.unix_zip_names) {
        out.key("unix_zip_names");
        out.boolean(true);
    }
    if (j.host_zip_names) {
        out.key("host_zip_names");
        out.boolean(true);
    }
    out.end_object();
    return {};
}

Result<JournalPart> read_part(const JsonValue& value) {
    auto pair = VT_TRY(read_pair(value));
    JournalPart part;
    part.path = VT_TRY(read_string(*pair[0]));
    part.size = VT_TRY(read_u64(*pair[1]));
    return part;
}

Result<RestoreRange> read_restore_range(const JsonValue& value) {
    auto pair = VT_TRY(read_pair(value));
    RestoreRange range;
    range.offset = VT_TRY(read_u64(*pair[0]));
    auto bytes = VT_TRY(read_array(*pair[1]));
    range.bytes.reserve(bytes.size());
    for (const JsonValue& b : bytes) range.bytes.push_back(VT_TRY(read_u8(b)));
    return range;
}

// The pointers in f point into value, so they serve only while the parsed tree lives; the reads
// copy what the Link keeps.
Result<Link> read_link(const JsonValue& value) {
    auto f = VT_TRY(read_record(value, kLinkShape));
    Link link;
    link.path = VT_TRY(read_path(*f[0]));
    link.target = VT_TRY(read_path(*f[1]));
    link.hard = VT_TRY(read_bool(*f[2]));
    return link;
}

Result<Replace> read_replace(const JsonValue& value) {
    auto f = VT_TRY(read_record(value, kReplaceShape));
    Replace r;
    r.moved = VT_TRY(read_bool(*f[0]));
    if (f[1]) r.keep = VT_TRY(read_path_list(*f[1]));
    if (f[2]) r.both = VT_TRY(read_path_list(*f[2]));
    return r;
}

Result<Saved> read_saved(const JsonValue& value) {
    auto f = VT_TRY(read_record(value, kSavedShape));
    Saved s;
    s.count = VT_TRY(read_u64(*f[0]));
    s.crc = VT_TRY(read_u32(*f[1]));
    return s;
}

// Reads the items in order and stops at the first that fails, returning its error and no partial
// list.
template <typename T, typename ReadOne>
Result<std::vector<T>> read_list(const JsonValue& value, ReadOne read_one) {
    auto items = VT_TRY(read_array(value));
    std::vector<T> out;
    out.reserve(items.size());
    for (const JsonValue& item : items) out.push_back(VT_TRY(read_one(item)));
    return out;
}

}  // namespace

// Tested from the highest number down, so the newest feature in use decides. A journal with both
// keep and folders gets 8, not 4; a replace with both lists empty gets 5, and one with either list
// filled gets 6. With none of these set the result is 3.
uint32_t journal_format_for(const Journal& j) {
    if (j.host_zip_names) return 11;
    if (j.unix_zip_names) return 10;
    if (j.only) return 9;
    if (j.folders) return 8;
    if (!j.case_folders.empty()) return 7;
    if (j.replace) return j.replace->keep.empty() && j.replace->both.empty() ? 5 : 6;
    if (j.keep) return 4;
    return 3;
}

Result<std::string> serialize_journal(const Journal& journal) {
    JsonWriter out;
    VT_TRY(write_journal(out, journal));
    // Reached only after the whole record was written, so a half-built text never leaves this
    // function.
    return out.take();
}

Result<Journal> read_journal(const JsonValue& value) {
    // read_record has already refused a record that lacks a required field, which is why f[0] to
    // f[8] are dereferenced unchecked while the later slots are tested first.
    auto f = VT_TRY(read_record(value, kJournalShape));
    Journal j;
    j.version = VT_TRY(read_u32(*f[0]));
    j.format = VT_TRY(read_string(*f[1]));
    j.parts = VT_TRY(read_list<JournalPart>(*f[2], read_part));
    j.tail_start = VT_TRY(read_u64(*f[3]));
    j.tail_crc = VT_TRY(read_u32(*f[4]));
    j.output = VT_TRY(read_string(*f[5]));
    j.total_size = VT_TRY(read_u64(*f[6]));
    j.committed_len = VT_TRY(read_u64(*f[7]));
    j.links = VT_TRY(read_list<Link>(*f[8], read_link));
    if (f[9]) j.resume = VT_TRY(read_resume(*f[9]));
    if (f[10]) j.done = VT_TRY(read_bool(*f[10]));
    if (const JsonValue* v = present(f[11])) j.restoring = VT_TRY(read_list<RestoreRange>(*v, read_restore_range));
    if (f[12]) j.keep = VT_TRY(read_bool(*f[12]));
    if (const JsonValue* v = present(f[13])) j.replace = VT_TRY(read_replace(*v));
    if (f[14]) j.case_folders = VT_TRY(read_path_list(*f[14]));
    if (f[15]) j.case_beyond_ascii = VT_TRY(read_bool(*f[15]));
    if (const JsonValue* v = present(f[16])) j.folders = VT_TRY(read_saved(*v));
    if (f[17]) j.folders_left = VT_TRY(read_bool(*f[17]));
    if (const JsonValue* v = present(f[18])) j.only = VT_TRY(read_path_list(*v));
    if (f[19]) j.unix_zip_names = VT_TRY(read_bool(*f[19]));
    if (f[20]) j.host_zip_names = VT_TRY(read_bool(*f[20]));
    return j;
}

Result<Journal> deserialize_journal(std::string_view text) {
    // The tree has to outlive read_journal, which works through pointers into it; the Journal it
    // returns owns its data.
    JsonValue value = VT_TRY(parse_json(text));
    return read_journal(value);
}

}  // namespace vantrel
