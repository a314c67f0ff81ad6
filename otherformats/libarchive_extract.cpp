// Whole-archive extraction through libarchive. Names pass the engine's path
// check, and nothing is written through a symbolic link: an entry whose
// target, or an existing folder on its way below the destination, is a link
// is skipped. Each file is written to a working sibling and renamed into
// place at its end, so a stop or a failure never costs an existing file.
// Hard links come out as files holding the data under every name.
#include "core/archive/entry_paths.h"
#include "core/engine/archive_plan.h"
#include "core/engine/replaced_files.h"
#include "otherformats/libarchive_open.h"
#include "otherformats/libarchive_reader.h"
#include "platform/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace vantrel::otherformats {

namespace {

namespace fs = std::filesystem;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { close(); }
    int get() const { return fd_; }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// A name made only of separators and dots ("./") is no entry at all.
bool is_only_dots_and_separators(std::string_view name) {
    for (char c : name)
        if (c != '.' && c != '/' && c != '\\') return false;
    return true;
}

// A name with a working ending would meet this run's own working files.
bool has_working_name(const fs::path& relative) {
    for (const fs::path& component : relative) {
        std::string name = component.string();
        for (char& c : name)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (name.ends_with(working_name_ending)) return true;
    }
    return false;
}

// A working file of this run beside `target`, made new (O_EXCL): a file of that
// name that is already there belongs to someone else, so the next name is tried.
struct WorkingFile {
    int fd = -1;
    fs::path path;
};

WorkingFile open_working(const fs::path& target, mode_t mode) {
    for (unsigned n = 1; n < 100; ++n) {
        fs::path working = target;
        if (n > 1) working += "." + std::to_string(n);
        working += working_name_ending;
        const int fd = ::open(working.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return {fd, working};
    }
    errno = EEXIST;
    return {};
}

Status write_all(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return io_error(errno);
        if (written == 0) return io_error(EIO);
        data += written;
        length -= static_cast<size_t>(written);
    }
    return ok_status();
}

bool is_link(const fs::path& path) {
    auto info = platform::lstat_path(path);
    return info && S_ISLNK(info->st_mode);
}

class Extraction {
public:
    Extraction(const fs::path& archive, const fs::path& destination, const LibarchiveOptions& options,
               const LibarchiveProgress& progress, uint64_t total)
        : archive_(archive), destination_(destination), options_(options), progress_(progress), total_(total) {}

    Result<LibarchiveSummary> run(struct archive* a) {
        for (;;) {
            struct archive_entry* entry = nullptr;
            const int status = archive_read_next_header(a, &entry);
            if (status == status_end) break;
            if (status_failed(status)) return libarchive_error(a);
            if (stopped()) return stop_error();
            bool handled = true;
            VT_TRY(extract_entry(a, entry, handled));
            if (handled) report(a);
        }
        const mode_t mask = current_umask();
        // A child's path is longer than its parent's: longest first is deepest first.
        std::stable_sort(folder_modes_.begin(), folder_modes_.end(), [](const auto& a, const auto& b) {
            return a.first.native().size() > b.first.native().size();
        });
        for (const auto& [folder, mode] : folder_modes_) apply_folder_mode(folder, mode & ~mask);
        for (const auto& [path, length] : written_) summary_.bytes += length;
        if (progress_) progress_(total_, total_);
        return summary_;
    }

private:
    bool stopped() const { return options_.stop && options_.stop->load() != 0; }
    static EngineError stop_error() { return EngineError(ErrorKind::Paused, "extraction stopped"); }
    void report(struct archive* a) const {
        if (progress_) progress_(consumed_bytes(a), total_);
    }

    // The entry's own permission bits, as the engine's roads apply them; the umask still applies.
    static mode_t entry_mode(struct archive_entry* entry, bool raw) {
        const mode_t perm = raw ? 0 : static_cast<mode_t>(archive_entry_perm(entry) & 0777);
        return perm == 0 ? 0666 : perm;
    }

    Status extract_entry(struct archive* a, struct archive_entry* entry, bool& handled) {
        const bool raw = is_raw_format(a);
        const std::string name = raw ? archive_stem(archive_) : entry_pathname(entry);
        const auto type = raw ? AE_IFREG : archive_entry_filetype(entry);
        auto safe = sanitize_entry_path(name);
        if (!safe) {
            if (is_only_dots_and_separators(name)) handled = false;
            else ++summary_.skipped;
            return ok_status();
        }
        if (has_working_name(*safe) || reaches_through_link(*safe)) {
            ++summary_.skipped;
            return ok_status();
        }
        const char* link_name = raw ? nullptr : archive_entry_hardlink(entry);
        if (link_name && (type == AE_IFREG || type == 0)) return extract_hard_link(a, entry, *safe, link_name);
        if (type == AE_IFDIR) return make_folder(*safe, archive_entry_perm(entry) & 0777);
        if (type != AE_IFREG) {
            ++summary_.skipped;
            return ok_status();
        }
        VT_TRY(check_decryptable(a, entry));
        auto written = write_entry_data(a, *safe, entry_mode(entry, raw));
        if (!written) return std::move(written).error();
        return ok_status();
    }

