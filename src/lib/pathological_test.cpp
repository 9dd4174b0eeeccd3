// Inputs far beyond what anyone writes: 100,000-deep nesting of every kind,
// 100,000-long chains, a 10 MB body, attributes of 100,000 tokens. Each runs
// through both hosts on a thread with an 8 MiB stack (what the compiler gives
// a proc macro): the source host as quorel-expand runs it, and the compiler
// host through its C entry point with the input encoded as the shim does.
// Each must expand, growing exactly as the input grows and in linear time,
// or be refused with a clean compile error.
//
// With QUOREL_PATHOLOGICAL_DIR set, WritesProgramsForTheCompiler writes each
// case as a program (with the attribute, and without it as the baseline) for
// tests/pathological/compile.sh, which builds them with the real compiler.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "builder/parse_back.h"
#include "hosts/compiler/c_abi.h"
#include "hosts/compiler/wire.h"
#include "hosts/compiler/wire_input_test_util.h"
#include "hosts/source/expand_source.h"
#include "hosts/source/lexer.h"
#include "lib/compile_error.h"
#include "lib/quorel.h"
#include "syntax/grammar.h"
#include "syntax/parse_all.h"

namespace quorel {
namespace {

using tokens::Delimiter;
using tokens::TokenStream;
using tokens::TokenTree;

constexpr size_t kHuge = 100000;

std::string repeat(std::string_view unit, size_t n) {
  std::string out;
  out.reserve(unit.size() * n);
  for (size_t i = 0; i < n; ++i) out += unit;
  return out;
}

// Runs `body` on a fresh thread with an 8 MiB stack; returns how much of the
// stack it touched (the stack is painted before and inspected after).
size_t on_8mib_stack(const std::function<void()>& body) {
  constexpr size_t kStack = size_t{8} << 20;
  std::unique_ptr<unsigned char[]> stack(new unsigned char[kStack]);
  std::memset(stack.get(), 0xA5, kStack);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, stack.get(), kStack);
  pthread_t thread;
  auto trampoline = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  EXPECT_EQ(pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()>*>(&body)),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  size_t untouched = 0;
  while (untouched < kStack && stack[untouched] == 0xA5) ++untouched;
  return kStack - untouched;
}

// One shape. The item text may hold `$DEEP`, which stands for `depth`
// groups of `delimiter` around `x`: written out in the source text, and
// encoded directly in the wire buffer (no token tree that deep is built).
struct Case {
  const char* name;
  std::string args;                         // inside `#[quorel(...)]`; empty: `#[quorel]`
  std::function<std::string(size_t)> item;  // the item for size n
  Delimiter delimiter = Delimiter::None;    // of `$DEEP`, whose depth is n
  const char* source_refusal = nullptr;     // null: expands
  const char* compiler_refusal = nullptr;   // null: as source_refusal
  // Sizes besides 100,000 for the programs the compiler builds: ones it
  // copes with itself, within and beyond this macro's limits.
  std::vector<size_t> compiler_sizes = {2000};
};

std::string deep_text(Delimiter delimiter, size_t depth) {
  const char* pair = delimiter == Delimiter::Parenthesis ? "()"
                     : delimiter == Delimiter::Bracket   ? "[]"
                                                         : "{}";
  return repeat(std::string_view(pair, 1), depth) + "x" +
         repeat(std::string_view(pair + 1, 1), depth);
}

std::string with_deep(const Case& c, size_t n, std::string item) {
  size_t at = item.find("$DEEP");
  if (at != std::string::npos) item.replace(at, 5, deep_text(c.delimiter, n));
  return item;
}

std::string attribute(const Case& c) {
  return c.args.empty() ? "#[quorel]\n" : "#[quorel(" + c.args + ")]\n";
}

size_t flat_size(const TokenStream& stream) {
  size_t n = 0;
  std::vector<const TokenStream*> work{&stream};
  while (!work.empty()) {
    const TokenStream* s = work.back();
    work.pop_back();
    for (const TokenTree& t : *s) {
      n += t.is_group() ? 2 : 1;
      if (t.is_group()) work.push_back(&t.stream());
    }
  }
  return n;
}

// What one host made of one input.
struct Outcome {
  std::string error;    // the compile error's message; empty when expanded
  size_t tokens = 0;    // of the expansion, groups counting two
  bool parses = false;  // the expansion reads back as items
  double seconds = 0;
};

bool parses_as_items(const TokenStream& stream) {
  syntax::Tree tree;
  return syntax::parse_all(stream, tree, syntax::parse_file, builder::kGeneratedStackBudget).ok();
}

Outcome run_source_host(const std::string& text) {
  Outcome out;
  auto start = std::chrono::steady_clock::now();
  hosts::source::SourceHost host(text);
  auto expanded = hosts::source::expand_source(host, expand_attribute);
  if (!expanded) {
    out.error = expanded.error().message;
  } else if (expanded->items.size() != 1) {
    out.error = "found " + std::to_string(expanded->items.size()) + " invocations";
  } else {
    if (!expanded->errors.empty()) out.error = expanded->errors[0].message;
    out.tokens = flat_size(expanded->items[0]);
    out.parses = parses_as_items(expanded->items[0]);
  }
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return out;
}

// The shim's input buffer; `sizes` keeps each tree's flat size by its number.
class WireInput {
 public:
  explicit WireInput(const Case& c, size_t depth) : case_(c), depth_(depth) {}

