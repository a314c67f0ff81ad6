// The tar.xz reader: a tar inside one xz stream, decoded block by block so
// that the engine can resume at any block start and release the archive
// bytes of the blocks already extracted.
#pragma once

#include "core/archive/format.h"
#include "core/archive/storage/volume_set.h"
#include "core/archive/tar_stream.h"
#include "core/archive/tarxz/planned_unit_checks.h"
#include "core/archive/tarxz/xz_stream.h"
#include "core/journal/resume_record.h"
#include "core/result.h"

#include <memory>
#include <optional>
#include <string>

namespace vantrel {

class TarXzFormat final : public ArchiveFormat, public TarStreamOpener {
public:
    TarXzFormat(std::optional<Resume> resume, XzIndex index, std::shared_ptr<const VolumeSet> volumes)
        : resume_(std::move(resume)), index_(std::move(index)), volumes_(std::move(volumes)) {}

    Result<std::unique_ptr<EntryStreams>> entry_streams(uint32_t threads) const override;
    const TarStreamOpener* as_tar_stream() const override { return this; }
    std::optional<std::string> format_blocker() const override;

    const StreamSpace& stream_layout() const override { return space_; }
    Result<std::unique_ptr<TarWalker>> open_walker(const std::optional<Resume>& resume) const override;

    const XzIndex& index() const { return index_; }
    const VolumeSet& volumes() const { return *volumes_; }
    // Planning's decode records what each block held where blocks carry no check.
    PlannedUnitChecks* checks() const { return checks_.get(); }

private:
    friend Result<OpenedArchive> plan_tar_xz(std::shared_ptr<const VolumeSet> volumes,
                                             const std::optional<Resume>& resume);

    std::optional<Resume> resume_;  // the journal's point the plan was made from
    XzIndex index_;
    StreamSpace space_;
    std::shared_ptr<const VolumeSet> volumes_;
    std::unique_ptr<PlannedUnitChecks> checks_ = std::make_unique<PlannedUnitChecks>();
};

// Ahead: blocks are decoded ahead on the pool (for a whole walk); Sequential:
// one by one as they are read (for a look at the stream's start).
enum class XzDecoding { Ahead, Sequential };

// A walker over the index's one stream, at its start or at the journal's
// point. The index, the set and `checks` (none: blocks without a check go
// unchecked) must outlive the walker.
Result<std::unique_ptr<TarWalker>> open_xz_walker(const XzIndex& index, const VolumeSet& set,
                                                  const std::optional<Resume>& resume, XzDecoding decoding,
                                                  PlannedUnitChecks* checks);
Result<std::unique_ptr<TarWalker>> open_tar_xz_walker(const TarXzFormat& format, const std::optional<Resume>& resume);

// Plans a "tar.xz" archive: the index, then one walk over the stream (from
// the journal's point on a resume). Unsupported layouts stay unsupported;
// every other failure is marked as a damaged archive.
Result<OpenedArchive> plan_tar_xz(std::shared_ptr<const VolumeSet> volumes, const std::optional<Resume>& resume);

// Whether the set is an xz stream this reader accepts whose tar walk begins
// with an entry header; every failure gives false.
bool xz_stream_holds_tar(const VolumeSet& set);

}  // namespace vantrel
