// Formatting the printed file with rustfmt, when it is installed.
#pragma once

#include <optional>
#include <string>

namespace quorel::cli {

// `text` formatted by `rustfmt --edition 2021` found on PATH, given on its
// standard input (no shell involved). Nothing when rustfmt is missing or
// fails; `problem` then says why.
std::optional<std::string> rustfmt(const std::string& text, std::string& problem);

}  // namespace quorel::cli
