// The tar.zst reader: a tar inside Zstandard frames, each decoded by its own
// decoder, so that the engine can resume at any frame start and release the
// archive bytes of the frames already extracted.
#pragma once

#include "core/archive/format.h"
#include "core/archive/storage/volume_set.h"
#include "core/archive/tar_stream.h"
#include "core/archive/tarxz/planned_unit_checks.h"
#include "core/archive/tarzst/zstd_frames.h"
#include "core/archive/tarzst/zstd_stretches.h"
#include "core/journal/resume_record.h"
#include "core/result.h"

#include <memory>
#include <optional>
#include <string>

namespace vantrel {

class TarZstFormat final : public ArchiveFormat, public TarStreamOpener {
public:
    TarZstFormat(std::optional<Resume> resume, ZstdFrames frames, std::shared_ptr<const VolumeSet> volumes)
        : resume_(std::move(resume)), frames_(std::move(frames)), volumes_(std::move(volumes)) {}

    Result<std::unique_ptr<EntryStreams>> entry_streams(uint32_t threads) const override;
    const TarStreamOpener* as_tar_stream() const override { return this; }
    std::optional<std::string> format_blocker() const override;

    const StreamSpace& stream_layout() const override { return space_; }
    Result<std::unique_ptr<TarWalker>> open_walker(const std::optional<Resume>& resume) const override;

    const ZstdFrames& frames() const { return frames_; }
    const VolumeSet& volumes() const { return *volumes_; }
    // Planning's decode records what each frame without a checksum held.
    PlannedUnitChecks* checks() const { return checks_.get(); }

private:
    friend Result<OpenedArchive> plan_tar_zst(std::shared_ptr<const VolumeSet> volumes,
                                              const std::optional<Resume>& resume);

    std::optional<Resume> resume_;  // the journal's point the plan was made from
    StreamSpace space_;
    ZstdFrames frames_;
    std::shared_ptr<const VolumeSet> volumes_;
    std::unique_ptr<PlannedUnitChecks> checks_ = std::make_unique<PlannedUnitChecks>();
};

// A walker over the scanned frames, at their start or at the journal's point;
// planning's records what its stretches hold, every later one compares.
Result<std::unique_ptr<TarWalker>> open_tar_zst_walker(const TarZstFormat& format, const std::optional<Resume>& resume,
                                                       StretchChecks stretches = StretchChecks::Compare);

// Plans a "tar.zst" archive: the frame scan, then one walk over the stream
// (from the journal's point on a resume). Unsupported frames stay
// unsupported; every other failure is marked as a damaged archive.
Result<OpenedArchive> plan_tar_zst(std::shared_ptr<const VolumeSet> volumes, const std::optional<Resume>& resume);

// Whether the set's zstd data decodes to at least a tar header's worth of
// bytes holding "ustar" at offset 257. Scan and decoding errors are returned.
Result<bool> zstd_stream_holds_tar(const VolumeSet& set);

}  // namespace vantrel
