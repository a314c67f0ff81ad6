#include "core/archive/rar/unrar/builtin_unrar.h"

#include "core/archive/rar/rar_headers.h"
#include "core/archive/rar/rar_text.h"
#include "core/archive/storage/volume_names.h"
#include "core/archive/storage/volume_reader.h"
#include "core/archive/storage/volume_set.h"
#include "core/out_of_memory.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::builtin_unrar {
namespace {

namespace fs = std::filesystem;

struct ArchiveFree {
    void operator()(struct archive* a) const { archive_read_free(a); }
};

// A file as our own header parser sees it: where it starts and what its
// decoded data must be.
struct KnownFile {
    uint64_t first_volume = 0;
    uint64_t unpacked_size = 0;
    bool has_crc = false;
    uint32_t crc = 0;
    bool solid = false;
};

struct LayerArchive {
    UNRARCALLBACK callback = nullptr;
    long user_data = 0;
    VolumeSet set;
    std::optional<VolumeReader> reader;
    std::unique_ptr<struct archive, ArchiveFree> archive;
    std::vector<KnownFile> files;
    uint64_t start_volume = 0;
    size_t next_file = 0;  // index in `files` of the next libarchive entry
    size_t current_volume = 0;
    bool set_incomplete = false;  // the last volume found says more follow
    bool volume_refused = false;
    bool header_pending = false;
    std::vector<std::byte> buffer = std::vector<std::byte>(65536);
};

// The volumes of the set `path` belongs to, from its first one, as long as
// they are present.
VolumeList find_volumes(const fs::path& path) {
    VolumeList list;
    std::vector<fs::path> names;
    if (auto rar = parse_rar_volume_name(path)) {
        for (uint64_t i = 0;; ++i) {
            auto name = rar_volume_name(*rar, i);
            std::error_code ec;
            if (!name || !fs::is_regular_file(*name, ec)) break;
            names.push_back(*name);
        }
        if (std::find(names.begin(), names.end(), path) == names.end()) names.clear();
    }
    if (names.empty()) names.push_back(path);
    uint64_t start = 0;
    for (const fs::path& name : names) {
        struct stat st {};
        if (::stat(name.c_str(), &st) != 0) break;
        list.push_back(Volume{name, start, static_cast<uint64_t>(st.st_size)});
        start += static_cast<uint64_t>(st.st_size);
    }
    return list;
}

// Our own reading of the set, as far as it is readable: an extraction in
// place may have cut the set's end, which holds only files already written.
Status know_files(LayerArchive& layer, const std::optional<std::string>& password) {
    RarParseState state;
    const VolumeList& list = layer.set.list();
    VolumeReader reader = open_volume_reader(layer.set);
    for (const Volume& v : list) {
        RarVolume volume{&reader, static_cast<uint64_t>(&v - list.data()), v.start, v.size, v.size};
        auto parsed = parse_rar_headers(volume, password, state);
        if (!parsed) {
            if (parsed.error().is(ErrorKind::PasswordNeeded) || parsed.error().is(ErrorKind::WrongPassword) ||
            parsed.error().is(ErrorKind::OutOfMemory))
                return std::move(parsed).error();
            break;
        }
        if (!state.more_volumes) break;
    }
    layer.set_incomplete = state.more_volumes;
    for (const RarFileHeader& h : state.headers) {
        if (h.split_before) {
            if (!layer.files.empty()) {
                // The whole file's CRC is recorded with its last piece.
                layer.files.back().has_crc = h.has_crc;
                layer.files.back().crc = h.file_crc;
            }
            continue;
        }
        layer.files.push_back(KnownFile{h.volume, h.unpacked_size, h.has_crc, h.file_crc, h.solid});
    }
    return ok_status();
}

la_ssize_t read_volumes(void* data, const void** out) {
    auto& layer = *static_cast<LayerArchive*>(data);
    auto n = layer.reader->read(layer.buffer);
    if (!n) return ARCHIVE_FATAL;
    const VolumeList& list = layer.set.list();
    while (layer.current_volume + 1 < list.size() && layer.reader->position() > list[layer.current_volume + 1].start) {
        ++layer.current_volume;
        std::wstring name = wide_of(list[layer.current_volume].path.string());
        if (layer.callback && layer.callback(UCM_CHANGEVOLUMEW, layer.user_data, reinterpret_cast<long>(name.data()),
                                             RAR_VOL_NOTIFY) == -1) {
            layer.volume_refused = true;
            return ARCHIVE_FATAL;
        }
    }
    if (*n == 0 && layer.set_incomplete) {
        // The next volume is missing: the library asks for it.
        std::wstring name;
        if (!layer.callback ||
            layer.callback(UCM_CHANGEVOLUMEW, layer.user_data, reinterpret_cast<long>(name.data()), RAR_VOL_ASK) == -1) {
            layer.volume_refused = true;
            return ARCHIVE_FATAL;
        }
    }
    *out = layer.buffer.data();
    return static_cast<la_ssize_t>(*n);
}

la_int64_t seek_volumes(void* data, la_int64_t offset, int whence) {
    auto& layer = *static_cast<LayerArchive*>(data);
    SeekFrom target = whence == SEEK_SET ? SeekFrom::start(static_cast<uint64_t>(offset))
                      : whence == SEEK_CUR ? SeekFrom::current(offset)
                                           : SeekFrom::end(offset);
    auto at = layer.reader->seek(target);
    if (!at) return ARCHIVE_FATAL;
    const VolumeList& list = layer.set.list();
    layer.current_volume = 0;
    while (layer.current_volume + 1 < list.size() && *at >= list[layer.current_volume + 1].start) ++layer.current_volume;
    return static_cast<la_int64_t>(*at);
}

la_int64_t skip_volumes(void* data, la_int64_t request) {
    auto& layer = *static_cast<LayerArchive*>(data);
    uint64_t from = layer.reader->position();
    uint64_t to = std::min(layer.reader->limit(), from + static_cast<uint64_t>(request));
    if (seek_volumes(data, static_cast<la_int64_t>(to), SEEK_SET) < 0) return ARCHIVE_FATAL;
    return static_cast<la_int64_t>(to - from);
}

// libarchive and the callers of the interface are C: nothing may unwind
// through them.
template <typename Result, typename Body>
Result guarded(Result on_failure, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return on_failure;
    }
}

