// User text inside the tool's messages.
#pragma once

#include <string>
#include <string_view>

namespace pairsift::cli {

// The text in single quotes, as a shell reads it back: a quote becomes
// '\'' and control bytes become $'\n', $'\033' and so on (the style of GNU
// ls --quoting-style=shell-escape-always), so a message stays one line and
// sends no terminal escapes.
[[nodiscard]] std::string shellQuoted(std::string_view text);

}  // namespace pairsift::cli
