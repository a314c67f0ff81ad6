#include "core/archive/rar/unrar/unrar_library.h"

#include "core/archive/rar/unrar/builtin_unrar.h"

#include <dlfcn.h>

#include <array>

namespace vantrel {
namespace {

template <typename Fn>
Result<Fn> symbol(void* handle, const char* name, const std::filesystem::path& file) {
    void* found = ::dlsym(handle, name);
    if (!found) return format_error("{} has no {}", file.string(), name);
    return reinterpret_cast<Fn>(found);
}

}  // namespace

Result<UnrarLibrary> load_unrar_library(const std::filesystem::path& file) {
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        return format_error("{} could not be loaded: {}", file.string(), why ? why : "unknown reason");
    }
    auto loaded = [&]() -> Result<UnrarLibrary> {
        UnrarLibrary library;
        auto version = VT_TRY(symbol<RARGetDllVersionFn>(handle, "RARGetDllVersion", file));
        if (int reported = version(); reported != RAR_DLL_VERSION)
            return format_error("{} serves UnRAR interface version {}, not {}", file.string(), reported,
                                RAR_DLL_VERSION);
        library.open = VT_TRY(symbol<RAROpenArchiveExFn>(handle, "RAROpenArchiveEx", file));
        library.read_header = VT_TRY(symbol<RARReadHeaderExFn>(handle, "RARReadHeaderEx", file));
        library.process_file = VT_TRY(symbol<RARProcessFileWFn>(handle, "RARProcessFileW", file));
        library.close = VT_TRY(symbol<RARCloseArchiveFn>(handle, "RARCloseArchive", file));
        library.handle = handle;
        return library;
    }();
    if (!loaded) ::dlclose(handle);
    return loaded;
}

UnrarLibrary builtin_unrar_library() {
    UnrarLibrary library;
    library.open = builtin_unrar::open_archive;
    library.read_header = builtin_unrar::read_header;
    library.process_file = builtin_unrar::process_file;
    library.close = builtin_unrar::close_archive;
    library.builtin = true;
    return library;
}

const UnrarLibrary& unrar_library() {
    static const UnrarLibrary chosen = [] {
        constexpr std::array<const char*, 3> names = {"libunrar.so", "libunrar.so.7", "libunrar.so.6"};
        for (const char* name : names)
            if (auto loaded = load_unrar_library(name)) return *loaded;
        return builtin_unrar_library();
    }();
    return chosen;
}

}  // namespace vantrel
