/*
 * Decodes the entries of a plan part and hands each to a sink. For a file, a worker thread drives
 * the unrar handle and sends the data through a channel, while the calling thread lets the sink
 * read it as a stream. The handle stays open in RarDecoderState between entries and only moves
 * forward, next_index being the entry whose header is due. It is reopened when an earlier entry is
 * wanted and dropped after a failure.
 */
#include "core/archive/rar/rar_decoder.h"

#include "core/archive/rar/rar_format.h"
#include "core/archive/rar/rar_headers.h"
#include "core/out_of_memory.h"
#include "core/worker_thread.h"

#include <cerrno>
#include <thread>

namespace vantrel {
namespace {

Status skip_file(UnrarArchive& archive) {
    if (int r = archive.process(RAR_SKIP); r != 0) return unrar_error_message(r, false).add_context("reading past a file");
    return ok_status();
}

Status walk_and_decode(UnrarArchive& archive, const RarSender& sender, const RarFormat& reader, uint64_t target) {
    const auto& entries = reader.entries();
    while (true) {
        int r = archive.read_header();
        if (r == ERAR_END_ARCHIVE) return format_error("the archive ends before '{}'", entries[target].name);
        if (r != 0) return unrar_error_message(r, false).add_context("reading the headers");
        // The rest of a file begun in an earlier volume, met when the archive is opened at a later
        // one. It is not a new entry, so next_index stays as it is.
        if (archive.header().Flags & RHDF_SPLITBEFORE) {
            VT_TRY(skip_file(archive));
            continue;
        }
        const std::string name = archive.header_name();
        const uint64_t i = archive.next_index;
        if (i >= entries.size()) return format_error("the archive changed while it was being read: found '{}'", name);
        const RarEntry& entry = entries[i];
        if (!rar_name_matches(entry, name))
            return format_error("the archive changed while it was being read: expected '{}', found '{}'", entry.name,
                                name);
        if (!unrar_header_matches(archive, entry))
            return format_error("the archive changed while it was being read: the header of '{}' is not what it was",
                                entry.name);
        if (i != target) {
            VT_TRY(skip_file(archive));
            ++archive.next_index;
            continue;
        }
        UnrarCallbackContext& context = archive.context();
        {
            std::lock_guard lock(context.sender_mutex);
            // This copy counts as a live sender, so it is dropped right after the call; otherwise
            // the receiver could not see the channel close.
            context.sender.emplace(sender);
        }
        int c = archive.process(RAR_TEST);
        {
            std::lock_guard lock(context.sender_mutex);
            context.sender.reset();
        }
        ++archive.next_index;
        if (c == 0) return ok_status();
        // In RAR 4 a wrong password shows up only as data that fails its check.
        if (c == ERAR_BAD_DATA && reader.rar4() && entry.encrypted) return wrong_password();
        return unrar_error_message(c, entry.encrypted);
    }
}

// Drains what the sink left unread, so that the decoder runs to its end.
Status drain(RarEntryStream& stream) {
    std::vector<std::byte> scratch(8192);
    while (true) {
        auto n = stream.read(scratch);
        if (!n) {
            if (n.error().is_io(IoKind::Interrupted)) continue;
            return std::move(n).error();
        }
        if (*n == 0) return ok_status();
    }
}

Status ensure_open(RarDecoderState& state, uint64_t k) {
    if (state.archive && state.archive->next_index <= k) return ok_status();
    // Cleared first, so a failed open leaves no handle behind.
    state.archive.reset();
    const RarFormat& reader = *state.reader;
    const auto& entries = reader.entries();
    uint64_t volume = 0;
    uint64_t start = 0;
    // A solid archive has to start at entry 0, because its entries build on earlier data.
    // Otherwise the volume where k begins is opened: with first volumes 0, 0, 1, 1 and k 3, that
    // is volume 1, and start is 2, the first entry beginning there.
    if (!reader.solid()) {
        volume = entries[k].first_volume;
        while (start < k && entries[start].first_volume != volume) ++start;
    }
    const auto& path = reader.volumes().list()[volume].path;
    state.archive = VT_TRY(open_unrar_archive(path, RAR_OM_EXTRACT, reader.password(), start));
    return ok_status();
}

Status decode_one(RarDecoderState& state, const PlanEntry& plan_entry, uint64_t k, EntrySink& sink) {
    VT_TRY(ensure_open(state, k));
    RarChannel channel = make_rar_channel();
    Status decoded;
    bool crashed = false;
    UnrarArchive& archive = *state.archive;
    const RarFormat& reader = *state.reader;
    // The sender moves into the worker so that this side keeps none. The other captures are
    // references to locals, so the thread must be joined before this function returns.
    Result<std::thread> started = start_thread(decode_to_do, [&, sender = std::move(channel.sender)]() mutable {
        try {
            decoded = in_memory(decode_to_do, [&] { return decode_rar_entry(std::move(sender), archive, reader, k); });
        } catch (...) {
            // An exception leaving the thread's function would end the process.
            crashed = true;
        }
    });
    if (!started) return std::move(started).error();
    std::thread worker = std::move(*started);
    Status sunk;
    bool stream_failed = false;
    {
        // The stream takes the receiver and has to be destroyed before the join: if the sink stops
        // early, a worker waiting in send on a full queue wakes only when the receiver goes.
        RarEntryStream stream(std::move(channel.receiver));
        sunk = sink.take_entry(plan_entry, stream);
        if (sunk) sunk = drain(stream);
        stream_failed = stream.failed();
    }
    worker.join();
    if (crashed) return rar_decoder_crashed();
    // When both sides failed, the decoder's error wins only if the stream failed too. If the sink
    // failed by itself, the decoder's error may merely follow from the receiver going away.
    if (!sunk && !decoded && stream_failed) return decoded;
    if (!sunk) return sunk;
    return decoded;
}

}  // namespace

EngineError rar_decoder_crashed() { return error_msg_static("the RAR decoder crashed"); }

Status decode_rar_entry(RarSender sender, UnrarArchive& archive, const RarFormat& reader, uint64_t target) {
    Status result = walk_and_decode(archive, sender, reader, target);
    if (result) {
        sender.send(RarChunk{RarChunk::End{}});
        return result;
    }
    // An end message goes out on failure as well, and send's answer is ignored because the
    // receiver may already be gone.
    sender.send(RarChunk{RarChunk::End{result.error().full_text()}});
    return std::move(result).context(fmt::format("decoding '{}'", reader.entries()[target].name));
}

Status spawn_rar_decoder(RarDecoderState& state, const Part& part, EntrySink& sink) {
    if (part.encrypted && !state.reader->password()) return password_needed();
    for (size_t i = 0; i < part.entries.size(); ++i) {
        const PlanEntry& entry = part.entries[i];
        Status step;
        if (entry.kind.is_folder()) {
            EmptyReader empty;
            step = sink.take_entry(entry, empty);
        } else {
            // Entry numbers are counted from part.index, so a part's entries must be consecutive
            // in the reader's list, folders included.
            step = decode_one(state, entry, part.index + i, sink);
        }
        if (!step) {
            // After a failure the handle may stand anywhere, so the next file opens a new one.
            state.archive.reset();
            return step;
        }
    }
    return ok_status();
}

}  // namespace vantrel
