// SPDX-License-Identifier: Apache-2.0
// The error exits of a run. None returns: each ends the run with exit
// status 1 through fatal_error (base/fatal_error.h).
#pragma once

#include <string_view>

#include "base/fatal_error.h"

struct run_context;

// Writes the error note ("\n" and the message) into the report file when
// it is open, closes the run (close_run) and ends it with fatal_error: with
// `message`, or with "Could not write the output file..." when a write to
// the report file has failed.
[[noreturn]] void fail_run(run_context& ctx, std::string_view message);
