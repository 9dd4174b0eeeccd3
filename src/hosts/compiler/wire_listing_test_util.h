// Test support: a readable listing of encode_output's bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tokens/span.h"

namespace quorel::hosts::compiler {

// Reads an output stream (after the status byte) back as text: `ident@loc/hyg`,
// `ch~` for joint punctuation, `G<delimiter>@span( ... )`, `#origin` for reuse,
// C and M for the call and mixed sites, `T<n>«text»` for a text the first
// time and `T<n>` again. Trailing bytes are a test failure.
inline std::string wire_listing(const std::vector<uint8_t>& out, size_t pos = 0) {
  auto u8 = [&] { return out.at(pos++); };
  auto u32 = [&] {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(u8()) << (8 * i);
    return v;
  };
  auto span = [&] {
    uint32_t location = u32(), hygiene = u32();
    auto name = [](uint32_t v) {
      return v == tokens::Span::kCallSite    ? std::string("C")
             : v == tokens::Span::kMixedSite ? std::string("M")
                                             : std::to_string(v);
    };
    return "@" + name(location) + "/" + name(hygiene);
  };
  auto text = [&] {
    uint32_t len = u32();
    std::string t(out.begin() + pos, out.begin() + pos + len);
    pos += len;
    return t;
  };
  std::string result;
  uint32_t texts = 0;
  std::vector<uint32_t> remaining{u32()};
  while (!remaining.empty()) {
    if (remaining.back() == 0) {
      remaining.pop_back();
      if (!remaining.empty()) result += ") ";
      continue;
    }
    --remaining.back();
    switch (u8()) {
      case 0: {
        std::string s = span();
        bool raw = u8();
        result += (raw ? "r#" : "") + text() + s + " ";
        break;
      }
      case 1: {
        std::string s = span();
        char c = static_cast<char>(u8());
        result += std::string(1, c) + (u8() ? "~" : "") + s + " ";
        break;
      }
      case 2: {
        std::string s = span();
        result += text() + s + " ";
        break;
      }
      case 3: {
        int delimiter = u8();
        result += "G" + std::to_string(delimiter) + span() + "( ";
        remaining.push_back(u32());
        break;
      }
      case 4:
        result += "#" + std::to_string(u32()) + " ";
        break;
      case 5:
        result += "T" + std::to_string(texts++) + "«" + text() + "» ";
        break;
      case 6:
        result += "T" + std::to_string(u32()) + " ";
        break;
      default:
        return result + "<bad tag>";
    }
  }
  EXPECT_EQ(pos, out.size());
  return result;
}

}  // namespace quorel::hosts::compiler