    // A link at the target, or at an existing folder between it and the destination.
    bool reaches_through_link(const fs::path& relative) const {
        return first_link_ancestor(destination_, relative).has_value() || is_link(destination_ / relative);
    }

    // Creates the missing folders of `relative` one by one, remembering which this run made.
    Status create_folders(const fs::path& relative) {
        fs::path at = destination_;
        for (const fs::path& component : relative) {
            at /= component;
            if (::mkdir(at.c_str(), 0777) == 0) {
                created_folders_.insert(at);
                continue;
            }
            if (errno != EEXIST) return io_error_context(errno, "creating " + at.string());
            auto existing = platform::lstat_path(at);
            if (!existing || !S_ISDIR(existing->st_mode)) return io_error_context(ENOTDIR, "creating " + at.string());
        }
        return ok_status();
    }

    // Only folders this run created take the entry's bits; the user's own keep theirs.
    Status make_folder(const fs::path& relative, mode_t perm) {
        VT_TRY(create_folders(relative));
        ++summary_.folders;
        const fs::path target = destination_ / relative;
        if (perm != 0 && created_folders_.count(target) > 0) folder_modes_.emplace_back(target, perm);
        return ok_status();
    }

    Status make_parent(const fs::path& relative) { return create_folders(relative.parent_path()); }

    struct Written {
        bool done = false;  // false: an existing file was kept
    };

    enum class Existing { Replace, Keep, Both };

    Existing existing_choice(const fs::path& relative) const {
        if (!options_.decision) return options_.overwrite ? Existing::Replace : Existing::Keep;
        const auto listed = [&](const std::vector<fs::path>& list) {
            return std::find(list.begin(), list.end(), relative) != list.end();
        };
        if (listed(options_.decision->keep)) return Existing::Keep;
        if (listed(options_.decision->both)) return Existing::Both;
        return Existing::Replace;
    }

    // The first free "name (n).ext" beside `target`, for the archive's copy of a file kept as well.
    static fs::path free_numbered(const fs::path& target) {
        for (unsigned n = 2;; ++n) {
            fs::path candidate = target.parent_path() / numbered_name(target.filename().string(), n);
            if (!platform::lstat_path(candidate).ok()) return candidate;
        }
    }

    // Writes the entry's data; an existing target is replaced, kept (and
    // counted) or kept beside the archive's copy under a numbered name.
    Result<Written> write_entry_data(struct archive* a, const fs::path& relative, mode_t mode) {
        fs::path placed = relative;
        VT_TRY(make_parent(relative));
        bool existed = platform::lstat_path(destination_ / relative).ok();
        if (existed) {
            switch (existing_choice(relative)) {
                case Existing::Keep: ++summary_.kept; return Written{false};
                case Existing::Both:
                    placed = relative.parent_path() / free_numbered(destination_ / relative).filename();
                    existed = false;
                    break;
                case Existing::Replace: break;
            }
        }
        const fs::path target = destination_ / placed;
        const WorkingFile opened = open_working(target, mode);
        FileDescriptor file(opened.fd);
        const fs::path& working = opened.path;
        if (file.get() < 0) return io_error_context(errno, "writing " + target.string());
        auto fail = [&](EngineError error) -> EngineError {
            file.close();
            ::unlink(working.c_str());
            return error;
        };

        uint64_t position = 0;
        uint64_t length = 0;
        for (;;) {
            if (stopped()) return fail(stop_error());
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            const int status = archive_read_data_block(a, &block, &size, &offset);
            // The end comes with the entry's whole length, which a trailing hole makes longer than the data.
            if (status == status_end) {
                if (offset > 0 && static_cast<uint64_t>(offset) + size > length)
                    length = static_cast<uint64_t>(offset) + size;
                break;
            }
            if (status_failed(status)) return fail(libarchive_error(a));
            const uint64_t at = offset < 0 ? 0 : static_cast<uint64_t>(offset);
            // A gap between blocks stays a hole.
            if (at != position && ::lseek(file.get(), static_cast<off_t>(at), SEEK_SET) < 0)
                return fail(io_error_context(errno, "writing " + target.string()));
            if (Status wrote = write_all(file.get(), static_cast<const char*>(block), size); !wrote)
                return fail(std::move(wrote).error().add_context("writing " + target.string()));
            position = at + size;
            if (position > length) length = position;
            report(a);
        }
        if (Status done = finish_file(file, working, target, length, existed); !done)
            return fail(std::move(done).error());
        ++summary_.files;
        written_[placed] = length;
        return Written{placed == relative};
    }

