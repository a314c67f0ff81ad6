// 7z, not solid: every file is its own block, LZMA2-coded at the level's
// settings (a large file in blocks coded in parallel and joined into one
// stream) and, with a password, AES-256-encrypted with an IV of its own. The
// header is LZMA-coded (and encrypted with a password, so names cannot be
// listed without it) and the start header is written last. Entries carry
// their Unix modes in the attributes, as 7z writers on Unix store them.
#include "core/archive/crypto/sevenz_aes.h"
#include "core/archive/restore/sevenz_header_writer.h"
#include "core/archive/sevenz/sevenz_names.h"
#include "core/engine/driver.h"
#include "core/engine/file_time.h"
#include "core/shown_text.h"
#include "core/utf8.h"
#include "pack/coder_watch.h"
#include "pack/out_of_memory.h"
#include "pack/write_archive.h"
#include "platform/fs.h"
#include "platform/pages.h"

#include <lzma.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <tbb/info.h>
#include <tbb/task_arena.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fmt/format.h>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_map>

namespace vantrel {
namespace {

constexpr size_t read_size = 4096;
// The stop flag is read, and progress counted, once per slice of a coder's input.
constexpr size_t slice_size = 64 * 1024;
constexpr size_t out_slack = 64 * 1024;
// A block's input and output are held in pieces of this size, so that input
// is let go as it is coded and output takes only the room it fills.
constexpr size_t piece_size = size_t{1} << 20;
constexpr uint8_t key_cycles_power = 19;
constexpr size_t salt_size = 16;
constexpr uint32_t header_dictionary = 1 << 20;

using Bytes = std::vector<std::byte>;

// Pieces from a page allocator of their own: the heap keeps what freed
// pieces spread over the threads' arenas, some hundred MiB past what the
// jobs hold; these go back to the system as they are let go.
template <typename T>
struct PageAllocator {
    using value_type = T;
    static constexpr size_t mapped_from = 128 * 1024;

    PageAllocator() = default;
    template <typename U>
    PageAllocator(const PageAllocator<U>&) {}

    T* allocate(size_t n) {
        allocation_fault_point("pack_alloc");
        const size_t bytes = n * sizeof(T);
        if (bytes < mapped_from) return static_cast<T*>(::operator new(bytes));
        std::byte* at = map_pages(bytes);
        if (!at) throw std::bad_alloc();
        return reinterpret_cast<T*>(at);
    }
    void deallocate(T* at, size_t n) {
        const size_t bytes = n * sizeof(T);
        if (bytes < mapped_from) return ::operator delete(at);
        unmap_pages(reinterpret_cast<std::byte*>(at), bytes);
    }
    bool operator==(const PageAllocator&) const { return true; }
};
using Piece = std::vector<std::byte, PageAllocator<std::byte>>;

// Bytes in pieces of at most piece_size, in order.
struct Pieces {
    std::vector<Piece> parts;
    size_t size = 0;