la_ssize_t read_callback(struct archive*, void* data, const void** out) {
    return guarded<la_ssize_t>(ARCHIVE_FATAL, [&] { return read_volumes(data, out); });
}
la_int64_t seek_callback(struct archive*, void* data, la_int64_t offset, int whence) {
    return guarded<la_int64_t>(ARCHIVE_FATAL, [&] { return seek_volumes(data, offset, whence); });
}
la_int64_t skip_callback(struct archive*, void* data, la_int64_t request) {
    return guarded<la_int64_t>(ARCHIVE_FATAL, [&] { return skip_volumes(data, request); });
}

std::optional<std::string> password_from_caller(const LayerArchive& layer) {
    if (!layer.callback) return std::nullopt;
    std::vector<wchar_t> buffer(512, 0);
    if (layer.callback(UCM_NEEDPASSWORDW, layer.user_data, reinterpret_cast<long>(buffer.data()),
                       static_cast<long>(buffer.size())) != 1)
        return std::nullopt;
    buffer.back() = 0;
    return utf8_of(std::wstring_view(buffer.data()));
}

// What a failed libarchive call is to the caller: its own memory error by
// errno, a volume the reader refused, else `otherwise`.
int layer_failure(LayerArchive& layer, int otherwise) {
    if (archive_errno(layer.archive.get()) == ENOMEM) return ERAR_NO_MEMORY;
    if (layer.volume_refused) return ERAR_EOPEN;
    return otherwise;
}

int next_entry(LayerArchive& layer, struct archive_entry** entry) {
    int r = archive_read_next_header(layer.archive.get(), entry);
    if (r == ARCHIVE_EOF) return ERAR_END_ARCHIVE;
    if (r < ARCHIVE_WARN) return layer_failure(layer, ERAR_BAD_ARCHIVE);
    return ERAR_SUCCESS;
}

