// Inflating raw deflate data (RFC 1951), as a zip's deflated entries hold it, with a bound.
// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace brugnafo {

// The deflate data is damaged: a code that no table has, a distance before the start, a block
// of a kind that does not exist, or data that ends before its last block.
struct InflateDamage : std::runtime_error {
  InflateDamage() : std::runtime_error("the deflated data is damaged") {}
};
// The data unpacks to more than the bound it was given.
struct InflateTooLong : std::runtime_error {
  InflateTooLong() : std::runtime_error("the deflated data unpacks to more than it says") {}
};

// The bytes that `deflated` unpacks to; at most `most` of them, else InflateTooLong before more
// are held.
std::string inflate(std::string_view deflated, std::uint64_t most);

}  // namespace brugnafo
