#include "core/engine/output_file.h"

#include "core/engine/file_time.h"
#include "core/engine/recorded_size.h"
#include "core/engine/selection.h"
#include "core/journal/json_writer.h"
#include "platform/extract_fs.h"
#include "platform/fs.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <mutex>
#include <span>
#include <string>
#include <utility>

namespace vantrel {

namespace fs = std::filesystem;

EngineError foreign_file_error(const fs::path& path) {
    return format_error(
        "{} already exists, and Vantrel does not replace a file it did not create. Move it, then run the extraction "
        "again",
        path.string());
}

Status check_link_target(std::string_view target) {
    if (!is_valid_utf8(target)) return error_msg_static("the link target is not valid UTF-8");
    // symlinkat would fail on these at the end, after the archive is released.
    if (target.empty()) return error_msg_static("the link target is empty");
    if (target.find('\0') != std::string_view::npos) return error_msg_static("the link target holds a NUL character");
    if (target.size() > max_symlink_target_bytes)
        return format_error("the link target is longer than the {} bytes a symbolic link can hold",
                            max_symlink_target_bytes);
    return {};
}

namespace {

std::string quoted(const fs::path& path) { return fmt::format("'{}'", path.string()); }

// A new working file; one left by an earlier run is refused rather than reused.
Result<platform::File> create_working_file(const fs::path& path, mode_t bits = 0666) {
    auto file = platform::File::create_new(path, bits);
    if (file.ok()) return file;
    if (file.error().is_io(IoKind::AlreadyExists)) return foreign_file_error(path);
    return std::move(file).error().add_context(fmt::format("creating {}", path.string()));
}

// The file system cannot make unnamed files (or not in this folder).
bool refuses_unnamed(const EngineError& error) {
    const int code = error.sys_code();
    return code == EOPNOTSUPP || code == EISDIR || code == EINVAL;
}

// Where a file entry's data goes until it is complete: an unnamed file in its
// folder, which needs no name until it is complete and leaves nothing behind
// when the run stops; or, where the file system refuses unnamed files, the
// named working file.
struct OutputFile {
    platform::File file;
    bool unnamed = false;
};

Result<OutputFile> try_open_output(ExtractSink& sink, const fs::path& final_path, const fs::path& working,
                                   mode_t bits) {
    if (!sink.named_working_files) {
        const fs::path folder = final_path.parent_path();
        auto unnamed = platform::File::create_linkable_unnamed_in(folder, bits);
        if (unnamed) return OutputFile{std::move(*unnamed), true};
        if (!refuses_unnamed(unnamed.error()))
            return std::move(unnamed).error().add_context(fmt::format("creating a file in {}", folder.string()));
        sink.named_working_files = true;  // the sink's next files go to the same file system
    }
    return OutputFile{VT_TRY(create_working_file(working, bits)), false};
}

// The folder is made only when it is missing: most files go into a folder
// made for an earlier one, and this spares each a lookup of its path.
template <class Open>
auto in_its_folder(const fs::path& final_path, Open open) -> decltype(open()) {
    auto opened = open();
    if (opened || !opened.error().is_io(IoKind::NotFound)) return opened;
    VT_TRY(platform::make_dirs(final_path.parent_path()));
    return open();
}

Result<OutputFile> open_output(ExtractSink& sink, const fs::path& final_path, const fs::path& working, mode_t bits) {
    return in_its_folder(final_path, [&] { return try_open_output(sink, final_path, working, bits); });
}

// Gives a complete unnamed file its working name; one already there is refused.
Status name_working(const platform::File& file, const fs::path& working) {
    Status linked = file.link_to(working);
    if (linked) return linked;
    if (linked.error().is_io(IoKind::AlreadyExists)) return foreign_file_error(working);
    return std::move(linked).error().add_context(fmt::format("creating {}", working.string()));
}

// Gives a complete unnamed file its final name. A name already taken is
// replaced the way a working file replaces it: the file is linked at its
// working name and renamed over the final one.
Status name_unnamed(const platform::File& file, const fs::path& working, const fs::path& final_path) {
    Status linked = file.link_to(final_path);
    if (linked || !linked.error().is_io(IoKind::AlreadyExists)) return linked;
    VT_TRY(name_working(file, working));
    // A failed rename leaves the complete, flushed working file.
    return platform::rename_replace(working, final_path);
}

// The bits a file is created with: the entry's, which the kernel takes the
// umask off, as set_mode would; without a mode, the usual default.
mode_t creation_bits(const PlanEntry& entry) { return entry.mode ? (*entry.mode & 0777) : 0666; }

// The permission bits, time and flush of a complete file, which stays open.
Status settle_output_file(platform::File& file, const PlanEntry& entry, FileFlush flush) {
    if (entry.mode) {
        const mode_t wanted = (*entry.mode & 0777) & ~platform::process_umask();
        // A default ACL of the folder, not the umask, decides the bits at creation.
        struct stat st = VT_TRY(file.stat());
        if ((st.st_mode & 07777) != wanted) VT_TRY(platform::set_mode(file, wanted));
    }
    if (entry.mtime) VT_TRY(platform::set_write_time(file, timespec_of(*entry.mtime)));
    if (flush == FileFlush::Each)
        VT_TRY(file.sync());
    else if (flush == FileFlush::ByBatch)
        file.start_writeback();
    return {};
}

bool selected(const ExtractSink& sink, const fs::path& path) {
    if (!sink.only) return true;
    for (const fs::path& p : *sink.only)
        if (path_selected_by(path, p)) return true;
    return false;
}

Status read_past(ExtractSink& sink, const PlanEntry& entry, ByteReader& data) {
    for (;;) {
        if (sink.pause_requested()) return paused().add_context(fmt::format("reading past {}", quoted(entry.path)));
        auto n = data.read(sink.buffer);
        if (!n) return std::move(n).error().add_context(fmt::format("reading past {}", quoted(entry.path)));
        if (*n == 0) return {};
    }
}

Status record_symlink(ExtractSink& sink, const PlanEntry& entry, ByteReader& data) {
    std::string target;
    while (target.size() < max_link_target_bytes) {
        size_t want = std::min(sink.buffer.size(), max_link_target_bytes - target.size());
        size_t n = VT_TRY(data.read(std::span(sink.buffer.data(), want)));
        if (n == 0) break;
        target.append(reinterpret_cast<const char*>(sink.buffer.data()), n);
    }
    VT_TRY(check_link_target(target));
    sink.links.push_back(Link{entry.path.string(), std::move(target), false});
    return {};
}

Status copy_data(ExtractSink& sink, const PlanEntry& entry, ByteReader& data, platform::File& file) {
    uint64_t written = 0;
    for (;;) {
        if (sink.pause_requested()) return paused();
        size_t n = VT_TRY(data.read(sink.buffer));
        if (n == 0) break;
        if (n > entry.size - written) return larger_than_recorded();
        VT_TRY(file.write_all_at(written, std::span<const std::byte>(sink.buffer.data(), n)));
        written += n;
        sink.report(n);
    }
    if (written != entry.size) return smaller_than_recorded();
    return {};
}

// A file entry's output until it has its final name.
struct EntryOutput {
    fs::path final_path;
    fs::path working;
    OutputFile out;
};

Result<EntryOutput> open_entry_output(ExtractSink& sink, const PlanEntry& entry) {
    fs::path final_path = sink.output / entry.path;
    fs::path working = working_path_of(final_path);
    OutputFile out = VT_TRY(open_output(sink, final_path, working, creation_bits(entry)));
    return EntryOutput{std::move(final_path), std::move(working), std::move(out)};
}

// Leaves nothing of a file that is not complete.
void give_up(EntryOutput& output) {
    (void)output.out.file.close();
    if (!output.out.unnamed) (void)platform::remove_file(output.working);
}

// When a complete file takes its final name.
enum class Naming : uint8_t {
    Now,
    Held,  // it stays under its working name for release_held
};

// Settles and names the file once `written` says all its data is in, or gives it up.
Status complete_entry_output(EntryOutput& output, const PlanEntry& entry, FileFlush flush, Status written,
                             Naming naming = Naming::Now) {
    if (written) written = settle_output_file(output.out.file, entry, flush);
    if (written && output.out.unnamed)
        written = naming == Naming::Held ? name_working(output.out.file, output.working)
                                         : name_unnamed(output.out.file, output.working, output.final_path);
    if (!written) {
        give_up(output);
        return written;
    }
    if (Status closed = output.out.file.close(); !closed) {
        if (naming == Naming::Held) (void)platform::remove_file(output.working);
        return closed;
    }
    if (output.out.unnamed || naming == Naming::Held) return {};
    // A failed rename leaves the complete, flushed working file.
    return platform::rename_replace(output.working, output.final_path);
}

Status write_file_entry(ExtractSink& sink, const PlanEntry& entry, ByteReader& data, Naming naming) {
    EntryOutput output = VT_TRY(open_entry_output(sink, entry));
    Status written = copy_data(sink, entry, data, output.out.file);
    VT_TRY(complete_entry_output(output, entry, sink.flush, std::move(written), naming));
    if (naming == Naming::Held) sink.held.push_back(&entry);
    return {};
}

Status write_any_entry(ExtractSink& sink, const PlanEntry& entry, ByteReader& data, Naming naming) {
    if (!selected(sink, entry.path)) return read_past(sink, entry, data);
    Status done;
    if (entry.kind.is_folder()) {
        done = platform::make_dirs(sink.output / entry.path);
    } else if (entry.kind.is_symlink()) {
        done = record_symlink(sink, entry, data);
    } else if (const PlanPath* target = entry.kind.hard_link_target()) {
        sink.links.push_back(Link{entry.path.string(), target->string(), true});
    } else {
        done = write_file_entry(sink, entry, data, naming);
    }
    return std::move(done).context(extracting_context(entry));
}

void remove_held(const fs::path& output, std::span<const PlanEntry* const> entries) {
    for (const PlanEntry* entry : entries) (void)platform::remove_file(working_path_of(output / entry->path));
}

// A file written in slices at their offsets, from several threads at once.
// It lies under its working name, made by the first slice to come (slices
// come in any order) and opened again by each later one, so that it holds a
// descriptor only while a slice is written.
class ExtractSlices final : public EntrySlices {
public:
    ExtractSlices(const ExtractSink& sink, const PlanEntry& entry)
        : entry_(entry), final_path_(sink.output / entry.path), working_(working_path_of(final_path_)), sink_(sink) {}
    ~ExtractSlices() override {
        if (owned_) (void)platform::remove_file(working_);
    }

