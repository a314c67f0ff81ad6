// Writes seed inputs for the record readers' fuzz targets, made by our own
// writers, so each run starts from records that read:
//   fuzz_seeds <target> <folder>
#include "core/journal/file_bytes.h"
#include "core/journal/folders_file.h"
#include "core/journal/journal_record.h"
#include "core/session/outputs_record.h"
#include "gui/settings/settings_file.h"

#include <cstdio>
#include <fmt/format.h>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace vantrel;

// Three journals: a bare one, one with the optional records filled in, and a finished one. The
// results are unwrapped unchecked, so each must be a record the writer accepts.
std::vector<std::string> journals() {
    Journal plain;
    plain.format = "tar";
    plain.parts = {{"/data/archive.tar", 10240}};
    plain.tail_start = 10240;
    plain.output = "/data/archive";
    plain.total_size = 10240;
    plain.committed_len = 10240;

    // Starts as a copy of plain, so whatever is not assigned below keeps plain's value.
    Journal busy = plain;
    busy.format = "tar.gz";
    busy.parts = {{"/data/a.7z.001", 65536}, {"/data/a.7z.002", 1000}};
    busy.committed_len = 40000;
    busy.links = {{"d/l", "a", false}, {"d/h", "a", true}};
    StreamPoint point;
    point.member_start = true;
    // The byte 0xff never occurs in valid UTF-8, so the window holds data that cannot pass as
    // text.
    point.window = {0x61, 0x62, 0xff};
    point.level = 6;
    point.combined_crc = 0x12345678;
    point.tar_pos = 1536;
    point.at.value = TarAt::File{"d/a", 5, 0644, -1, 512};
    busy.resume = Resume{3, 1024, 8192, 0xdeadbeef, point};
    busy.restoring = std::vector<RestoreRange>{{4096, {1, 2, 3}}};
    busy.keep = true;
    busy.replace = Replace{true, {"x"}, {"y"}};
    busy.case_folders = {"D"};
    busy.case_beyond_ascii = true;
    busy.folders = Saved{2, 0xcafef00d};
    busy.only = std::vector<std::string>{"d/a"};
    busy.host_zip_names = true;

    Journal done = plain;
    done.done = true;
    // Has a resume without a stream point, the case busy does not cover.
    done.resume = Resume{1, 0, 0, 0, std::nullopt};

    std::vector<std::string> out;
    for (const Journal& j : {plain, busy, done}) out.push_back(serialize_journal(j).value());
    return out;
}

std::vector<std::string> folder_lists() {
    // One folder lacks its mode and another its time, so both absent forms are written; -1 covers
    // a negative time.
    std::vector<Folder> folders = {{"d", 0755, FolderTime{1700000000, 5}}, {"d/e", std::nullopt, FolderTime{-1, 999}},
                                   {"f", 0700, std::nullopt}};
    return {serialize_folders({}).value(), serialize_folders(folders).value()};
}

std::vector<std::string> output_records() {
    // Both records name the archive path the outputs_record target looks up and compares with; a
    // seed for any other path could not get past that comparison.
    return {serialize_output_record({"/fuzz/archive.tar", "/data/out"}).value(),
            serialize_output_record({"/fuzz/archive.tar", "/fuzz/archive"}).value()};
}

std::string sfv_line(std::string_view name, std::string_view content) {
    // Pads the CRC-32 to eight upper-case hex digits: for "game.rar" holding "a" the line is
    // "game.rar E8B7BE43", ended by CR LF.
    return fmt::format("{} {:08X}\r\n", name, crc32_of(content));
}

std::vector<std::string> sfv_lists() {
    // The lists use the three first names the sfv_list target matches entries against. The
    // hand-written entry adds a quoted name, a backslash, a plus sign and lower-case digits.
    return {"; made by a fuzz seed\n" + sfv_line("game.part01.rar", "a") + sfv_line("game.part02.rar", "b"),
            sfv_line("game.rar", "a") + sfv_line("game.r00", "b") + "\"sub\\game.r01\" +0000abcd\n",
            sfv_line("data.7z.001", "a") + sfv_line("data.7z.002", "b")};
}