  // Writes the count and the trees of `s`; returns their flat size.
  size_t stream(const TokenStream& s) {
    size_t markers = 0;
    for (size_t i = 0; i + 1 < s.size(); ++i) markers += is_marker(s, i);
    writer_.count(s.size() - markers);
    size_t flat = 0;
    for (size_t i = 0; i < s.size(); ++i) {
      if (i + 1 < s.size() && is_marker(s, i)) {
        deep();
        ++i;
      } else {
        flat += tree(s[i]);
      }
    }
    return flat;
  }

  std::string finish() {
    const std::vector<uint8_t> bytes = writer_.finish();
    return std::string(bytes.begin(), bytes.end());
  }

  const std::vector<size_t>& sizes() const { return sizes_; }

 private:
  static bool is_marker(const TokenStream& s, size_t i) {
    return s[i].is_punct('$') && s[i + 1].is_ident("DEEP");
  }

  size_t tree(const TokenTree& t) {
    size_t number = sizes_.size();
    sizes_.push_back(1);
    if (t.is_group()) {
      writer_.group(t.delimiter());
      sizes_[number] = 2 + stream(t.stream());
    } else {
      writer_.leaf(t);
    }
    return sizes_[number];
  }

  void deep() {
    for (size_t i = 0; i < depth_; ++i) {
      sizes_.push_back(2 * (depth_ - i) + 1);
      writer_.group(case_.delimiter);
      writer_.count(1);
    }
    sizes_.push_back(1);
    writer_.ident("x");
  }

