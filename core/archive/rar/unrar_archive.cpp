#include "core/archive/rar/unrar_archive.h"

#include "core/archive/rar/rar_text.h"
#include "core/out_of_memory.h"

#include <condition_variable>
#include <cstring>
#include <thread>

namespace vantrel {
namespace {

std::mutex busy_mutex;
std::condition_variable busy_cleared;
bool unrar_busy = false;
std::thread::id busy_owner;  // the thread that opened the archive held open

// Waits for the open archive to be closed. The thread that opened it would
// wait for itself, so it is refused instead.
Status claim_library(const std::filesystem::path& volume) {
    std::unique_lock lock(busy_mutex);
    if (unrar_busy && busy_owner == std::this_thread::get_id())
        return format_error("UnRAR could not open {}: this thread still holds another RAR archive open",
                            volume.string());
    busy_cleared.wait(lock, [] { return !unrar_busy; });
    unrar_busy = true;
    busy_owner = std::this_thread::get_id();
    return ok_status();
}

void release_library() {
    {
        std::lock_guard lock(busy_mutex);
        unrar_busy = false;
        busy_owner = {};
    }
    busy_cleared.notify_one();
}

bool accepts_volume(long mode) { return mode == RAR_VOL_NOTIFY; }

}  // namespace

Result<std::unique_ptr<UnrarArchive>> open_unrar_archive(const std::filesystem::path& volume, unsigned mode,
                                                         const std::optional<std::string>& password,
                                                         uint64_t start_index) {
    VT_TRY(claim_library(volume));
    const std::string& native = volume.native();
    if (native.find('\0') != std::string::npos) {
        release_library();
        return io_error_context_static(EINVAL, "the volume's name");
    }
    std::wstring name = wide_of(native);
    std::unique_ptr<UnrarArchive> archive(new UnrarArchive());
    archive->library_ = &unrar_library();
    archive->context_ = std::make_unique<UnrarCallbackContext>();
    if (password) archive->context_->password = wide_of(*password);

    RAROpenArchiveDataEx data;
    std::memset(&data, 0, sizeof data);
    data.ArcNameW = name.data();
    data.OpenMode = mode;
    data.Callback = unrar_callback;
    data.UserData = reinterpret_cast<long>(archive->context_.get());
    void* handle = archive->library_->open(&data);
    if (!handle || data.OpenResult != 0) {
        if (handle) archive->library_->close(handle);
        archive.reset();
        release_library();
        return unrar_error_message(static_cast<int>(data.OpenResult ? data.OpenResult : ERAR_UNKNOWN), false)
            .add_context(fmt::format("UnRAR could not open {}", volume.string()));
    }
    archive->handle_ = handle;
    archive->header_ = std::make_unique<RARHeaderDataEx>();
    std::memset(archive->header_.get(), 0, sizeof(RARHeaderDataEx));
    archive->next_index = start_index;
    return archive;
}

UnrarArchive::~UnrarArchive() {
    if (!handle_) return;
    library_->close(handle_);
    context_.reset();
    header_.reset();
    release_library();
}

int UnrarArchive::read_header() {
    header_->CmtBuf = nullptr;
    header_->CmtBufSize = 0;
    header_->RedirName = nullptr;
    header_->RedirNameSize = 0;
    header_->FileNameEx = names_.data();
    header_->FileNameExSize = static_cast<unsigned>(names_.size());
    return library_->read_header(handle_, header_.get());
}

int UnrarArchive::process(int operation) { return library_->process_file(handle_, operation, nullptr, nullptr); }

std::string UnrarArchive::header_name() const {
    size_t n = 0;
    while (n < names_.size() && names_[n] != 0) ++n;
    return utf8_of(std::wstring_view(names_.data(), n));
}

namespace {

int answer_library(unsigned msg, long user_data, long p1, long p2) {
    auto* context = reinterpret_cast<UnrarCallbackContext*>(user_data);
    switch (msg) {
    case UCM_CHANGEVOLUME:
    case UCM_CHANGEVOLUMEW:
        return accepts_volume(p2) ? 1 : -1;
    case UCM_PROCESSDATA: {
        std::lock_guard lock(context->sender_mutex);
        if (!context->sender || p1 == 0 || p2 <= 0) return 1;
        const auto* bytes = reinterpret_cast<const std::byte*>(p1);
        std::vector<std::byte> piece(bytes, bytes + p2);
        return context->sender->send(RarChunk{std::move(piece)}) ? 1 : -1;
    }
    case UCM_NEEDPASSWORD:
        return -1;
    case UCM_NEEDPASSWORDW: {
        if (p2 <= 0 || !context->password) return -1;
        auto* out = reinterpret_cast<wchar_t*>(p1);
        size_t n = std::min<size_t>(static_cast<size_t>(p2 - 1), context->password->size());
        std::wmemcpy(out, context->password->data(), n);
        out[n] = 0;
        return 1;
    }
    default:
        return 0;
    }
}

}  // namespace

// Runs inside the library's C code: nothing may unwind through it.
int unrar_callback(unsigned msg, long user_data, long p1, long p2) {
    try {
        return answer_library(msg, user_data, p1, p2);
    } catch (...) {
        return -1;
    }
}

EngineError unrar_error_message(int code, bool encrypted) {
    const char* text = "an unknown error";
    switch (code) {
    case ERAR_MISSING_PASSWORD:
        return password_needed();
    case ERAR_BAD_PASSWORD:
        return wrong_password();
    case ERAR_BAD_DATA:
        if (encrypted) return error_msg_static("the data is damaged or fails its checksum, or the password is incorrect");
        return damaged(format_error("the data is damaged or fails its checksum (UnRAR error {})", code));
    case ERAR_NO_MEMORY: return out_of_memory(decode_to_do);
    case ERAR_BAD_ARCHIVE: return damaged(format_error("the archive is damaged (UnRAR error {})", code));
    case ERAR_UNKNOWN_FORMAT: text = "the archive uses a format UnRAR does not know"; break;
    case ERAR_EOPEN: text = "a volume could not be opened"; break;
    case ERAR_EREAD: text = "a read failed"; break;
    case ERAR_EREFERENCE: text = "a file refers to one that is not in the archive"; break;
    case ERAR_LARGE_DICT: text = "the dictionary is larger than 4 GB"; break;
    default: break;
    }
    return format_error("{} (UnRAR error {})", text, code);
}

bool unrar_header_matches(const UnrarArchive& archive, const RarEntry& entry) {
    const RARHeaderDataEx& h = archive.header();
    if (bool(h.Flags & RHDF_DIRECTORY) != entry.is_dir) return false;
    if (bool(h.Flags & RHDF_ENCRYPTED) != entry.encrypted) return false;
    if (bool(h.Flags & RHDF_SOLID) != entry.solid) return false;
    if (!entry.is_dir) {
        const uint64_t unpacked = h.UnpSize + (uint64_t{h.UnpSizeHigh} << 32);
        const uint64_t packed = h.PackSize + (uint64_t{h.PackSizeHigh} << 32);
        if (unpacked != entry.unpacked_size || entry.pieces.empty()) return false;
        // Our own layer cannot know packed sizes; only a real UnRAR is held to them.
        if (!archive.library().builtin && packed != entry.pieces.front().length) return false;
    }
    if (h.HashType == RAR_HASH_CRC32 && entry.has_crc && h.FileCRC != entry.file_crc) return false;
    return true;
}

}  // namespace vantrel