std::vector<std::string> settings_files() {
    gui::Settings busy;
    busy.keep_free = 0;
    busy.verify_first = true;
    busy.close_when_done = false;
    busy.language = "th";
    busy.appearance = gui::Appearance::Dark;
    busy.after_extracting = gui::AfterExtracting::OpenFolder;
    busy.destination = gui::DestinationMode::Folder;
    // The space and quotes make the writer escape the path within its JSON string.
    busy.destination_folder = "/data/out \"x\"";
    busy.existing_files = gui::ExistingFiles::Skip;
    // The enumerations' object form, and an array in field order.
    return {gui::settings_json({}).value(), gui::settings_json(busy).value(),
            R"({"appearance": {"light": null}, "existing_files": {"replace": null}, "keep_free": 18446744073709551615})",
            R"([1, true, false, true, "en", "dark", "open_folder", "folder", "/x\u00e9", "ask"])"};
}

// Queue files: NUL-ended records, a name with a line feed, one not UTF-8,
// a repeat, and a last record whose NUL was never written.
std::vector<std::string> queue_files() {
    using namespace std::string_literals;
    // The s suffix keeps the bytes after each NUL, where a plain C string would end at the first.
    // A digit from 0 to 7 straight after \0 would join the escape.
    return {"/data/b.txt\0/data/a b/\0/data/b.txt\0"s, "/data/line\nfeed\0/data/caf\xff\0/data/cut"s};
}

// Argument lists, each argument ended by a NUL.
std::vector<std::string> command_lines() {
    using namespace std::string_literals;
    // No list starts with the program's name, since the target puts that in front itself. After
    // "--", "-y" is an argument and not an option.
    return {"--extract-here\0/data/a.zip\0/data/b.7z\0--keep-archive\0"s, "--add-7z\0a\0--add-locked\0b\0"s,
            "/data/a.zip\0"s, "--add=x\0--\0-y\0"s, "--register-shell\0"s};
}

std::vector<std::string> program_paths() {
    // Quotes, backslash, dollar and backtick need escaping in an Exec line, and a percent sign
    // must be doubled, or the "%F" inside the path would read as a field code.
    return {"/usr/bin/vantrel-gui", "/opt/A B/vantrel \"gui\"", "/home/me/$HOME/`id`/back\\slash/100%F",
            "/opt/แตกไฟล์/it's\tthere"};
}

// Names with controls, bidi controls and bytes that are not UTF-8.
std::vector<std::string> shown_names() {
    using namespace std::string_literals;
    // U+202E turns the text after it around, so the first name can show as "invoiceexe.pdf". The
    // bytes c2 9b are U+009B, a control in valid UTF-8, next to a stray ff.
    return {"invoice\u202efdp.exe"s, "new\nline\x1b[31m.txt"s, "a\xff\xc2\x9b\u2066b\u2069\u061c"s,
            "\u0e41\u0e15\u0e01 \u2028x"s};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seeds <target> <folder>\n");
        return 2;
    }
    // Target names are the fuzz sources' names without "_fuzz.cpp". A name not listed writes
    // nothing and exits with 0.
    std::string_view target = argv[1];
    std::vector<std::string> seeds;
    if (target == "journal_record") seeds = journals();
    else if (target == "folders_file") seeds = folder_lists();
    else if (target == "outputs_record") seeds = output_records();
    else if (target == "sfv_list") seeds = sfv_lists();
    else if (target == "settings_file") seeds = settings_files();
    else if (target == "add_queue_records") seeds = queue_files();
    else if (target == "gui_command_line") seeds = command_lines();
    else if (target == "desktop_exec") seeds = program_paths();
    else if (target == "shown_text") seeds = shown_names();
    else return 0;  // seeded by the script with Debian's tools
    for (size_t i = 0; i < seeds.size(); ++i) {
        // Binary mode keeps NULs and line ends as given. The stream creates no folder, so a
        // missing one leads to exit code 1.
        std::ofstream out(fmt::format("{}/seed-{}", argv[2], i), std::ios::binary);
        out << seeds[i];
        if (!out) return 1;
    }
    return 0;
}
