// Decoding RAR entries through the UnRAR interface: one decoder thread per
// entry, its data handed to the engine's sink over a channel of 4 chunks.
#pragma once

#include "core/archive/format.h"
#include "core/archive/rar/rar_channel.h"
#include "core/archive/rar/unrar_archive.h"

#include <memory>

namespace vantrel {

class RarFormat;

struct RarDecoderState {
    std::unique_ptr<UnrarArchive> archive;
    const RarFormat* reader = nullptr;
};

// The body of a decoder thread: walks to entry `target` and decodes it.
Status decode_rar_entry(RarSender sender, UnrarArchive& archive, const RarFormat& reader, uint64_t target);

Status spawn_rar_decoder(RarDecoderState& state, const Part& part, EntrySink& sink);

EngineError rar_decoder_crashed();

}  // namespace vantrel