    // The final length (over a trailing hole), then the rename into place.
    // A file that replaces one is flushed first, so a crash never leaves neither.
    Status finish_file(FileDescriptor& file, const fs::path& working, const fs::path& target, uint64_t length,
                       bool replaces) {
        if (::ftruncate(file.get(), static_cast<off_t>(length)) != 0)
            return io_error_context(errno, "writing " + target.string());
        if (replaces && ::fsync(file.get()) != 0) return io_error_context(errno, "writing " + target.string());
        file.close();
        Status renamed =
            replaces ? platform::rename_replace(working, target) : platform::rename_noreplace(working, target);
        if (!renamed) return std::move(renamed).error().add_context("writing " + target.string());
        return ok_status();
    }

    // Copies a file this run wrote to another name, replacing what is there.
    Status copy_written(const fs::path& from_relative, const fs::path& to_relative, mode_t mode) {
        const fs::path from = destination_ / from_relative;
        const fs::path target = destination_ / to_relative;
        VT_TRY(make_parent(to_relative));
        FileDescriptor source(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (source.get() < 0) return io_error_context(errno, "reading " + from.string());
        const WorkingFile opened = open_working(target, mode);
        FileDescriptor file(opened.fd);
        const fs::path& working = opened.path;
        if (file.get() < 0) return io_error_context(errno, "writing " + target.string());
        char buffer[65536];
        uint64_t length = 0;
        for (;;) {
            const ssize_t got = ::read(source.get(), buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            Status step = got < 0 ? Status(io_error_context(errno, "reading " + from.string()))
                                  : write_all(file.get(), buffer, static_cast<size_t>(got));
            if (!step) {
                file.close();
                ::unlink(working.c_str());
                return std::move(step).error().add_context("writing " + target.string());
            }
            if (got == 0) break;
            length += static_cast<uint64_t>(got);
        }
        const bool existed = platform::lstat_path(target).ok();
        if (Status done = finish_file(file, working, target, length, existed); !done) {
            ::unlink(working.c_str());
            return done;
        }
        written_[to_relative] = length;
        return ok_status();
    }

    // A name that shares another's data: the data goes to both names, from
    // whichever of the two entries carries it.
    Status extract_hard_link(struct archive* a, struct archive_entry* entry, const fs::path& relative,
                             const char* link_name) {
        auto linked = sanitize_entry_path(link_name);
        const bool linked_written = linked && written_.count(*linked) > 0 && !reaches_through_link(*linked);
        const mode_t mode = entry_mode(entry, false);
        const bool carries_data = archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0;
        if (carries_data) {
            VT_TRY(check_decryptable(a, entry));
            Written own = VT_TRY(write_entry_data(a, relative, mode));
            if (own.done && linked_written && *linked != relative) VT_TRY(copy_written(relative, *linked, mode));
            return ok_status();
        }
        const bool exists = platform::lstat_path(destination_ / relative).ok();
        if (exists && existing_choice(relative) != Existing::Replace) {
            ++summary_.kept;
            return ok_status();
        }
        if (!linked_written || *linked == relative) {
            ++summary_.skipped;
            return ok_status();
        }
        VT_TRY(copy_written(*linked, relative, mode));
        ++summary_.files;
        return ok_status();
    }

    // Last, deepest first, so a folder without write permission took its files already.
    static void apply_folder_mode(const fs::path& folder, mode_t mode) {
        FileDescriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (opened.get() >= 0) (void)::fchmod(opened.get(), mode);
    }

    // Read without umask(2), which would change it for every thread for a moment.
    static mode_t current_umask() {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
        return 022;
    }

    const fs::path& archive_;
    const fs::path& destination_;
    const LibarchiveOptions& options_;
    const LibarchiveProgress& progress_;
    const uint64_t total_;
    LibarchiveSummary summary_;
    std::map<fs::path, uint64_t> written_;  // relative path: length, for the files of this run
    std::vector<std::pair<fs::path, mode_t>> folder_modes_;
    std::set<fs::path> created_folders_;
};

}  // namespace

Result<LibarchiveSummary> extract_with_libarchive(const fs::path& path, const fs::path& destination,
                                                  const LibarchiveOptions& options,
                                                  const LibarchiveProgress& progress) {
    std::error_code failure;
    const uint64_t total = fs::file_size(path, failure);
    if (failure) return io_error_context(failure.value(), "reading " + path.string());
    ArchiveReader reader = VT_TRY(open_with_raw_retry(path, options.password));
    fs::create_directories(destination, failure);
    if (failure) return io_error_context(failure.value(), "creating " + destination.string());
    return Extraction(path, destination, options, progress, total).run(reader.get());
}

}  // namespace vantrel::otherformats
