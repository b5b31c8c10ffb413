// SPDX-License-Identifier: Apache-2.0
// Checks of the JSON file of a run: against its expected document, and
// against the numbers of the report that the same run wrote.
#pragma once

#include <string>

// Empty when `json` is a document that matches docs/results.schema.json
// and, with status "ok", every interval of which holds its estimate (and
// exists exactly when its standard error does); otherwise what is wrong.
std::string check_against_schema(const std::string& json);

// Empty when `actual` is one JSON document on one line ending in LF whose
// structure, strings, booleans and nulls are those of `expected` and whose
// numbers lie within a relative 1e-5 (plus 1e-8) of the expected ones, and
// that passes check_against_schema; otherwise what differs first.
std::string compare_json(const std::string& actual, const std::string& expected);

// compare_json for an `expected` document that holds only some of the
// keys: those it holds must be there, with their values; others may be.
std::string compare_json_part(const std::string& actual, const std::string& expected);

// How the report rounds a number: printf's "%.3f" (the results and
// interval sections) or "%.3G" (the p-values).
enum class shown_as { fixed3, general3 };

// Whether the report may show as `shown` a double that the JSON file holds
// as `value`, written with 10 significant digits. The report rounds the
// full double, so `shown` is the rounding of `value` itself; only where the
// ten digits are exactly a tie of the last digit shown (0.0725000000 for
// fixed3, 0.0123500000 for general3) may it be the rounding on either side.
// A value that merely lies near a tie (0.0725000001) has one rounding.
// Where the ten digits end above the last digit shown (fixed3 from 10^7
// on), `shown` may be the rounding of any number within half a unit of the
// tenth digit.
bool shows_ten_digits(const std::string& shown, double value, shown_as as);

// Empty when every number that the report prints in its results section
// (and in its interval section, when it has one) is what the JSON document
// `json` holds, formatted as the report formats it (a classic value exactly,
// one held to ten digits as shows_ten_digits says), and every line of the
// interval section refers to the notes that give the JSON's reasons (and,
// for a kappa shown differently from the results section, to the note on
// the two); otherwise what differs.
// A document whose status is not "ok" has nothing to compare.
std::string compare_json_with_report(const std::string& json, const std::string& report);

// Empty when `json` is the JSON file of a run that ended with `status` and
// the error stream `err`: one line, valid, matching the schema, "ok" with
// its intervals holding their estimates and the numbers of
// `report` for status 0, otherwise "error" with the message of the error
// block.
std::string check_run_json(const std::string& json, int status, const std::string& err, const std::string& report);
