// The entry loop of every compressed tar reader: one walk over the stream
// hands each entry to the engine's sink, a file with a reader over its data.
#pragma once

#include "core/archive/format.h"
#include "core/archive/tar_stream.h"
#include "core/journal/resume_record.h"
#include "core/result.h"

#include <memory>
#include <optional>

namespace vantrel {

// Walks `opener` from `resume` (or its start) to the end of the tar, calling
// the sink once per entry. A file's size is what is left to write of it.
Status stream_tar_entries(const TarStreamOpener& opener, const std::optional<Resume>& resume, EntrySink& sink);

// EntryStreams of a compressed tar: its one part holds every entry, so the
// part given is not looked at. Holds references to the opener and the resume.
class TarStreamEntries final : public EntryStreams {
public:
    TarStreamEntries(const TarStreamOpener& opener, const std::optional<Resume>& resume)
        : opener_(opener), resume_(resume) {}
    Status stream_part(const Part& part, EntrySink& sink) override;

private:
    const TarStreamOpener& opener_;
    const std::optional<Resume>& resume_;
};

}  // namespace vantrel