    Status take_slice(uint64_t offset, ByteReader& data) override {
        Status taken = [&]() -> Status {
            platform::File file = VT_TRY(open_file());
            ReadBuffer buffer(extract_buffer_size);
            for (;;) {
                if (sink_.pause_requested()) return paused();
                size_t n = VT_TRY(data.read(buffer));
                if (n == 0) return file.close();
                if (n > entry_.size - std::min(offset, entry_.size))
                    return larger_than_recorded();
                VT_TRY(file.write_all_at(offset, std::span<const std::byte>(buffer.data(), n)));
                offset += n;
                sink_.report(n);
            }
        }();
        return std::move(taken).context(extracting_context(entry_));
    }

    Status finish(Status checked) override {
        Status done = [&]() -> Status {
            VT_TRY(std::move(checked));
            EntryOutput output{final_path_, working_, OutputFile{VT_TRY(open_file()), false}};
            owned_ = false;  // named, or given up
            return complete_entry_output(output, entry_, sink_.flush, ok_status());
        }();
        return std::move(done).context(extracting_context(entry_));
    }

private:
    Result<platform::File> open_file() {
        std::lock_guard lock(mutex_);
        if (owned_) {
            auto file = platform::File::open_read_write(working_);
            if (!file) return std::move(file).error().add_context(fmt::format("reopening {}", working_.string()));
            return file;
        }
        platform::File file = VT_TRY(
            in_its_folder(final_path_, [&] { return create_working_file(working_, creation_bits(entry_)); }));
        owned_ = true;
        return file;
    }