int process_layer_file(void* handle, int operation);

void* open_layer(RAROpenArchiveDataEx* data) {
    data->OpenResult = ERAR_SUCCESS;
    if (!data->ArcNameW) {
        data->OpenResult = ERAR_EOPEN;
        return nullptr;
    }
    auto layer = std::make_unique<LayerArchive>();
    layer->callback = data->Callback;
    layer->user_data = data->UserData;
    const fs::path path = utf8_of(std::wstring_view(data->ArcNameW));
    VolumeList list = find_volumes(path);
    if (list.empty()) {
        data->OpenResult = ERAR_EOPEN;
        return nullptr;
    }
    for (const Volume& v : list)
        if (v.path == path) layer->start_volume = static_cast<uint64_t>(&v - list.data());
    auto set = open_volume_set(std::move(list), ArchiveUse::Read);
    if (!set) {
        data->OpenResult = ERAR_EOPEN;
        return nullptr;
    }
    layer->set = std::move(set).value();
    layer->reader.emplace(open_volume_reader(layer->set));

    auto known = know_files(*layer, std::nullopt);
    if (!known && known.error().is(ErrorKind::PasswordNeeded)) {
        auto password = password_from_caller(*layer);
        if (!password) {
            data->OpenResult = ERAR_MISSING_PASSWORD;
            return nullptr;
        }
        layer->files.clear();
        known = know_files(*layer, password);
    }
    if (!known) {
        data->OpenResult = known.error().is(ErrorKind::WrongPassword) ? ERAR_BAD_PASSWORD
                           : known.error().is(ErrorKind::OutOfMemory) ? ERAR_NO_MEMORY
                                                                      : ERAR_BAD_ARCHIVE;
        return nullptr;
    }

    layer->archive.reset(archive_read_new());
    struct archive* a = layer->archive.get();
    archive_read_support_format_rar(a);
    archive_read_support_format_rar5(a);
    archive_read_set_callback_data(a, layer.get());
    archive_read_set_read_callback(a, read_callback);
    archive_read_set_seek_callback(a, seek_callback);
    archive_read_set_skip_callback(a, skip_callback);
    if (archive_read_open1(a) != ARCHIVE_OK) {
        data->OpenResult = archive_errno(a) == ENOMEM ? ERAR_NO_MEMORY : ERAR_UNKNOWN_FORMAT;
        return nullptr;
    }
    // A real UnRAR opened at a later volume starts there; files that begin
    // in earlier volumes are passed over.
    while (layer->next_file < layer->files.size() && layer->files[layer->next_file].first_volume < layer->start_volume) {
        struct archive_entry* entry = nullptr;
        if (int r = next_entry(*layer, &entry); r != ERAR_SUCCESS) {
            data->OpenResult = r == ERAR_NO_MEMORY ? ERAR_NO_MEMORY : ERAR_BAD_ARCHIVE;
            return nullptr;
        }
        if (archive_read_data_skip(a) != ARCHIVE_OK) {
            data->OpenResult = archive_errno(a) == ENOMEM ? ERAR_NO_MEMORY : ERAR_BAD_ARCHIVE;
            return nullptr;
        }
        ++layer->next_file;
    }
    return layer.release();
}