    void append(Piece part) {
        size += part.size();
        parts.push_back(std::move(part));
    }
};

struct Lzma2Settings {
    uint32_t dictionary;
    lzma_mode mode;
    lzma_match_finder match_finder;
    uint32_t nice_length;
    uint32_t depth;
};

constexpr std::array<Lzma2Settings, max_pack_level + 1> lzma2_levels = {{
    {256u << 10, LZMA_MODE_FAST, LZMA_MF_HC4, 128, 4},
    {1u << 20, LZMA_MODE_FAST, LZMA_MF_HC4, 128, 8},
    {2u << 20, LZMA_MODE_FAST, LZMA_MF_HC4, 273, 24},
    {4u << 20, LZMA_MODE_FAST, LZMA_MF_HC4, 273, 48},
    {4u << 20, LZMA_MODE_NORMAL, LZMA_MF_BT4, 16, 0},
    {8u << 20, LZMA_MODE_NORMAL, LZMA_MF_BT4, 32, 0},
    {8u << 20, LZMA_MODE_NORMAL, LZMA_MF_BT4, 64, 0},
    {16u << 20, LZMA_MODE_NORMAL, LZMA_MF_BT4, 64, 0},
    {32u << 20, LZMA_MODE_NORMAL, LZMA_MF_BT4, 64, 0},
    {64u << 20, LZMA_MODE_NORMAL, LZMA_MF_BT4, 64, 0},
}};

Bytes method(std::initializer_list<uint8_t> id) {
    Bytes out;
    for (uint8_t b : id) out.push_back(std::byte{b});
    return out;
}

lzma_options_lzma base_options() {
    lzma_options_lzma o{};
    lzma_lzma_preset(&o, 6);
    o.lc = 3;
    o.lp = 0;
    o.pb = 2;
    return o;
}

// The Unix-extension bit says the high 16 bits hold st_mode; the low ones are
// what a Windows reader expects: folder, or archive and read-only.
uint32_t unix_attributes(mode_t mode) {
    constexpr uint32_t unix_extension = 0x8000, directory = 0x10, archive = 0x20, read_only = 0x01;
    const bool folder = S_ISDIR(mode);
    const uint32_t unix_mode = (folder ? S_IFDIR : S_IFREG) | (mode & 0777);
    const uint32_t windows = folder ? directory : archive | ((mode & 0200) ? 0 : read_only);
    return unix_mode << 16 | unix_extension | windows;
}

EngineError lzma_failure(lzma_ret rc) {
    if (rc == LZMA_MEM_ERROR) return out_of_memory();
    return library_error(fmt::format("the LZMA encoder failed (code {})", static_cast<int>(rc)));
}

// One coded stream as it went into the archive.
struct CodedStream {
    uint64_t size = 0;        // plain bytes
    uint32_t crc = 0;         // of the plain bytes
    uint64_t coded = 0;       // LZMA output
    uint64_t packed = 0;      // stored (after padding to AES blocks)
    Bytes aes_properties;     // empty without encryption
};

// An encoder reused from stream to stream, so its buffers are allocated once.
struct LzmaEncoder {
    lzma_stream stream = LZMA_STREAM_INIT;
    LzmaEncoder() = default;
    LzmaEncoder(const LzmaEncoder&) = delete;
    LzmaEncoder& operator=(const LzmaEncoder&) = delete;
    ~LzmaEncoder() { lzma_end(&stream); }
};

struct Lzma2Filters {
    lzma_options_lzma options;
    std::array<lzma_filter, 2> chain;

