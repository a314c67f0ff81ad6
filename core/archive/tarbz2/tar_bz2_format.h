// The tar.bz2 reader: a tar inside one or more bzip2 streams, walked through
// the block reader, so the engine can take resume points at stream and block
// starts and release the bytes before them.
#pragma once

#include "core/archive/format.h"
#include "core/archive/storage/volume_set.h"
#include "core/archive/tarbz2/bzip2_ahead.h"
#include "core/archive/tarbz2/bzip2_head.h"
#include "core/archive/tar_stream.h"
#include "core/journal/resume_record.h"
#include "core/result.h"

#include <memory>
#include <optional>

namespace vantrel {

class TarBz2Format final : public ArchiveFormat, public TarStreamOpener {
public:
    TarBz2Format(std::optional<Resume> resume, std::shared_ptr<const VolumeSet> volumes)
        : resume_(std::move(resume)), volumes_(std::move(volumes)) {}

    Result<std::unique_ptr<EntryStreams>> entry_streams(uint32_t threads) const override;
    const TarStreamOpener* as_tar_stream() const override { return this; }

    const StreamSpace& stream_layout() const override { return space_; }
    Result<std::unique_ptr<TarWalker>> open_walker(const std::optional<Resume>& resume) const override;

    const VolumeSet& volumes() const { return *volumes_; }
    // The blocks the planning walk confirmed; none when it did not keep them.
    const std::shared_ptr<const Bzip2BlockList>& planned_blocks() const { return blocks_; }
    // The output of the planning walk's first blocks, for the walk after it.
    const std::shared_ptr<Bzip2HeadBlocks>& planned_head() const { return head_; }

private:
    friend Result<OpenedArchive> plan_tar_bz2(std::shared_ptr<const VolumeSet> volumes,
                                              const std::optional<Resume>& resume);

    std::optional<Resume> resume_;  // the journal's point the plan was made from
    StreamSpace space_;
    std::shared_ptr<const VolumeSet> volumes_;
    std::shared_ptr<const Bzip2BlockList> blocks_;  // the planning walk's blocks
    std::shared_ptr<Bzip2HeadBlocks> head_;         // their first ones' output, until a walk takes it
};

// A walker at the stream's start, or at the journal's resume point, decoding
// blocks ahead: the planning walk's blocks where it has them, else the ones
// its search finds.
Result<std::unique_ptr<TarWalker>> open_tar_bz2_walker(const TarBz2Format& format,
                                                       const std::optional<Resume>& resume);

// Plans a "tar.bz2" archive by one walk over the stream (from the journal's
// point on a resume): the classifier's planning of this format. Failures are
// marked as a damaged archive.
Result<OpenedArchive> plan_tar_bz2(std::shared_ptr<const VolumeSet> volumes, const std::optional<Resume>& resume);

}  // namespace vantrel