  const Case& case_;
  size_t depth_;
  hosts::compiler::WireInputWriter writer_;
  std::vector<size_t> sizes_;
};

// Reads the core's answer: the flat size (reused trees counted as the input
// trees they stand for) and the message of a compile error, if it is one.
Outcome read_output(const uint8_t* data, size_t size, const std::vector<size_t>& sizes) {
  Outcome out;
  size_t pos = 0;
  auto u8 = [&] { return pos < size ? data[pos++] : uint8_t{0xFF}; };
  auto u32 = [&] {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(u8()) << (8 * i);
    return v;
  };
  auto text = [&] {
    uint32_t len = u32();
    std::string t(reinterpret_cast<const char*>(data) + std::min(pos, size),
                  std::min<size_t>(len, size - std::min(pos, size)));
    pos += len;
    return t;
  };
  if (u8() != 0) {
    out.error = "status is not 0: " + text();
    return out;
  }
  bool compile_error = false;
  std::vector<std::unique_ptr<hosts::source::SourceHost>> texts;
  std::vector<TokenStream> text_streams;
  std::function<void(const TokenStream&)> count_text = [&](const TokenStream& stream) {
    for (const TokenTree& t : stream) {
      out.tokens += t.is_group() ? 2 : 1;
      compile_error |= t.is_ident("compile_error");
      if (t.is_literal() && compile_error) {
        out.error = std::string(t.text().substr(1, t.text().size() - 2));
      }
      if (t.is_group()) count_text(t.stream());
    }
  };
  std::vector<uint32_t> remaining{u32()};
  while (!remaining.empty() && pos <= size) {
    if (remaining.back() == 0) {
      remaining.pop_back();
      continue;
    }
    --remaining.back();
    switch (u8()) {
      case 0: {
        pos += 9;
        std::string name = text();
        compile_error |= name == "compile_error";
        ++out.tokens;
        break;
      }
      case 1:
        pos += 10;
        ++out.tokens;
        break;
      case 2: {
        pos += 8;
        std::string literal = text();
        if (compile_error) out.error = literal.substr(1, literal.size() - 2);
        ++out.tokens;
        break;
      }
      case 3:
        pos += 9;
        out.tokens += 2;
        remaining.push_back(u32());
        break;
      case 4: {
        uint32_t origin = u32();
        out.tokens += origin < sizes.size() ? sizes[origin] : 0;
        break;
      }
      case 5: {  // call-site tokens as source text, lexed as the shim has rustc do
        texts.push_back(std::make_unique<hosts::source::SourceHost>(text()));
        auto lexed = hosts::source::lex(*texts.back());
        if (!lexed) {
          out.error = "malformed output";
          return out;
        }
        text_streams.push_back(std::move(*lexed));
        count_text(text_streams.back());
        break;
      }
      case 6: {
        uint32_t number = u32();
        if (number >= text_streams.size()) {
          out.error = "malformed output";
          return out;
        }
        count_text(text_streams[number]);
        break;
      }
      default:
        out.error = "malformed output";
        return out;
    }
  }
  if (pos != size) out.error = "malformed output";
  return out;
}

Outcome run_compiler_host(const Case& c, size_t n) {
  std::string item = c.item(n);
  hosts::source::SourceHost args_host(c.args), item_host(item);
  auto args = hosts::source::lex(args_host);
  auto tokens = hosts::source::lex(item_host);
  if (!args || !tokens) return Outcome{"test input does not lex"};
  WireInput input(c, n);
  input.stream(*args);
  input.stream(*tokens);
  std::string buffer = input.finish();

  auto start = std::chrono::steady_clock::now();
  uint8_t* out = nullptr;
  size_t out_len = 0;
  quorel_expand(reinterpret_cast<const uint8_t*>(buffer.data()), buffer.size(), &out, &out_len);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  Outcome outcome = read_output(out, out_len, input.sizes());
  quorel_free(out, out_len);
  outcome.seconds = seconds;
  return outcome;
}

std::string source_text(const Case& c, size_t n) {
  return attribute(c) + with_deep(c, n, c.item(n));
}

std::string fn_in_trait(const std::string& head, const std::string& body) {
  return "trait T { async fn f(&self" + head + " { " + body + " } }";
}

// A body statement of about 100 bytes, mostly one literal.
const std::string kLine = "let _ = \"" + std::string(88, 'q') + "\";\n";

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      // ---- nesting that the lexer, the decoder or the parser bounds ----
      {"parens",
       "",
       [](size_t) { return fn_in_trait(", x: u32) -> u32", "$DEEP"); },
       Delimiter::Parenthesis,
       "delimiters nested more than 4096 levels deep",
       "nesting too deep",
       {150, 1000}},
      {"brackets",
       "",
       [](size_t) { return fn_in_trait(", x: u32)", "let _ = $DEEP;"); },
       Delimiter::Bracket,
       "delimiters nested more than 4096 levels deep",
       "nesting too deep",
       {100, 1000}},
      {"braces",
       "",
       [](size_t) { return fn_in_trait(", x: u32) -> u32", "$DEEP"); },
       Delimiter::Brace,
       "delimiters nested more than 4096 levels deep",
       "nesting too deep",
       {150, 1000}},
      {"reference types",
       "",
       [](size_t n) { return "trait T { async fn f(&self, x: " + repeat("&", n) + "u8); }"; },
       Delimiter::None,
       "nesting too deep",
       nullptr,
       {20, 1000}},
      {"double-ampersand reference types",
       "",
       [](size_t n) { return "trait T { async fn f(&self, x: " + repeat("&& ", n) + "u8); }"; },
       Delimiter::None,
       "nesting too deep",
       nullptr,
       {20, 1000}},
      {"generic arguments",
       "",
       [](size_t n) {
         return "trait T { async fn f(&self, x: " + repeat("Vec<", n) + "u8" + repeat(">", n) +
                "); }";
       },
       Delimiter::None,
       "nesting too deep",
       nullptr,
       {150, 1000}},
      {"reference patterns",
       "",
       [](size_t n) {
         return "trait T { async fn f(&self, " + repeat("&", n) + "x: " + repeat("&", n) +
                "u8) {} }";
       },
       Delimiter::None,
       "nesting too deep",
       nullptr,
       {20, 1000}},
      {"closures",
       "",
       [](size_t n) { return fn_in_trait(")", "let _ = " + repeat("|x: u8| ", n) + "0;"); },
       Delimiter::None,
       "nesting too deep",
       nullptr,
       // The macro expands 1,000, but the compiler takes 14 s on 300 nested
       // closures in a method generic over named lifetimes and minutes on 600.
       {150, 300}},
      {"fn pointer types",
       "",
       [](size_t n) {
         return "trait T { async fn f(&self, x: " + repeat("fn() -> ", n) + "u8); }";
       },
       Delimiter::None,
       "nesting too deep",
       nullptr,
       {20, 1000}},
      // ---- prefix operators and chains, read without recursion ----
      {"unary operators", "",
       [](size_t n) { return fn_in_trait(", x: bool) -> bool", repeat("!", n) + "x"); }},
      {"negations", "",
       [](size_t n) { return fn_in_trait(", x: i32) -> i32", repeat("- ", n) + "x"); }},
      {"reference expressions", "",
       [](size_t n) { return fn_in_trait(", x: u8)", "let _ = " + repeat("&", n) + "x;"); }},
      {"binary chain", "",
       [](size_t n) { return fn_in_trait(", x: u32) -> u32", "x" + repeat(" + x", n)); }},
      {"method chain", "",
       [](size_t n) { return fn_in_trait(", x: u32) -> u32", "x" + repeat(".min(1)", n)); }},
      {"if-else chain", "",
       [](size_t n) {
         return fn_in_trait(", x: bool) -> u32",
                            "if x { 0 } " + repeat("else if x { 1 } ", n) + "else { 2 }");
       }},
      {"long path", "",
       [](size_t n) { return "trait T { async fn f(&self, x: a" + repeat("::a", n) + "); }"; }},
      {"parameters", "",
       [](size_t n) { return "trait T { async fn f(&self" + repeat(", _: &u8", n) + "); }"; }},
      {"a 10 MB body",
       "",
       [](size_t n) { return fn_in_trait(")", repeat(kLine, n)); },
       Delimiter::None,
       nullptr,
       nullptr,
       {}},
      // ---- attributes ----
      {"attribute of 100,000 tokens on a method",
       "",
       [](size_t n) {
         return "trait T { #[allow(unused" + repeat(", unused", n / 2) +
                ")] async fn f(&self) {} }";
       },
       Delimiter::None,
       nullptr,
       nullptr,
       {}},
      {"attribute of 100,000 tokens on the trait",
       "",
       [](size_t n) {
         return "#[allow(unused" + repeat(", unused", n / 2) +
                ")] trait T { async fn f(&self) {} }";
       },
       Delimiter::None,
       nullptr,
       nullptr,
       {}},
      {"macro arguments of 100,000 tokens",
       repeat("? Send ", kHuge / 2),
       [](size_t) { return std::string("trait T { async fn f(&self) {} }"); },
       Delimiter::None,
       "expected #[quorel] or #[quorel(?Send)]",
       nullptr,
       {}},
  };
  return all;
}