    explicit Lzma2Filters(uint32_t level) : options(base_options()) {
        const Lzma2Settings& s = lzma2_levels[level];
        options.dict_size = s.dictionary;
        options.mode = s.mode;
        options.mf = s.match_finder;
        options.nice_len = s.nice_length;
        options.depth = s.depth;
        chain = {{{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}}};
    }
    Lzma2Filters(const Lzma2Filters&) = delete;
};

// The archive's AES key (one salt and one derivation per archive); every
// coded stream gets an IV of its own.
struct ArchiveKey {
    std::array<std::byte, salt_size> salt{};
    std::optional<SecretBytes> key;
};

// LZMA2 stores what does not compress in chunks of 64 KiB, at a few bytes each.
size_t output_room(size_t plain) { return plain + plain / 1024 + out_slack; }

size_t capacity_of(const Pieces& pieces) {
    size_t bytes = 0;
    for (const Piece& part : pieces.parts) bytes += part.capacity();
    return bytes;
}

// The most a stream of `size` bytes held in `capacity` holds while it is
// coded: its input, let go a piece at a time, and output up to two pieces
// ahead of what is let go, or the whole room of a short stream.
size_t coding_bound(size_t capacity, size_t size) {
    const size_t room = output_room(size);
    return capacity + std::min(room, 2 * piece_size + (room - size));
}

// Codes `plain` through `filters`, then AES when keyed, into `out`, checking
// the watch before every slice. Each piece of `plain` is let go once coded.
Result<CodedStream> code_span(LzmaEncoder& encoder, const lzma_filter* filters, const ArchiveKey* key,
                              Pieces& plain, const CoderWatch& watch, Pieces& out) {
    lzma_stream& lzma = encoder.stream;
    lzma_ret rc = lzma_raw_encoder(&lzma, filters);
    if (rc != LZMA_OK) return lzma_failure(rc);
    CodedStream coded;
    coded.size = plain.size;
    out = {};
    const size_t room = output_room(plain.size);
    Piece* into = nullptr;
    size_t used = 0;  // of the last output piece
    const auto next_output = [&] {
        if (into) out.size += used;
        into = &out.parts.emplace_back(out.parts.empty() ? std::min(piece_size, room) : piece_size);
        used = 0;
    };
    next_output();
    for (size_t part = 0;; ++part) {
        const bool last_part = part + 1 >= plain.parts.size();
        std::span<const std::byte> input;
        if (part < plain.parts.size()) input = plain.parts[part];
        for (size_t at = 0;;) {
            if (watch.halted()) return stopped();
            const size_t n = std::min(slice_size, input.size() - at);
            const auto slice = input.subspan(at, n);
            coded.crc = static_cast<uint32_t>(crc32_z(coded.crc, reinterpret_cast<const Bytef*>(slice.data()), n));
            at += n;
            const lzma_action action = last_part && at == input.size() ? LZMA_FINISH : LZMA_RUN;
            lzma.next_in = reinterpret_cast<const uint8_t*>(slice.data());
            lzma.avail_in = n;
            do {
                if (used == into->size()) next_output();
                lzma.next_out = reinterpret_cast<uint8_t*>(into->data() + used);
                lzma.avail_out = into->size() - used;
                rc = lzma_code(&lzma, action);
                if (rc != LZMA_OK && rc != LZMA_STREAM_END) return lzma_failure(rc);
                used = into->size() - lzma.avail_out;
            } while (lzma.avail_in > 0 || (action == LZMA_FINISH && rc != LZMA_STREAM_END));
            watch.count(n);
            if (action == LZMA_FINISH) break;
            if (at == input.size()) break;
        }
        if (part < plain.parts.size()) plain.parts[part] = Piece{};
        if (last_part) break;
    }
    // A short stream keeps only what it filled of its room while it waits to be written.
    into->resize(used);
    into->shrink_to_fit();
    out.size += used;
    while (out.parts.back().empty() && out.parts.size() > 1) out.parts.pop_back();
    plain = {};
    coded.coded = out.size;
    coded.packed = out.size;
    if (key && key->key) {
        auto aes = VT_TRY(SevenZipAesEncryptor::start(*key->key, key_cycles_power, key->salt));
        coded.aes_properties = aes.properties();
        Pieces encrypted;
        Bytes e;
        for (Piece& part : out.parts) {
            e.clear();
            VT_TRY(aes.update(part, e));
            part = Piece{};
            encrypted.append(Piece(e.begin(), e.end()));
        }
        e.clear();
        VT_TRY(aes.finish(e));
        encrypted.append(Piece(e.begin(), e.end()));
        coded.packed = encrypted.size;
        out = std::move(encrypted);
    }
    return coded;
}

// A file larger than a block: its blocks are coded apart, each starting with
// a dictionary reset, and joined in order into one LZMA2 stream of one
// block in the archive. AES, a chain over the whole stream, runs as the
// coded blocks are written.
struct SplitFile {
    SevenZipFile file;
    CodedStream coded;
    std::optional<SevenZipAesEncryptor> aes;
};

// One piece of work in the order of the archive: a folder, a small file
// coded whole, a block of a split file, or the end of a split file.
struct Job {
    enum class Kind { Folder, Whole, Block, End } kind = Kind::Whole;
    SevenZipFile file;                 // Folder and Whole
    std::shared_ptr<SplitFile> split;  // Block and End
    Pieces plain;
    Pieces stored;
    CodedStream coded;
    std::optional<EngineError> failure;
    // Guarded by the writer's mutex: the bytes counted for this job, its
    // coding bound until it is coded and then what it stores.
    size_t held = 0;
    bool done = false;
};

// Files are read in order on this thread, which alone writes the archive.
// Small files are coded whole and larger ones in blocks, each on a worker,
// oldest first; the coded pieces are written in order. What the queued jobs
// hold is counted as it is (input and the output it may grow to while
// coded, then the output alone) and kept within the room the memory bound
// leaves beside the coders, so jobs that compress well, finished behind a
// slower one, do not keep the workers waiting.
class SevenZipWriter {
public:
    SevenZipWriter(ArchiveFile& out, PackProgress& progress, const PackOptions& options,
                   const std::vector<PackEntry>& entries)
        : out_(out), progress_(progress), options_(options), filters_(options.effective_level()),
          workers_(coder_threads(filters_.chain.data(), filters_.options.dict_size)),
          block_size_(block_size_for(entries, workers_, filters_.options.dict_size)),
          room_(job_room(filters_.chain.data(), filters_.options.dict_size, workers_)),
          arena_(static_cast<int>(workers_) + 1, 1) {
        for (unsigned i = 0; i < workers_; ++i) encoders_.push_back(std::make_unique<LzmaEncoder>());
    }

