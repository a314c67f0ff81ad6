// The tar.gz reader: a tar inside a gzip stream, walked through the
// resumable gzip reader, so the engine can take resume points at member
// starts and deflate block boundaries and release the bytes before them.
#pragma once

#include "core/archive/format.h"
#include "core/archive/storage/volume_set.h"
#include "core/archive/tar_stream.h"
#include "core/journal/resume_record.h"
#include "core/result.h"

#include <memory>
#include <optional>

namespace vantrel {

class TarGzFormat final : public ArchiveFormat, public TarStreamOpener {
public:
    TarGzFormat(std::optional<Resume> resume, std::shared_ptr<const VolumeSet> volumes)
        : resume_(std::move(resume)), volumes_(std::move(volumes)) {}

    Result<std::unique_ptr<EntryStreams>> entry_streams(uint32_t threads) const override;
    const TarStreamOpener* as_tar_stream() const override { return this; }

    const StreamSpace& stream_layout() const override { return space_; }
    // Decodes ahead, for extraction; planning uses its own walker (GzipDecode::Here).
    Result<std::unique_ptr<TarWalker>> open_walker(const std::optional<Resume>& resume) const override;

    const VolumeSet& volumes() const { return *volumes_; }

private:
    friend Result<OpenedArchive> plan_tar_gz(std::shared_ptr<const VolumeSet> volumes,
                                             const std::optional<Resume>& resume);

    std::optional<Resume> resume_;  // the journal's point the plan was made from
    StreamSpace space_;
    std::shared_ptr<const VolumeSet> volumes_;
};

// Where a walker's gzip decode runs. Ahead, inflating overlaps what the walk's
// thread does with the bytes, and points come only about every
// gzip_ahead_point_spacing; Here, every block boundary is a point.
enum class GzipDecode { Here, Ahead };

// A walker at the stream's start, or at the journal's resume point.
Result<std::unique_ptr<TarWalker>> open_tar_gz_walker(const TarGzFormat& format, const std::optional<Resume>& resume,
                                                      GzipDecode decode);

// Plans a "tar.gz" archive by one walk over the stream (from the journal's
// point on a resume). Failures are marked as a damaged archive.
Result<OpenedArchive> plan_tar_gz(std::shared_ptr<const VolumeSet> volumes, const std::optional<Resume>& resume);

}  // namespace vantrel
