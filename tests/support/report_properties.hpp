// Properties that every report must have, checked against a tally of the
// document made independently of the engine (std::map, byte loops).
#pragma once

#include <string>
#include <string_view>

namespace pairsift::check {

// Empty when `report` is right for `document`, otherwise what is wrong.
[[nodiscard]] std::string reportProblems(std::string_view document, std::string_view report);

}  // namespace pairsift::check