    ~SevenZipWriter() {
        // A failed or stopped creation: the workers give up at their next slice.
        abandon_ = true;
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [&] { return running_ == 0; });
    }

    Status start() {
        static constexpr std::array<std::byte, sevenz_start_header_size> zeros{};
        VT_TRY(out_.write(zeros));
        if (!options_.has_password()) return ok_status();
        if (RAND_bytes(reinterpret_cast<unsigned char*>(key_.salt.data()), static_cast<int>(key_.salt.size())) != 1)
            return openssl_error("making a 7z AES salt");
        key_.key = VT_TRY(derive_sevenz_aes_key(std::as_bytes(std::span(*options_.password)), key_cycles_power, key_.salt));
        return ok_status();
    }

    Status add_folder(const PackEntry& entry) {
        const struct stat st = VT_TRY(platform::lstat_path(entry.source));
        auto job = std::make_unique<Job>();
        job->kind = Job::Kind::Folder;
        job->file.entry.name = entry.name;
        job->file.entry.is_dir = true;
        job->file.entry.attributes = unix_attributes(st.st_mode);
        job->done = true;
        queue_.push_back(std::move(job));
        return ok_status();
    }

    Status add_file(const PackEntry& entry) {
        auto reader = VT_TRY(open_source_file(progress_, entry.source));
        SevenZipFile file;
        file.entry.name = entry.name;
        const struct stat& st = reader.metadata();
        file.entry.mtime = file_time_of(st.st_mtim).ticks();
        file.entry.atime = file_time_of(st.st_atim).ticks();
        file.entry.attributes = unix_attributes(st.st_mode);
        if (reader.birth_time()) file.entry.ctime = file_time_of(*reader.birth_time()).ticks();

        // Coded whole while it fits one block; a larger one is split into blocks.
        VT_TRY(make_room());
        const uint64_t expected = static_cast<uint64_t>(std::max<off_t>(0, st.st_size));
        Pieces block = VT_TRY(read_block(reader, entry.name, expected, {}));
        // A read past a full block tells a file of one block from a larger one.
        Piece peek = VT_TRY(read_past(reader, entry.name, block));
        if (peek.empty()) {
            reader.note_if_changed(entry.source);
            auto job = std::make_unique<Job>();
            job->file = std::move(file);
            job->plain = std::move(block);
            return submit(std::move(job));
        }
        auto split = std::make_shared<SplitFile>();
        split->file = std::move(file);
        if (key_.key) {
            split->aes = VT_TRY(SevenZipAesEncryptor::start(*key_.key, key_cycles_power, key_.salt));
            split->coded.aes_properties = split->aes->properties();
        }
        for (;;) {
            auto job = std::make_unique<Job>();
            job->kind = Job::Kind::Block;
            job->split = split;
            job->plain = std::move(block);
            VT_TRY(submit(std::move(job)));
            if (peek.empty()) break;
            VT_TRY(make_room());
            block = VT_TRY(read_block(reader, entry.name, block_size_, std::move(peek)));
            peek = VT_TRY(read_past(reader, entry.name, block));
        }
        reader.note_if_changed(entry.source);
        auto end = std::make_unique<Job>();
        end->kind = Job::Kind::End;
        end->split = split;
        end->done = true;
        queue_.push_back(std::move(end));
        return ok_status();
    }

