// The one "error:" report of an error that reached the top of a command.
#pragma once

#include "core/error.h"

#include <cstdint>
#include <string_view>

namespace vantrel::cli {

// Writes "error: " and the whole chain to the error stream (even with
// --quiet) and returns the status its kind calls for: 5 for a password
// error, 4 for a damaged archive, 1 otherwise.
std::uint8_t report_error(const EngineError& error);

// The "error: " line alone, for a failure whose status the caller decides.
void print_error_line(const EngineError& error);

// What a stop still has to say when memory ran out while it was told,
// written with no allocation: the error line unless `error_told` (the
// error's own text where it is memory's, else that memory ran out), then
// `account`, the lines saying what is kept, made beforehand.
void tell_stop_without_memory(const EngineError& error, bool error_told, std::string_view account);

// The "error: " line of a failed verification and its status: 4, or 1 when
// memory ran out, which says nothing of the archive.
std::uint8_t report_failed_verification(const EngineError& error);

}  // namespace vantrel::cli