// Every case expands or is refused as it should, through both hosts, on an
// 8 MiB stack; an expansion grows exactly as the input does (its size at
// 100,000 is the one that sizes 4 and 8 predict).
TEST(Pathological, ExpandsLinearlyOrRefusesCleanly) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    on_8mib_stack([&] {
      Outcome source = run_source_host(source_text(c, kHuge));
      Outcome compiler = run_compiler_host(c, kHuge);
      std::printf("pathological: %-38s source %6.3f s, compiler %6.3f s: %s\n", c.name,
                  source.seconds, compiler.seconds,
                  source.error.empty()
                      ? ("expanded, " + std::to_string(source.tokens) + " tokens").c_str()
                      : source.error.c_str());
      const char* compiler_refusal = c.compiler_refusal ? c.compiler_refusal : c.source_refusal;
      if (c.source_refusal) {
        EXPECT_EQ(source.error, c.source_refusal);
        EXPECT_EQ(compiler.error, compiler_refusal);
        return;
      }
      ASSERT_EQ(source.error, "");
      ASSERT_EQ(compiler.error, "");
      EXPECT_TRUE(source.parses);
      EXPECT_EQ(compiler.tokens, source.tokens);
      // Affine in n: 4 * t(N) = 4 * t(4) + (N - 4) * (t(8) - t(4)).
      Outcome four = run_source_host(source_text(c, 4));
      Outcome eight = run_source_host(source_text(c, 8));
      EXPECT_EQ(4 * source.tokens, 4 * four.tokens + (kHuge - 4) * (eight.tokens - four.tokens));
      // Time is not asserted here (a loaded machine makes it flaky): the
      // printed times are for reading, and linearity is measured by the
      // benchmarks' instruction counts.
    });
  }
}
// A thousand levels of any construct expand. The generated code wraps
// bodies, types and patterns in levels of its own and is parsed back; input
// just within the limit must still expand, and input beyond it must be
// refused, never an internal error. Each shape runs on an 8 MiB stack, at
// 1,000 and around the depth where it is first refused (found by bisection).
TEST(Pathological, InputAtTheNestingLimitExpandsOrIsRefused) {
  struct Shape {
    const char* name;
    std::function<std::string(size_t)> item;
  };
  const Shape shapes[] = {
      {"parentheses in a default body",
       [](size_t n) {
         return "trait T { async fn f(&self) -> u32 { " + deep_text(Delimiter::Parenthesis, n) +
                " } }";
       }},
      {"arrays in a body without a result",
       [](size_t n) {
         return "impl T for X { async fn f(&self) { let _ = " + deep_text(Delimiter::Bracket, n) +
                "; } }";
       }},
      {"blocks in a body",
       [](size_t n) {
         return "impl T for X { async fn f(&self) -> u32 { " + deep_text(Delimiter::Brace, n) +
                " } }";
       }},
      {"generic arguments in a body",
       [](size_t n) {
         return "impl T for X { async fn f(&self) { let _ = None::<" + repeat("Vec<", n) + "u8" +
                repeat(">", n) + ">; } }";
       }},
      {"closures in a body",
       [](size_t n) {
         return "impl T for X { async fn f(&self) { let _ = " + repeat("|x: u8| ", n) + "0; } }";
       }},
      {"result type",
       [](size_t n) {
         return "trait T { async fn f(&self) -> " + repeat("Option<", n) + "u8" + repeat(">", n) +
                " { None } }";
       }},
      {"parameter type",
       [](size_t n) { return "trait T { async fn f(&self, x: " + repeat("&", n) + "u8); }"; }},
      {"tuple parameter type",
       [](size_t n) {
         return "trait T { async fn f(&self, x: " + repeat("(", n) + "u8" + repeat(",)", n) +
                "); }";
       }},
      {"fn pointer parameter type",
       [](size_t n) {
         return "impl T for X { async fn f(&self, x: " + repeat("fn() -> ", n) + "u8) {} }";
       }},
      {"parameter pattern",
       [](size_t n) {
         return "impl T for X { async fn f(&self, " + deep_text(Delimiter::Parenthesis, n) +
                ": u8) {} }";
       }},
      // Not parsed: `self` is renamed token by token, however deep.
      {"self in a macro argument",
       [](size_t n) {
         return "impl T for X { async fn f(&self) { m!(" + repeat("(", n) + "self" +
                repeat(")", n) + "); } }";
       }},
  };
  // "": expanded; else the refusal (a lexer error or the core's message).
  size_t deepest_stack = 0;  // the most any expansion touched
  auto outcome = [&](const Shape& shape, size_t n) {
    std::string result;
    size_t touched = on_8mib_stack([&] {
      hosts::source::SourceHost host(shape.item(n));
      auto tokens = hosts::source::lex(host);
      if (!tokens) {
        result = "lexer: " + tokens.error().message;
        return;
      }
      try {
        Expansion out = expand_attribute(TokenStream(), *tokens, host);
        if (out.error) {
          result = out.error->message;
        } else if (!parses_as_items(out.tokens)) {
          result = "the expansion does not parse";
        }
      } catch (const syntax::InternalError& e) {
        result = "internal error: " + e.message;
      }
    });
    deepest_stack = std::max(deepest_stack, touched);
    return result;
  };
  auto clean_refusal = [](const std::string& r) {
    return r == "nesting too deep" || r.rfind("lexer: delimiters nested more than", 0) == 0;
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    ASSERT_EQ(outcome(shape, 1000), "");
    ASSERT_TRUE(clean_refusal(outcome(shape, kHuge))) << outcome(shape, kHuge);
    size_t low = 1000, high = kHuge;  // expands at low, refused at high
    while (high - low > 1) {
      size_t mid = low + (high - low) / 2;
      (outcome(shape, mid).empty() ? low : high) = mid;
    }
    std::printf("pathological: %-34s expands up to %zu levels\n", shape.name, low);
    for (size_t n = low - 8; n <= low + 8; ++n) {
      std::string r = outcome(shape, n);
      EXPECT_TRUE(r.empty() || clean_refusal(r)) << n << ": " << r;
    }
  }
  // The whole expansion stays within the parse budget and a little more,
  // which leaves the compiler the rest of its thread.
  std::printf("pathological: the deepest expansions used %zu KiB of stack\n", deepest_stack >> 10);
  EXPECT_LT(deepest_stack, syntax::kStackBudget + (size_t{1} << 20));
}

