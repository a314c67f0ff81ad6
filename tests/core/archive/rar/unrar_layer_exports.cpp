// Our UnRAR layer under the library's own C names, built as a shared
// library so that tests can load it the way an installed UnRAR is loaded.
#include "core/archive/rar/unrar/builtin_unrar.h"

#define VT_EXPORT extern "C" __attribute__((visibility("default")))

#ifndef VT_REPORTED_DLL_VERSION
#define VT_REPORTED_DLL_VERSION RAR_DLL_VERSION
#endif

VT_EXPORT void* RAROpenArchiveEx(RAROpenArchiveDataEx* data) { return vantrel::builtin_unrar::open_archive(data); }
VT_EXPORT int RARReadHeaderEx(void* handle, RARHeaderDataEx* header) {
    return vantrel::builtin_unrar::read_header(handle, header);
}
VT_EXPORT int RARProcessFileW(void* handle, int operation, wchar_t* path, wchar_t* name) {
    return vantrel::builtin_unrar::process_file(handle, operation, path, name);
}
VT_EXPORT int RARCloseArchive(void* handle) { return vantrel::builtin_unrar::close_archive(handle); }
VT_EXPORT int RARGetDllVersion() { return VT_REPORTED_DLL_VERSION; }