    Status finish() {
        while (!queue_.empty()) VT_TRY(retire_front());
        progress_.report();
        std::vector<const SevenZipFile*> files;
        for (const SevenZipFile& file : files_) files.push_back(&file);
        const Bytes header = VT_TRY(sevenz_header_bytes(blocks_, files));

        // The header, LZMA-coded without an end marker (its size is recorded).
        lzma_options_lzma o = base_options();
        o.dict_size = header_dictionary;
        o.ext_flags = 0;
        o.ext_size_low = static_cast<uint32_t>(header.size());
        o.ext_size_high = static_cast<uint32_t>(static_cast<uint64_t>(header.size()) >> 32);
        std::array<lzma_filter, 2> filters{{{LZMA_FILTER_LZMA1EXT, &o}, {LZMA_VLI_UNKNOWN, nullptr}}};
        const uint64_t pack_pos = out_.position() - sevenz_start_header_size;
        Pieces plain, stored;
        plain.append(Piece(header.begin(), header.end()));
        LzmaEncoder encoder;
        auto coded = VT_TRY(code_span(encoder, filters.data(), &key_, plain, {}, stored));
        for (const Piece& part : stored.parts) VT_TRY(out_.write(part));
        Bytes properties{std::byte{static_cast<uint8_t>((o.pb * 5 + o.lp) * 9 + o.lc)}};
        for (int i = 0; i < 4; ++i) properties.push_back(static_cast<std::byte>(o.dict_size >> (8 * i)));
        SevenZipFolder folder = block_of(method({0x03, 0x01, 0x01}), std::move(properties), coded);
        folder.crc = coded.crc;

        const uint64_t record_offset = out_.position();
        const Bytes record = sevenz_encoded_header(folder, pack_pos, coded.packed);
        VT_TRY(out_.write(record));
        return out_.write_at(0, sevenz_start_header(record_offset, record));
    }

private:
    static constexpr size_t min_block_size = 1 << 20;
    static constexpr uint64_t normal_memory_bound = uint64_t{1} << 30;
    static constexpr uint64_t normal_dictionary = uint64_t{8} << 20;
    // The program, the entry list and the header beside the workers (a 1 GB
    // mixed set at Normal holds about 20 MiB); the pieces leave no heap slack.
    static constexpr uint64_t fixed_memory = uint64_t{64} << 20;

    // Blocks of three dictionaries, as multi-threaded xz cuts them, when the
    // large files give every worker blocks that size; less data is cut finer,
    // down to one and a half dictionaries, so that a few large files still
    // keep the cores busy while every block has context enough. Only the
    // sources and the workers decide, so equal inputs give equal bytes for a
    // given number of threads.
    static size_t largest_block(uint32_t dictionary) { return std::max<size_t>(min_block_size, 3 * size_t{dictionary}); }
    static size_t block_size_for(const std::vector<PackEntry>& entries, unsigned workers, uint32_t dictionary) {
        const size_t smallest = std::max<size_t>(min_block_size, 3 * size_t{dictionary} / 2);
        uint64_t split_bytes = 0;
        for (const PackEntry& entry : entries)
            if (!entry.is_dir && entry.size > smallest) split_bytes += entry.size;
        const uint64_t share = (split_bytes / workers + min_block_size - 1) / min_block_size * min_block_size;
        return static_cast<size_t>(std::clamp<uint64_t>(share, smallest, largest_block(dictionary)));
    }
    static EngineError encode_failure(EngineError error, const std::string& name) {
        return std::move(error).add_context(EntryLine{fmt::format("Encode entry:{}", utf8_lossy(name)), name});
    }

    // The block of one coded stream: the coder, then AES before it on the packed side.
    static SevenZipFolder block_of(Bytes method_id, Bytes properties, const CodedStream& coded) {
        SevenZipFolder folder;
        folder.coders.push_back({std::move(method_id), 1, std::move(properties)});
        folder.unpack_sizes.push_back(coded.size);
        if (!coded.aes_properties.empty()) {
            folder.coders.push_back({Bytes(sevenz_aes_coder_id.begin(), sevenz_aes_coder_id.end()), 1,
                                     coded.aes_properties});
            folder.bind_pairs.push_back({0, 1});
            folder.unpack_sizes.push_back(coded.coded);
        }
        return folder;
    }

