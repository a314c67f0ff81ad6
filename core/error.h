// EngineError: the one failure value of the engine and the format readers.
// A root cause plus context lines added on the way up; nothing is thrown.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

enum class ErrorKind {
    Message,             // a plain text
    Io,                  // an operating-system error (errno)
    Json,                // the JSON reader's own text
    Library,             // a codec or archive library's own text
    WrongPassword,
    PasswordNeeded,
    ProbeDone,           // the password proof decoded enough; never reaches the user
    Damaged,             // wraps the error that describes the damage
    Unsupported,         // wraps the error that names what is unsupported
    UnsupportedMessage,  // the RAR reader's refusal of an encryption method
    Paused,              // the user's pause, seen inside an entry or a walk
    Stopped,             // the user's stop of an archive creation
    OutOfMemory,         // an allocation failed; never damage, a rerun may succeed
    NoSpace,             // not enough disk space to continue, said with what is kept (may wrap a full disk)
    ArchiveReadOnly,     // an extraction that removes the archive met one it cannot write; keeping it would do
};

// What a stop's status and advice are chosen by besides the kind, so that no
// caller searches the text for it. A damaged error may carry marks.
enum class ErrorMark : uint8_t {
    ChangedAfterPlanning = 1,  // the archive no longer reads as planning checked it
    UncheckedUnit = 2,         // the change lies in a unit without a check of its own: a next run cannot see it
};

// A context line that names the entry whose extraction failed.
struct EntryLine {
    std::string line;
    std::string entry;
};

// Coarse classes of a root I/O error that callers decide by.
enum class IoKind { NotFound, AlreadyExists, StorageFull, QuotaExceeded, Interrupted, Other };

IoKind io_kind_of(int sys_code);

class EngineError {
public:
    EngineError(ErrorKind kind, std::string text, int sys_code = 0);
    EngineError(ErrorKind kind, EngineError inner);

    EngineError(EngineError&&) noexcept = default;
    EngineError& operator=(EngineError&&) noexcept = default;
    EngineError(const EngineError&) = delete;
    EngineError& operator=(const EngineError&) = delete;
    ~EngineError();

    ErrorKind kind() const { return kind_; }
    // True when the root cause is of that kind.
    bool is(ErrorKind kind) const { return kind_ == kind; }
    // Walks from the outermost line to the root cause. Context lines carry no
    // kind and Damaged/Unsupported hide their inner error, so this reaches the
    // root only.
    bool chain_has(ErrorKind kind) const { return kind_ == kind; }

    // The errno of a root I/O error, 0 otherwise.
    int sys_code() const { return kind_ == ErrorKind::Io ? sys_code_ : 0; }
    bool is_io(IoKind io) const { return kind_ == ErrorKind::Io && io_kind_of(sys_code_) == io; }
    // A storage-full or quota-exceeded root I/O error.
    bool is_disk_full() const;

    // The root cause's own text.
    std::string root_text() const;
    // The outermost line alone.
    std::string short_text() const;
    // Every line from the outermost down to the root, joined by ": ".
    std::string full_text() const;
    // The same lines with a system error's reason alone, without its number:
    // the form a window shows.
    std::string reason_text() const;

    const std::vector<std::string>& context() const { return context_; }
    EngineError& add_context(std::string line) &;
    EngineError&& add_context(std::string line) &&;
    EngineError& add_context(EntryLine line) &;
    EngineError&& add_context(EntryLine line) &&;

    // The entry the innermost entry line names; empty when none does.
    const std::string& entry() const;
    bool marked(ErrorMark mark) const;
    EngineError&& mark(ErrorMark mark) &&;
    // Rewrites every text and context line, down to the root, keeping kinds and fields.
    EngineError&& reword(const std::function<std::string(std::string)>& line) &&;

private:
    std::string root_text(bool with_code) const;
    std::string lines(bool with_code) const;

    ErrorKind kind_;
    std::string text_;
    int sys_code_ = 0;
    std::unique_ptr<EngineError> inner_;
    std::vector<std::string> context_;  // innermost first
    std::string entry_;
    uint8_t marks_ = 0;
};

// Making errors.
EngineError error_msg(std::string text);
EngineError error_msg_static(std::string_view text);
template <typename... Args>
EngineError format_error(fmt::format_string<Args...> tmpl, Args&&... args) {
    return error_msg(fmt::format(tmpl, std::forward<Args>(args)...));
}
EngineError io_error(int sys_code);
EngineError io_error_context(int sys_code, std::string line);
EngineError io_error_context_static(int sys_code, std::string_view line);
EngineError error_context(EngineError error, std::string line);
EngineError error_context_static(EngineError error, std::string_view line);
EngineError json_error(std::string text);
EngineError library_error(std::string text);
// A paused error stays as it is.
EngineError damaged(EngineError inner);
EngineError unsupported(EngineError inner);
EngineError unsupported_message(std::string text);
EngineError password_needed();
EngineError wrong_password();
EngineError probe_done();
EngineError paused();
EngineError stopped();
// "there is not enough memory to {to_do}"; damaged() and unsupported() keep it as it is.
EngineError out_of_memory(std::string_view to_do);
EngineError no_space(std::string text);
// The refusal of an in-place extraction whose archive cannot be written.
EngineError archive_read_only(std::string text);
// A full disk under the line that says what did not fit; `line` is its first.
EngineError no_space(EngineError full, std::string line);

}  // namespace vantrel
