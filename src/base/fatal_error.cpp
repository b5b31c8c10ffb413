// SPDX-License-Identifier: Apache-2.0
#include "base/fatal_error.h"

// Copies the viewed text into a run_failure and throws it, never returning.
void fatal_error(std::string_view message) { throw run_failure{std::string(message)}; }
