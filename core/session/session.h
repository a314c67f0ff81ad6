// The session: what a run may do with an archive. Without a journal it is a
// new extraction; with one it resumes, or only the finishing steps remain.
// Every situation in which going on could write where the user did not
// choose, lose progress or break an interrupted restore is refused before
// anything is written. Also the password loop both programs run around it,
// and the small naming helpers callers use.
#pragma once

#include "core/archive/storage/volume_set.h"
#include "core/engine/archive_plan.h"
#include "core/journal/journal_paths.h"
#include "core/journal/journal_record.h"
#include "core/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vantrel {

struct Session {
    // A journal exists and the extraction goes on from it.
    struct Resume {
        ArchivePlan plan;
        Journal journal;
    };
    // No journal: a new extraction into `destination`.
    struct New {
        ArchivePlan plan;
        std::filesystem::path destination;
    };
    // Everything is written: only the finishing steps remain.
    struct Finished {
        Journal journal;
    };

    std::variant<Resume, New, Finished> value;

    bool is_resume() const { return std::holds_alternative<Resume>(value); }
    bool is_new() const { return std::holds_alternative<New>(value); }
    bool is_finished() const { return std::holds_alternative<Finished>(value); }
    // The plan of a new or resumed extraction; null when finished.
    ArchivePlan* plan();
};

// The caller's side of the password loop.
class PasswordPrompt {
public:
    virtual ~PasswordPrompt() = default;
    // Asked after an attempt failed for want of the right password; none gives up.
    virtual std::optional<std::string> ask_password(bool previous_wrong) = 0;
    // Before a proof that decodes the whole of `part` (`size` bytes of entries).
    virtual void slow_check_notice(const Part& part, uint64_t size) = 0;
};

// Proves the password in effect on a plan (or that none is needed); fails
// with WrongPassword or PasswordNeeded, or with the error that stopped it.
using PasswordProof = std::function<Status(ArchivePlan& plan)>;
using PasswordAccepted = std::function<void(const std::string& password)>;

// `archive` is the absolute first-volume path resolve_journal_paths gives.
// With a journal, the destination is the journal's; a given one must agree.
Result<Session> open_session(const std::filesystem::path& archive, const JournalPaths& paths,
                             std::optional<std::filesystem::path> destination,
                             const std::optional<std::vector<std::string>>& selection, ArchiveUse use,
                             const std::optional<std::string>& password, std::shared_ptr<ReadProgress> progress);

// One opening of the archive with a password (or none), the password proved.
using SessionAttempt = std::function<Result<Session>(const std::optional<std::string>& password)>;

// Runs attempts until one succeeds, fails for a reason other than a wrong or
// missing password, or the prompt gives up (the last attempt's error). The
// progress record, when given, is reset to 0 on the way out; the accepted
// callback hears a password that opened the archive and was not the initial one.
Result<Session> run_password_loop(const SessionAttempt& attempt, const std::optional<std::string>& password,
                                  PasswordPrompt& prompt, ReadProgress* progress, const PasswordAccepted& on_accepted);

// open_session, asking for another password after each wrong or missing one
// until the prompt gives up. No archive file is open while the prompt waits.
// The progress record is reset on the way out.
Result<Session> open_session_with_password(const std::filesystem::path& archive, const JournalPaths& paths,
                                           const std::optional<std::filesystem::path>& destination,
                                           const std::optional<std::vector<std::string>>& selection,
                                           ArchiveUse use, const std::optional<std::string>& password,
                                           PasswordPrompt& prompt, std::shared_ptr<ReadProgress> progress,
                                           const PasswordAccepted& on_accepted, const PasswordProof& prove);

// The absolute path of the set's first volume, and its journal paths.
Result<std::pair<std::filesystem::path, JournalPaths>> resolve_journal_paths(const std::filesystem::path& archive);

// The destination the journal records is trusted only when the user names it
// again or this computer's outputs record chose it. `command` is the word that
// continues the extraction in the messages ("extract", "restore").
Status check_recorded_output(const Journal& journal, const std::filesystem::path& archive,
                             const std::optional<std::filesystem::path>& destination, std::string_view command);

// A selection on a resume must name paths of the journal's own selection.
Status check_resume_selection(const Journal& journal, const std::vector<std::string>& paths);

// With the first volume gone: refuses when a later volume still needed exists.
Status check_volumes_present(const Journal& journal);

// The first volume's file name, with the count of further volumes.
std::string archive_display_name(const ArchivePlan& plan);

// The folder next to the archive, named after it without its archive suffixes.
std::filesystem::path default_output_folder(const std::filesystem::path& archive);

// Whether every entry lies under one and the same first path component.
bool single_top_level_name(const ArchivePlan& plan);

}  // namespace vantrel
