// One archive open through the UnRAR interface. At most one is open in the
// whole process: every other opener waits until it is closed.
#pragma once

#include "core/archive/rar/rar_channel.h"
#include "core/archive/rar/rar_types.h"
#include "core/archive/rar/unrar/unrar_api.h"
#include "core/archive/rar/unrar/unrar_library.h"
#include "core/result.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

struct UnrarCallbackContext {
    std::optional<std::wstring> password;
    std::mutex sender_mutex;
    std::optional<RarSender> sender;
};

inline constexpr size_t unrar_name_units = 65536;

class UnrarArchive {
public:
    UnrarArchive(const UnrarArchive&) = delete;
    UnrarArchive& operator=(const UnrarArchive&) = delete;
    ~UnrarArchive();

    // Reads the next header into header(); the library's result code.
    int read_header();
    int process(int operation);
    // The name of the header read last.
    std::string header_name() const;
    const RARHeaderDataEx& header() const { return *header_; }
    UnrarCallbackContext& context() { return *context_; }
    const UnrarLibrary& library() const { return *library_; }

    uint64_t next_index = 0;

private:
    friend Result<std::unique_ptr<UnrarArchive>> open_unrar_archive(const std::filesystem::path&, unsigned,
                                                                    const std::optional<std::string>&, uint64_t);
    UnrarArchive() = default;

    std::vector<wchar_t> names_ = std::vector<wchar_t>(unrar_name_units, 0);
    std::unique_ptr<UnrarCallbackContext> context_;
    std::unique_ptr<RARHeaderDataEx> header_;
    const UnrarLibrary* library_ = nullptr;
    void* handle_ = nullptr;
};

Result<std::unique_ptr<UnrarArchive>> open_unrar_archive(const std::filesystem::path& volume, unsigned mode,
                                                         const std::optional<std::string>& password,
                                                         uint64_t start_index);

int unrar_callback(unsigned msg, long user_data, long p1, long p2);

EngineError unrar_error_message(int code, bool encrypted);

// Whether the header the library read last agrees with `entry` in what both
// sides know.
bool unrar_header_matches(const UnrarArchive& archive, const RarEntry& entry);

}  // namespace vantrel