    const PlanEntry& entry_;
    const fs::path final_path_;
    const fs::path working_;
    const ExtractSink& sink_;
    std::mutex mutex_;
    bool owned_ = false;  // the working file is this entry's, made here
};

}  // namespace

EntryLine extracting_context(const PlanEntry& entry) {
    return {fmt::format("extracting {}", quoted(entry.path)), entry.path.string()};
}

fs::path working_path_of(const fs::path& final_path) {
    fs::path out = final_path;
    out += ".vantrel-part";
    return out;
}

ExtractSink::ExtractSink(fs::path output_folder, const std::atomic<uint8_t>* pause_flag,
                         const ProgressCallback* progress, const std::vector<fs::path>* only_paths)
    : ExtractSink(std::move(output_folder), pause_flag, progress, only_paths,
                  ReadBuffer(extract_buffer_size)) {}

ExtractSink::ExtractSink(fs::path output_folder, const std::atomic<uint8_t>* pause_flag,
                         const ProgressCallback* progress, const std::vector<fs::path>* only_paths,
                         ReadBuffer reused_buffer)
    : buffer(std::move(reused_buffer)),
      output(std::move(output_folder)),
      pause(pause_flag),
      on_progress(progress),
      only(only_paths) {}

ExtractSink::~ExtractSink() { remove_held(output, held); }

Status ExtractSink::take_entry(const PlanEntry& entry, ByteReader& data) { return write_entry(*this, entry, data); }

Status ExtractSink::take_held_entry(const PlanEntry& entry, ByteReader& data) {
    return write_any_entry(*this, entry, data, Naming::Held);
}

Status ExtractSink::release_held(Status checked) {
    const std::vector<const PlanEntry*> entries = std::exchange(held, {});
    if (!checked) {
        remove_held(output, entries);
        return checked;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        const fs::path final_path = output / entries[i]->path;
        Status named = platform::rename_replace(working_path_of(final_path), final_path);
        if (!named) {
            // That one's working file stays, complete, as after any failed rename.
            remove_held(output, std::span(entries).subspan(i + 1));
            return std::move(named).context(extracting_context(*entries[i]));
        }
    }
    return {};
}

std::unique_ptr<EntrySink> ExtractSink::sibling() {
    auto other = std::make_unique<ExtractSink>(output, pause, on_progress, only);
    other->flush = flush;
    other->named_working_files = named_working_files;
    return other;
}

void ExtractSink::adopt(EntrySink& sibling) {
    auto* other = dynamic_cast<ExtractSink*>(&sibling);
    if (!other) return;
    links.insert(links.end(), std::make_move_iterator(other->links.begin()), std::make_move_iterator(other->links.end()));
    other->links.clear();
    held.insert(held.end(), other->held.begin(), other->held.end());
    other->held.clear();
}

Result<std::unique_ptr<EntrySlices>> ExtractSink::take_entry_slices(const PlanEntry& entry) {
    if (!selected(*this, entry.path)) return std::unique_ptr<EntrySlices>();
    return std::unique_ptr<EntrySlices>(std::make_unique<ExtractSlices>(*this, entry));
}

Status write_entry(ExtractSink& sink, const PlanEntry& entry, ByteReader& data) {
    return write_any_entry(sink, entry, data, Naming::Now);
}

Status complete_output_file(platform::File& file, const PlanEntry& entry, FileFlush flush) {
    VT_TRY(settle_output_file(file, entry, flush));
    return file.close();
}

Status finish_output_file(platform::File file, const fs::path& working, const fs::path& final_path,
                          const PlanEntry& entry, FileFlush flush) {
    VT_TRY(complete_output_file(file, entry, flush));
    return platform::rename_replace(working, final_path);
}

Result<platform::File> reopen_partial_output(const fs::path& final_path, const fs::path& working,
                                             uint64_t written) {
    if (written == 0) return create_working_file(working);
    const std::string reopening_final = fmt::format("reopening {}", final_path.string());
    const std::string reopening = fmt::format("reopening {}", working.string());

    bool working_there = VT_TRY_CONTEXT(platform::path_exists(working), reopening_final);
    if (!working_there) {
        bool final_there = VT_TRY_CONTEXT(platform::path_exists(final_path), reopening_final);
        // The file was complete but its part not yet committed.
        if (final_there) VT_TRY_CONTEXT(platform::rename_noreplace(final_path, working), reopening_final);
    }

    auto opened = platform::File::open_read_write(working);
    if (!opened) {
        const EngineError& err = opened.error();
        if (err.is_io(IoKind::NotFound))
            return format_error(
                "{} is missing, and the archive data it was extracted from is already released, so this file "
                "cannot be completed",
                working.string());
        if (err.sys_code() == ELOOP || err.sys_code() == EISDIR)
            return error_msg_static("it is not a regular file").add_context(reopening);
        return std::move(opened).error().add_context(reopening);
    }
    platform::File file = std::move(opened).value();
    struct stat st = VT_TRY_CONTEXT(file.stat(), reopening);
    if (!S_ISREG(st.st_mode)) return error_msg_static("it is not a regular file").add_context(reopening);
    if (static_cast<uint64_t>(st.st_size) < written)
        return format_error("{} is shorter than when its progress was saved; the extraction cannot continue",
                            working.string());
    VT_TRY(file.truncate(written));
    return file;
}

namespace {

// The space errors' advice assumes a commit holds the progress; before the first one it is reworded.
constexpr std::string_view saved_space_advice = "Progress is saved; free up space and resume the extraction";
constexpr std::string_view unsaved_space_advice =
    "Nothing is saved yet; free up space and run it again: the extraction will start again from the beginning";

std::string without_saved_claim(std::string line) {
    if (const size_t at = line.find(saved_space_advice); at != std::string::npos)
        line.replace(at, saved_space_advice.size(), unsaved_space_advice);
    return line;
}

}  // namespace

EngineError before_first_commit(EngineError error) {
    if (!error.is(ErrorKind::NoSpace)) return error;
    return std::move(error).reword([](std::string line) { return without_saved_claim(std::move(line)); });
}

bool has_disk_full_cause(const EngineError& error) { return error.is_disk_full(); }

bool has_interrupted_cause(const EngineError& error) { return error.is(ErrorKind::Paused); }

EngineError disk_full_error(EngineError error, std::string_view what) {
    if (!has_disk_full_cause(error)) return error;
    return no_space(std::move(error), fmt::format("not enough disk space to continue: {} could not be written because "
                                                  "the disk filled up.\nProgress is saved; free up space and resume "
                                                  "the extraction",
                                                  what));
}

}  // namespace vantrel