// Writes `<case>_<size>_quorel.rs` and `<case>_<size>_native.rs` (the same
// program without the attribute: native async fns in traits) for each case,
// at 100,000 and at a size the compiler itself copes with.
TEST(Pathological, WritesProgramsForTheCompiler) {
  const char* dir = std::getenv("QUOREL_PATHOLOGICAL_DIR");
  if (!dir) GTEST_SKIP() << "QUOREL_PATHOLOGICAL_DIR is not set";
  std::filesystem::create_directories(dir);
  for (const Case& c : cases()) {
    std::string stem;
    for (const char* p = c.name; *p; ++p) {
      if (std::isalnum(static_cast<unsigned char>(*p))) {
        stem += *p;
      } else if (!stem.empty() && stem.back() != '_') {
        stem += '_';
      }
    }
    std::vector<size_t> sizes = c.compiler_sizes;
    sizes.push_back(kHuge);
    for (size_t n : sizes) {
      std::string item = with_deep(c, n, c.item(n));
      for (bool macro : {true, false}) {
        std::string path = std::string(dir) + "/" + stem + "_" + std::to_string(n) +
                           (macro ? "_quorel.rs" : "_native.rs");
        std::ofstream(path) << "#![allow(unused)]\nuse quorel::quorel;\n\n"
                            << (macro ? attribute(c) : "") << item << "\n\nfn main() {}\n";
      }
    }
  }
}

}  // namespace
}  // namespace quorel
