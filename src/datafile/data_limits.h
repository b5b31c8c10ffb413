// SPDX-License-Identifier: Apache-2.0
// The limits of a data file: the ranges of its header's values, the size of
// its count matrix and the largest number it holds.
#pragma once

inline constexpr int min_subjects = 10;
inline constexpr int max_subjects = 5500;
inline constexpr int min_categories = 2;
inline constexpr int max_categories = 25;
inline constexpr int min_raters = 2;
inline constexpr int max_raters = 25;            // RATERS; the code form has a code per rater
inline constexpr int max_code_form_raters = max_raters;
inline constexpr int max_cells = 11000;          // SUBJECTS x CATEGORIES
inline constexpr int max_count = 32767;          // the largest number of the data