int read_layer_header(void* handle, RARHeaderDataEx* header) {
    auto& layer = *static_cast<LayerArchive*>(handle);
    if (layer.header_pending) {
        // The previous file was never processed; pass over its data first.
        if (int r = process_layer_file(handle, RAR_SKIP); r != ERAR_SUCCESS) return r;
    }
    struct archive_entry* entry = nullptr;
    if (int r = next_entry(layer, &entry); r != ERAR_SUCCESS) return r;
    layer.header_pending = true;

    const char* utf8 = archive_entry_pathname_utf8(entry);
    std::wstring name = wide_of(utf8 ? utf8 : "");
    const bool is_dir = archive_entry_filetype(entry) == AE_IFDIR;
    if (!name.empty() && name.back() == L'/' && is_dir) name.pop_back();
    // UnRAR reports a backslash of a RAR 5 name, an ordinary character there,
    // as an underscore.
    if (archive_format(layer.archive.get()) == ARCHIVE_FORMAT_RAR_V5) std::replace(name.begin(), name.end(), L'\\', L'_');
    if (header->FileNameEx && header->FileNameExSize > 0) {
        size_t n = std::min<size_t>(name.size(), header->FileNameExSize - 1);
        std::wmemcpy(header->FileNameEx, name.data(), n);
        header->FileNameEx[n] = 0;
    }
    size_t n = std::min<size_t>(name.size(), 1023);
    std::wmemcpy(header->FileNameW, name.data(), n);
    header->FileNameW[n] = 0;

    const KnownFile* known = layer.next_file < layer.files.size() ? &layer.files[layer.next_file] : nullptr;
    const uint64_t size = archive_entry_size_is_set(entry) ? static_cast<uint64_t>(archive_entry_size(entry)) : 0;
    unsigned flags = 0;
    if (is_dir) flags |= RHDF_DIRECTORY;
    if (archive_entry_is_data_encrypted(entry)) flags |= RHDF_ENCRYPTED;
    if (known && known->solid) flags |= RHDF_SOLID;
    header->Flags = flags;
    header->UnpSize = static_cast<unsigned>(size);
    header->UnpSizeHigh = static_cast<unsigned>(size >> 32);
    // libarchive reports neither the packed size nor the CRC.
    header->PackSize = header->PackSizeHigh = 0;
    header->HashType = RAR_HASH_NONE;
    header->FileCRC = 0;
    return ERAR_SUCCESS;
}

int process_layer_file(void* handle, int operation) {
    auto& layer = *static_cast<LayerArchive*>(handle);
    if (!layer.header_pending) return ERAR_UNKNOWN;
    layer.header_pending = false;
    const KnownFile* known = layer.next_file < layer.files.size() ? &layer.files[layer.next_file] : nullptr;
    ++layer.next_file;
    struct archive* a = layer.archive.get();
    if (operation == RAR_SKIP) {
        if (archive_read_data_skip(a) != ARCHIVE_OK) return layer_failure(layer, ERAR_BAD_DATA);
        return ERAR_SUCCESS;
    }
    uint64_t total = 0;
    uLong crc = ::crc32(0, nullptr, 0);
    if (library_memory_fault()) return ERAR_NO_MEMORY;
    std::vector<uint8_t> chunk(65536);
    while (true) {
        la_ssize_t n = archive_read_data(a, chunk.data(), chunk.size());
        if (n < 0) return layer_failure(layer, ERAR_BAD_DATA);
        if (n == 0) break;
        total += static_cast<uint64_t>(n);
        crc = ::crc32(crc, chunk.data(), static_cast<uInt>(n));
        if (layer.callback && layer.callback(UCM_PROCESSDATA, layer.user_data, reinterpret_cast<long>(chunk.data()),
                                             static_cast<long>(n)) == -1)
            return ERAR_UNKNOWN;
    }
    if (!known || total != known->unpacked_size || (known->has_crc && crc != known->crc)) return ERAR_BAD_DATA;
    return ERAR_SUCCESS;
}

}  // namespace

void* open_archive(RAROpenArchiveDataEx* data) {
    void* handle = guarded<void*>(nullptr, [&] { return open_layer(data); });
    if (!handle && data->OpenResult == ERAR_SUCCESS) data->OpenResult = ERAR_NO_MEMORY;
    return handle;
}

int read_header(void* handle, RARHeaderDataEx* header) {
    return guarded<int>(ERAR_NO_MEMORY, [&] { return read_layer_header(handle, header); });
}

int process_file(void* handle, int operation, wchar_t*, wchar_t*) {
    return guarded<int>(ERAR_NO_MEMORY, [&] { return process_layer_file(handle, operation); });
}

int close_archive(void* handle) {
    delete static_cast<LayerArchive*>(handle);
    return ERAR_SUCCESS;
}

int dll_version() { return RAR_DLL_VERSION; }

}  // namespace vantrel::builtin_unrar
