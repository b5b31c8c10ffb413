// SPDX-License-Identifier: Apache-2.0
// Whether the tests are built with AddressSanitizer, which needs more
// address space than the memory limits of some tests allow.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool address_sanitizer = true;
#else
inline constexpr bool address_sanitizer = false;
#endif
#else
inline constexpr bool address_sanitizer = false;
#endif