    // The level's memory bound: 1 GiB up to the Normal dictionary, growing
    // with the dictionary above, and never beyond a quarter of the memory;
    // less what is held beside the workers.
    static uint64_t coder_budget(uint32_t dictionary) {
        uint64_t budget = std::max(normal_memory_bound, normal_memory_bound / normal_dictionary * dictionary);
        const long pages = ::sysconf(_SC_PHYS_PAGES);
        const long page_size = ::sysconf(_SC_PAGE_SIZE);
        if (pages > 0 && page_size > 0) budget = std::min(budget, static_cast<uint64_t>(pages) * page_size / 4);
        return budget - std::min(budget, fixed_memory);
    }
    static uint64_t coder_memory(const lzma_filter* filters) {
        return std::max<uint64_t>(1, lzma_raw_encoder_memusage(filters));
    }

    // As many workers as processors, and as the bound holds with a coder
    // and a block in flight for each.
    static unsigned coder_threads(const lzma_filter* filters, uint32_t dictionary) {
        const uint64_t per_worker = coder_memory(filters) + largest_block(dictionary);
        // The pool has a thread fewer than the processors: this one reads.
        const uint64_t pool = std::max(1, tbb::info::default_concurrency() - 1);
        return static_cast<unsigned>(std::clamp<uint64_t>(coder_budget(dictionary) / per_worker, 1, pool));
    }

    // What the queued jobs may hold: the bound less the coders. A job waits
    // for room unless none is queued, so a file larger than the room, on a
    // machine short of memory, is still stored.
    static size_t job_room(const lzma_filter* filters, uint32_t dictionary, unsigned workers) {
        const uint64_t budget = coder_budget(dictionary), coders = workers * coder_memory(filters);
        return static_cast<size_t>(budget - std::min(budget, coders));
    }

    // Reads on from `start` until a block is full or the file ends, in
    // pieces; room grows from the size the file had when opened.
    Result<Pieces> read_block(CountingReader& reader, const std::string& name, uint64_t expected, Piece start) {
        Pieces block;
        const auto room_for = [&](uint64_t wanted) {
            return static_cast<size_t>(
                std::clamp<uint64_t>(wanted, read_size, std::min(piece_size, block_size_ - block.size)));
        };
        Piece piece = std::move(start);
        size_t got = piece.size();
        piece.resize(std::max(got, room_for(expected + 1)));
        for (;;) {
            if (got == piece.size()) {
                if (got == piece_size || block.size + got == block_size_) {
                    block.append(std::move(piece));
                    piece = {};
                    got = 0;
                    if (block.size == block_size_) break;
                    piece.resize(room_for(expected - std::min<uint64_t>(expected, block.size) + 1));
                } else {
                    piece.resize(std::min({piece_size, block_size_ - block.size, 2 * got}));
                }
            }
            auto n = reader.read(std::span(piece).subspan(got, std::min(read_size, piece.size() - got)));
            if (!n) return encode_failure(std::move(n).error(), name);
            if (*n == 0) break;
            got += *n;
        }
        piece.resize(got);
        if (got > 0) block.append(std::move(piece));
        return block;
    }

    // The next read after a full block, which starts the next one; none
    // after a block that is not full or at the file's end.
    Result<Piece> read_past(CountingReader& reader, const std::string& name, const Pieces& block) {
        if (block.size < block_size_) return Piece{};
        Piece piece(read_size);
        auto n = reader.read(piece);
        if (!n) return encode_failure(std::move(n).error(), name);
        piece.resize(*n);
        return piece;
    }

    // Writes what is finished, in order, and waits for the coders until a
    // job of a full block fits in the room beside what is held.
    Status make_room() {
        // A block read in pieces that grew past the size the file had may take a piece more.
        const size_t wanted = coding_bound(block_size_ + piece_size, block_size_);
        for (;;) {
            while (!queue_.empty() && front_done()) VT_TRY(retire_front());
            if (queue_.empty()) return ok_status();
            {
                std::unique_lock lock(mutex_);
                const auto fits = [&] { return held_ + wanted <= room_ || queue_.front()->done; };
                if (idle_.wait_for(lock, report_interval, fits) && held_ + wanted <= room_) return ok_status();
            }
            progress_.report();
        }
    }

