// How an extracted entry reaches the destination: a file is written unnamed in
// its folder (or, where the file system refuses that, under a working name
// beside its final name), checked against the recorded size, flushed, and only
// then given its final name; a folder is made at once; a link is only
// recorded, to be created after every file.
#pragma once

#include "core/archive/format.h"
#include "core/engine/plan_types.h"
#include "core/journal/journal_record.h"
#include "core/out_of_memory.h"
#include "core/result.h"
#include "platform/file.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <optional>
#include <string_view>
#include <vector>

namespace vantrel {

// Bytes of entry data just written to an output file; may be called from
// several threads at once.
using ProgressCallback = std::function<void(uint64_t)>;

// Size of every read buffer of the extraction.
inline constexpr size_t extract_buffer_size = 1 << 20;

// Leaves the bytes of a buffer it makes unset: a read buffer's pages then
// become resident only as reads fill them, and one per worker costs little
// where the entries are small.
template <class T>
struct UnsetAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UnsetAllocator<U>;
    };
    using std::allocator<T>::allocator;
    // The extraction's read buffers are where the tests fail its allocations.
    T* allocate(size_t n) {
        allocation_fault_point();
        return std::allocator<T>::allocate(n);
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args) {
        if constexpr (sizeof...(Args) == 0)
            ::new (static_cast<void*>(at)) U;
        else
            ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};
using ReadBuffer = std::vector<std::byte, UnsetAllocator<std::byte>>;
// The most bytes of a symbolic link's data read as its target.
inline constexpr size_t max_link_target_bytes = 65536;
// The longest target Linux stores in a symbolic link (PATH_MAX less its NUL).
inline constexpr size_t max_symlink_target_bytes = 4095;

// A symbolic link's target that can be made: valid UTF-8, not empty, no NUL,
// at most max_symlink_target_bytes.
Status check_link_target(std::string_view target);

// "{path} already exists, and Vantrel does not replace a file it did not create. ..."
EngineError foreign_file_error(const std::filesystem::path& path);

// When a complete output file is flushed to disk.
enum class FileFlush {
    Each,     // before its rename, on its own
    ByBatch,  // written back at once and flushed with its batch before the commit
    Started,  // its write-back started by the caller; flushed with its batch before the commit
};

// "extracting '{path}'", the context of a failure with an entry, which names it.
EntryLine extracting_context(const PlanEntry& entry);

// The final path with ".vantrel-part" appended to its last component.
std::filesystem::path working_path_of(const std::filesystem::path& final_path);

// The sink the driver hands to a part decoder; one per decoding thread.
class ExtractSink final : public EntrySink {
public:
    ExtractSink(std::filesystem::path output, const std::atomic<uint8_t>* pause,
                const ProgressCallback* on_progress, const std::vector<std::filesystem::path>* only);
    // With a worker's buffer (extract_buffer_size bytes) instead of a new one.
    ExtractSink(std::filesystem::path output, const std::atomic<uint8_t>* pause,
                const ProgressCallback* on_progress, const std::vector<std::filesystem::path>* only,
                ReadBuffer buffer);

    ExtractSink(ExtractSink&&) = default;
    // Removes the files still held: their check never passed.
    ~ExtractSink() override;

    Status take_entry(const PlanEntry& entry, ByteReader& data) override;
    Status take_held_entry(const PlanEntry& entry, ByteReader& data) override;
    Status release_held(Status checked) override;
    // A sink of the same destination and settings, for another thread.
    std::unique_ptr<EntrySink> sibling() override;
    void adopt(EntrySink& sibling) override;  // takes the sibling's links and held files
    // The file is written under its working name, which each slice opens
    // for its own write: a block of many pieces keeps no file open between them.
    Result<std::unique_ptr<EntrySlices>> take_entry_slices(const PlanEntry& entry) override;

    ReadBuffer buffer;              // reused for every read
    std::vector<Link> links;        // gathered from the link entries met
    std::filesystem::path output;   // the destination folder
    const std::atomic<uint8_t>* pause;
    const ProgressCallback* on_progress;
    const std::vector<std::filesystem::path>* only;  // the selection's paths, or null
    FileFlush flush = FileFlush::Each;
    // Set once the file system refused an unnamed file: the next go straight to a working name.
    bool named_working_files = false;
    // Complete files under their working names until release_held.
    std::vector<const PlanEntry*> held;

    bool pause_requested() const { return pause && pause->load() != 0; }
    void report(uint64_t n) const {
        if (on_progress && *on_progress) (*on_progress)(n);
    }
};

// Writes one entry of a decoded part (the sink's take_entry).
Status write_entry(ExtractSink& sink, const PlanEntry& entry, ByteReader& data);

// The finishing steps of a complete working file: permission bits (the
// entry's, less the umask, where creation did not give them), last-write time,
// flush to disk (or, by batch, only its start), close. The rename into place
// follows (finish_output_file); the caller syncs the folder, and a batch its
// files, before it commits.
Status complete_output_file(platform::File& file, const PlanEntry& entry, FileFlush flush = FileFlush::Each);
// complete_output_file, then the rename over the final path. A failure leaves
// the working file where it is.
Status finish_output_file(platform::File file, const std::filesystem::path& working,
                          const std::filesystem::path& final_path, const PlanEntry& entry,
                          FileFlush flush = FileFlush::Each);

// The working file of an entry that a resumed run continues, cut back to
// `written` bytes; `written` 0 makes a new one. Writing goes on at `written`.
Result<platform::File> reopen_partial_output(const std::filesystem::path& final_path,
                                             const std::filesystem::path& working, uint64_t written);

// A storage-full or quota-exceeded cause reworded as the disk-full message
// about `what` (the cause stays below it); any other error unchanged.
EngineError disk_full_error(EngineError error, std::string_view what);
// A lack of space met before the first commit: its advice says that nothing is saved.
EngineError before_first_commit(EngineError error);
bool has_disk_full_cause(const EngineError& error);
// The user's pause, seen inside an entry.
bool has_interrupted_cause(const EngineError& error);

}  // namespace vantrel
