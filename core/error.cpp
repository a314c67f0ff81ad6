/*
 * Builds, extends and prints the engine's failure value. An error is a root, which is a kind with
 * a text, an errno or a wrapped error, plus context lines that are appended on the way up and read
 * backwards for printing. Questions about the entry and the marks look into the wrapped error,
 * while a kind test sees the outer kind alone. The makers at the end therefore let some kinds
 * through unwrapped, so that callers can still recognise them.
 */
#include "core/error.h"

#include <cerrno>
#include <cstring>

namespace vantrel {

IoKind io_kind_of(int sys_code) {
    switch (sys_code) {
        case ENOENT: return IoKind::NotFound;
        case EEXIST: return IoKind::AlreadyExists;
        case ENOSPC: return IoKind::StorageFull;
        case EDQUOT: return IoKind::QuotaExceeded;
        case EINTR: return IoKind::Interrupted;
        default: return IoKind::Other;
    }
}

EngineError::EngineError(ErrorKind kind, std::string text, int sys_code)
    : kind_(kind), text_(std::move(text)), sys_code_(sys_code) {}

// `text_` stays empty and `sys_code_` 0 here: the cause is reached through `inner_`, so
// `sys_code()` of a wrapped I/O error answers 0.
EngineError::EngineError(ErrorKind kind, EngineError inner)
    : kind_(kind), inner_(std::make_unique<EngineError>(std::move(inner))) {}

EngineError::~EngineError() = default;

bool EngineError::is_disk_full() const {
    // A full disk that the run explained keeps its cause underneath.
    if (kind_ == ErrorKind::NoSpace) return inner_ && inner_->is_disk_full();
    // Damaged and Unsupported are not looked through: a full disk wrapped in either answers false.
    if (kind_ != ErrorKind::Io) return false;
    IoKind k = io_kind_of(sys_code_);
    return k == IoKind::StorageFull || k == IoKind::QuotaExceeded;
}

std::string EngineError::root_text() const { return root_text(true); }

std::string EngineError::root_text(bool with_code) const {
    switch (kind_) {
        case ErrorKind::Io: {
            char buf[256];
            // GNU strerror_r returns the message pointer, maybe not buf.
            const char* msg = strerror_r(sys_code_, buf, sizeof buf);
            // ENOSPC on Linux gives "No space left on device (os error 28)", or the same without
            // the brackets when `with_code` is false.
            return with_code ? fmt::format("{} (os error {})", msg, sys_code_) : std::string(msg);
        }
        case ErrorKind::WrongPassword: return "incorrect password";
        case ErrorKind::PasswordNeeded: return "this archive is password protected";
        case ErrorKind::ProbeDone: return "read enough to prove the password";
        case ErrorKind::Paused: return "stopped by the user";
        case ErrorKind::Stopped: return "archiving stopped";
        case ErrorKind::Damaged:
        // These two kinds need the wrapping constructor, since `inner_` is used unchecked. `lines`
        // rather than `root_text` keeps the context the inner error had gathered before it was
        // wrapped.
        case ErrorKind::Unsupported: return inner_->lines(with_code);
        // A NoSpace made from a text alone has no inner error.
        case ErrorKind::NoSpace: return inner_ ? inner_->lines(with_code) : text_;
        default: return text_;
    }
}

std::string EngineError::short_text() const {
    return context_.empty() ? root_text() : context_.back();
}

std::string EngineError::full_text() const { return lines(true); }

std::string EngineError::reason_text() const { return lines(false); }

// With "a" added first, then "b", over the root "c", the result is "b: a: c".
std::string EngineError::lines(bool with_code) const {
    std::string out;
    for (auto it = context_.rbegin(); it != context_.rend(); ++it) {
        out += *it;
        out += ": ";
    }
    out += root_text(with_code);
    return out;
}

EngineError& EngineError::add_context(std::string line) & {
    context_.push_back(std::move(line));
    return *this;
}

EngineError&& EngineError::add_context(std::string line) && {
    context_.push_back(std::move(line));
    return std::move(*this);
}

EngineError& EngineError::add_context(EntryLine line) & {
    // Lines arrive from the inside out, so the first entry named is the innermost one and later
    // ones must not replace it.
    if (entry_.empty()) entry_ = std::move(line.entry);
    return add_context(std::move(line.line));
}

EngineError&& EngineError::add_context(EntryLine line) && {
    // Inside the method `*this` is an lvalue, so this calls the `&` overload and does not recurse.
    add_context(std::move(line));
    return std::move(*this);
}

const std::string& EngineError::entry() const {
    // A wrapped error was filled before its wrapper, so its entry is the closer one and wins.
    if (inner_ && !inner_->entry().empty()) return inner_->entry();
    return entry_;
}

bool EngineError::marked(ErrorMark mark) const {
    return (marks_ & static_cast<uint8_t>(mark)) != 0 || (inner_ && inner_->marked(mark));
}

EngineError&& EngineError::mark(ErrorMark mark) && {
    marks_ |= static_cast<uint8_t>(mark);
    return std::move(*this);
}

EngineError&& EngineError::reword(const std::function<std::string(std::string)>& line) && {
    // I/O errors and the kinds with fixed wording hold no text; what `root_text` makes for them
    // never passes through `line`.
    if (!text_.empty()) text_ = line(std::move(text_));
    for (std::string& context : context_) context = line(std::move(context));
    if (inner_) std::move(*inner_).reword(line);
    return std::move(*this);
}

EngineError error_msg(std::string text) { return {ErrorKind::Message, std::move(text)}; }
EngineError error_msg_static(std::string_view text) { return {ErrorKind::Message, std::string(text)}; }
EngineError io_error(int sys_code) { return {ErrorKind::Io, {}, sys_code}; }
EngineError io_error_context(int sys_code, std::string line) {
    return io_error(sys_code).add_context(std::move(line));
}
EngineError io_error_context_static(int sys_code, std::string_view line) {
    return io_error(sys_code).add_context(std::string(line));
}
EngineError error_context(EngineError error, std::string line) {
    return std::move(error).add_context(std::move(line));
}
EngineError error_context_static(EngineError error, std::string_view line) {
    return std::move(error).add_context(std::string(line));
}
EngineError json_error(std::string text) { return {ErrorKind::Json, std::move(text)}; }
EngineError library_error(std::string text) { return {ErrorKind::Library, std::move(text)}; }
// A stop that met a reader, or a failed allocation, is no damage: it keeps its kind for the caller.
EngineError damaged(EngineError inner) {
    if (inner.is(ErrorKind::Paused) || inner.is(ErrorKind::OutOfMemory)) return inner;
    return {ErrorKind::Damaged, std::move(inner)};
}
EngineError unsupported(EngineError inner) {
    // Unlike in `damaged`, a Paused error is wrapped here and no longer answers to
    // `is(ErrorKind::Paused)`.
    if (inner.is(ErrorKind::OutOfMemory)) return inner;
    return {ErrorKind::Unsupported, std::move(inner)};
}
EngineError archive_read_only(std::string text) { return {ErrorKind::ArchiveReadOnly, std::move(text)}; }
EngineError unsupported_message(std::string text) { return {ErrorKind::UnsupportedMessage, std::move(text)}; }
EngineError password_needed() { return {ErrorKind::PasswordNeeded, {}}; }
EngineError wrong_password() { return {ErrorKind::WrongPassword, {}}; }
EngineError probe_done() { return {ErrorKind::ProbeDone, {}}; }
EngineError paused() { return {ErrorKind::Paused, {}}; }
EngineError stopped() { return {ErrorKind::Stopped, {}}; }
// `to_do` finishes the sentence, so it is a bare verb phrase such as "test the archive".
EngineError out_of_memory(std::string_view to_do) {
    return {ErrorKind::OutOfMemory, fmt::format("there is not enough memory to {}", to_do)};
}
EngineError no_space(std::string text) { return {ErrorKind::NoSpace, std::move(text)}; }
EngineError no_space(EngineError full, std::string line) {
    // The full disk stays as the inner error, which is how `is_disk_full` still finds it.
    return EngineError(ErrorKind::NoSpace, std::move(full)).add_context(std::move(line));
}

}  // namespace vantrel