    bool front_done() {
        std::lock_guard lock(mutex_);
        return queue_.front()->done;
    }

    Status submit(std::unique_ptr<Job> job) {
        Job* raw = job.get();
        queue_.push_back(std::move(job));
        {
            std::lock_guard lock(mutex_);
            waiting_.push_back(raw);
            raw->held = coding_bound(capacity_of(raw->plain), raw->plain.size);
            held_ += raw->held;
            ++running_;
        }
        try {
            enqueue_coder();
        } catch (const std::bad_alloc&) {
            // No task takes the job, the last one waiting: the end must not wait for it.
            std::lock_guard lock(mutex_);
            waiting_.pop_back();
            held_ -= raw->held;
            --running_;
            return out_of_memory();
        }
        return ok_status();
    }

    // Each task codes the oldest job waiting, whichever task runs first.
    void enqueue_coder() {
        arena_.enqueue([this] {
            std::unique_ptr<LzmaEncoder> encoder;
            Job* job = nullptr;
            {
                std::lock_guard lock(mutex_);
                job = waiting_.front();
                waiting_.pop_front();
                encoder = std::move(encoders_.back());
                encoders_.pop_back();
            }
            code(*job, *encoder);
            std::lock_guard lock(mutex_);
            encoders_.push_back(std::move(encoder));
            held_ -= job->held;
            job->held = capacity_of(job->stored);
            held_ += job->held;
            job->done = true;
            --running_;
            idle_.notify_all();
        });
    }

    // On a worker: a failure, running out of memory too, stays with its job.
    void code(Job& job, LzmaEncoder& encoder) {
        Status coded = in_memory([&] { return code_job(job, encoder); });
        const SevenZipFile& file = job.kind == Job::Kind::Whole ? job.file : job.split->file;
        if (!coded) job.failure = encode_failure(std::move(coded).error(), file.entry.name);
        job.plain = {};
    }

    Status code_job(Job& job, LzmaEncoder& encoder) {
        const CoderWatch watch{&options_.stop, &abandon_, &progress_.coded};
        if (job.kind == Job::Kind::Whole) {
            job.coded = VT_TRY(code_span(encoder, filters_.chain.data(), &key_, job.plain, watch, job.stored));
            return ok_status();
        }
        job.coded = VT_TRY(code_span(encoder, filters_.chain.data(), nullptr, job.plain, watch, job.stored));
        // Every block ends its own stream; one end marker follows the last.
        Piece& last = job.stored.parts.back();
        if (last.empty() || last.back() != std::byte{0}) return library_error("the LZMA2 encoder gave no end marker");
        last.pop_back();
        --job.stored.size;
        return ok_status();
    }

    // Waits for the oldest piece, reporting progress meanwhile, and writes it.
    Status retire_front() {
        Job& job = *queue_.front();
        {
            std::unique_lock lock(mutex_);
            while (!idle_.wait_for(lock, report_interval, [&] { return job.done; })) {
                lock.unlock();
                progress_.report();
                lock.lock();
            }
        }
        progress_.report();
        std::unique_ptr<Job> owned = std::move(queue_.front());
        queue_.pop_front();
        {
            std::lock_guard lock(mutex_);
            held_ -= owned->held;
        }
        if (owned->failure) return std::move(*owned->failure);
        switch (owned->kind) {
            case Job::Kind::Folder: files_.push_back(std::move(owned->file)); break;
            case Job::Kind::Whole:
                for (const Piece& part : owned->stored.parts) VT_TRY(out_.write(part));
                VT_TRY(add_stream(std::move(owned->file), owned->coded));
                break;
            case Job::Kind::Block: {
                SplitFile& split = *owned->split;
                split.coded.size += owned->coded.size;
                split.coded.crc = static_cast<uint32_t>(
                    crc32_combine(split.coded.crc, owned->coded.crc, static_cast<z_off_t>(owned->coded.size)));
                for (const Piece& part : owned->stored.parts) VT_TRY(write_split(split, part));
                break;
            }
            case Job::Kind::End: {
                SplitFile& split = *owned->split;
                static constexpr std::array<std::byte, 1> end_marker{};
                VT_TRY(write_split(split, end_marker));
                if (split.aes) {
                    Bytes encrypted;
                    VT_TRY(split.aes->finish(encrypted));
                    split.coded.packed += encrypted.size();
                    VT_TRY(out_.write(encrypted));
                }
                VT_TRY(add_stream(std::move(split.file), split.coded));
                break;
            }
        }
        return ok_status();
    }

