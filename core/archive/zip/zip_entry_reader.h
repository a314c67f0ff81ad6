// Opening one ZIP entry for decoding: the local header, decryption
// (ZipCrypto or WinZip AES), decompression, and the check at the data's end
// (the CRC-32, and for AES the authentication code as well).
#pragma once

#include "core/archive/crypto/key_cache.h"
#include "core/archive/format.h"
#include "core/archive/storage/volume_reader.h"
#include "core/archive/zip/zip_archive.h"
#include "core/result.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace vantrel {

// The password of a run and the cache of the keys derived from it.
struct ZipPassword {
    std::string_view text;
    KeyCache& keys;
};

// A reader of entry `i`'s decoded data through `reader`, which must outlive
// it (one reader serves a thread's entries). `password` is used only when the
// entry is encrypted; WrongPassword when the header check rejects it. Read
// errors of the archive stay I/O errors; damage and a failed check are
// Damaged errors raised by the read that reaches the end.
Result<std::unique_ptr<ByteReader>> open_zip_entry(const ZipIndex& index, size_t i, VolumeReader& reader,
                                                   const ZipPassword* password);

// The compression method under the entry's encryption: the AES record's for
// WinZip AES entries (read from the local header), else the recorded one.
Result<uint16_t> zip_entry_real_method(const ZipIndex& index, size_t i, VolumeReader& reader);

// Whether opening the entry can refuse it by name (strong encryption, AES,
// a method this reader cannot decode): the index keeps only these names.
bool zip_entry_refusable(const ZipEntryRecord& entry);

// Refuses, before anything is extracted, an archive with an entry whose
// compression method or encryption this reader cannot decode.
Status check_zip_entries_decodable(const ZipIndex& index, VolumeReader& reader);

}  // namespace vantrel
