// Formatting the printed file with rustfmt, when it is installed.
#pragma once

#include <optional>
#include <string>

namespace quorel::cli {

// `text` formatted by `rustfmt --edition 2021` found on PATH, given on its
// standard input (no shell involved). Nothing when rustfmt is missing, fails,
// prints nothing for non-empty text or has not finished after `timeout_seconds` (it is then killed,
// with the processes it started); `problem` then says why.
std::optional<std::string> rustfmt(const std::string& text, int timeout_seconds,
                                   std::string& problem);

}  // namespace quorel::cli