    Status write_split(SplitFile& split, std::span<const std::byte> coded) {
        split.coded.coded += coded.size();
        if (!split.aes) {
            split.coded.packed += coded.size();
            return out_.write(coded);
        }
        Bytes encrypted;
        VT_TRY(split.aes->update(coded, encrypted));
        split.coded.packed += encrypted.size();
        return out_.write(encrypted);
    }

    Status add_stream(SevenZipFile file, const CodedStream& coded) {
        std::array<uint8_t, 1> dictionary_property{};
        if (lzma_properties_encode(filters_.chain.data(), dictionary_property.data()) != LZMA_OK)
            return library_error("the LZMA2 properties cannot be encoded");
        SevenZipFile& stored = files_.emplace_back(std::move(file));
        stored.has_data = true;
        stored.crc = coded.crc;
        stored.entry.size = coded.size;
        SevenZipFolder& folder = folders_.emplace_back(
            block_of(method({0x21}), Bytes{std::byte{dictionary_property[0]}}, coded));
        blocks_.push_back({&folder, {coded.packed}, {&stored}});
        return ok_status();
    }

    static constexpr auto report_interval = std::chrono::milliseconds(50);

    ArchiveFile& out_;
    PackProgress& progress_;
    const PackOptions& options_;
    const Lzma2Filters filters_;
    const unsigned workers_;
    const size_t block_size_;
    const size_t room_;
    ArchiveKey key_;
    std::deque<SevenZipFile> files_;  // stable addresses for the header's lists
    std::deque<SevenZipFolder> folders_;
    std::vector<SevenZipBlockFiles> blocks_;
    std::deque<std::unique_ptr<Job>> queue_;  // in archive order, oldest first

    std::atomic<bool> abandon_{false};
    std::mutex mutex_;
    std::condition_variable idle_;
    // Guarded by the mutex: the jobs not yet begun, oldest first, and a coder
    // for each worker, reused from job to job, so there are never more.
    std::deque<Job*> waiting_;
    std::vector<std::unique_ptr<LzmaEncoder>> encoders_;
    size_t held_ = 0;  // bytes counted for the queued jobs
    unsigned running_ = 0;
    tbb::task_arena arena_;  // the workers, and a slot for this thread; last, so gone first
};

}  // namespace

// A name that is not UTF-8 is stored in its byte form (U+EF80 and up), which
// another name could spell too: two entries of one name are refused.
Status check_sevenz_names(const std::vector<PackEntry>& entries) {
    std::unordered_map<std::u16string, const PackEntry*> seen;
    for (const PackEntry& entry : entries) {
        auto [at, added] = seen.emplace(sevenz_name_units(entry.name), &entry);
        if (added || at->second->name == entry.name) continue;
        const bool this_one_is_odd = !is_valid_utf8(entry.name);
        return format_error("{} cannot be stored in a 7z archive: its name is not UTF-8, and 7z would give it the "
                            "name of {}",
                            path_text(this_one_is_odd ? entry.source : at->second->source),
                            path_text(this_one_is_odd ? at->second->source : entry.source));
    }
    return ok_status();
}

Status write_sevenz(const std::vector<PackEntry>& entries, ArchiveFile& out, PackProgress& progress,
                    const PackOptions& options) {
    SevenZipWriter writer(out, progress, options, entries);
    VT_TRY(writer.start());
    for (const PackEntry& entry : entries) VT_TRY(entry.is_dir ? writer.add_folder(entry) : writer.add_file(entry));
    return writer.finish();
}

}  // namespace vantrel
