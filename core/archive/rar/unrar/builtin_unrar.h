// Our own implementation of the UnRAR interface, over libarchive's RAR 4 and
// RAR 5 readers, reading the volumes through our volume reader. It finds a
// set's volumes by their RAR names, reports what libarchive knows of each
// file (no packed size, no CRC) and checks each decoded file's length and
// CRC against our own header parser, because libarchive can end a file cut
// short by a missing volume without an error.
#pragma once

#include "core/archive/rar/unrar/unrar_api.h"

namespace vantrel::builtin_unrar {

void* open_archive(RAROpenArchiveDataEx* data);
int read_header(void* handle, RARHeaderDataEx* header);
int process_file(void* handle, int operation, wchar_t* dest_path, wchar_t* dest_name);
int close_archive(void* handle);
int dll_version();

// What libarchive 3.6 cannot decode (dictionaries above this, for one).
inline constexpr uint64_t max_dictionary = 64ULL << 20;

}  // namespace vantrel::builtin_unrar
