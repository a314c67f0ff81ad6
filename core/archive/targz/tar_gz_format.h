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

class GzipSegmentPoints;

// Where a walker's gzip decode runs. Ahead, inflating overlaps what the walk's
// thread does with the bytes: on the pool in stretches between the points the
// plan kept where the walk starts at one of them, else on one thread of its
// own; points come only between stretches, where the decode was checked
// against the plan's. Here, every block boundary is a point.
enum class GzipDecode { Here, Ahead };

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
    const std::shared_ptr<const VolumeSet>& shared_volumes() const { return volumes_; }
    // The points the plan's walk kept, for the decode in stretches.
    const std::shared_ptr<const GzipSegmentPoints>& segment_points() const { return segment_points_; }

private:
    friend Result<OpenedArchive> plan_tar_gz(std::shared_ptr<const VolumeSet> volumes,
                                             const std::optional<Resume>& resume);

    std::optional<Resume> resume_;  // the journal's point the plan was made from
    StreamSpace space_;
    std::shared_ptr<const VolumeSet> volumes_;
    std::shared_ptr<const GzipSegmentPoints> segment_points_;  // kept by the plan's walk
};

// A walker at the stream's start, or at the journal's resume point. With
// `keep_points`, the walk adds to it a point every few MiB of output.
Result<std::unique_ptr<TarWalker>> open_tar_gz_walker(const TarGzFormat& format, const std::optional<Resume>& resume,
                                                      GzipDecode decode, GzipSegmentPoints* keep_points = nullptr);

// Plans a "tar.gz" archive by one walk over the stream (from the journal's
// point on a resume). Failures are marked as a damaged archive.
Result<OpenedArchive> plan_tar_gz(std::shared_ptr<const VolumeSet> volumes, const std::optional<Resume>& resume);

}  // namespace vantrel
