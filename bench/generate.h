// Generated Rust input for the benchmarks: a trait of N async methods and its
// impl, every method with a realistic signature (a lifetime and a type
// parameter, references, a generic result) and a body of about ten
// statements (macro calls, a loop with nested blocks, a closure, an await,
// field and method uses of `self`).
//
// One generator feeds both the core benchmarks (src/**/ *_bench.cpp include
// this header) and the in-compiler benchmark (bench/gen_crate.cpp writes the
// crates), so that both measure the same code. Header only, std only.
#pragma once

#include <string>
#include <string_view>

namespace quorel::bench {

enum class BodyKind {
  // About five uses of `self` per body, most statements free of it.
  Realistic,
  // `self` in every statement, at every depth and in every macro call.
  SelfDense,
};

inline std::string_view body_kind_name(BodyKind kind) {
  return kind == BodyKind::Realistic ? "realistic" : "self_dense";
}

namespace detail {

inline void append_signature(std::string& out, int i) {
  out += "    async fn method_";
  out += std::to_string(i);
  out +=
      "<'a, T: Clone + Send + Sync + 'a>(&'a self, key: &'a str, items: Vec<T>, "
      "limit: Option<usize>) -> Result<Vec<(String, T)>, Error>";
}

inline void append_realistic_body(std::string& out, int i) {
  const std::string n = std::to_string(i);
  out += " {\n";
  out += "        let mut out = Vec::with_capacity(items.len());\n";
  out += "        let prefix = format!(\"{}-{}-{}\", self.name, key, " + n + ");\n";
  out += "        let max = limit.unwrap_or(self.default_limit).min(items.len() + " + n + ");\n";
  out += "        for (n, item) in items.into_iter().enumerate() {\n";
  out += "            if n >= max {\n";
  out += "                break;\n";
  out += "            }\n";
  out += "            out.push((format!(\"{}{}\", prefix, n), item.clone()));\n";
  out += "        }\n";
  out += "        let total: usize = out.iter().map(|(k, _)| k.len()).sum();\n";
  out += "        let ready = std::future::ready(total).await;\n";
  out += "        self.counter.fetch_add(ready, Ordering::Relaxed);\n";
  out += "        let within = |v: &usize| -> bool { *v < self.default_limit * 1000 };\n";
  out += "        if !within(&total) {\n";
  out += "            return Err(Error::TooLarge(total));\n";
  out += "        }\n";
  out += "        assert!(out.len() <= max, \"too many items: {}\", out.len());\n";
  out += "        Ok(out)\n";
  out += "    }\n";
}

inline void append_self_dense_body(std::string& out, int i) {
  const std::string n = std::to_string(i);
  out += " {\n";
  out += "        let mut out = Vec::with_capacity(self.capacity(items.len() + " + n + "));\n";
  out +=
      "        let prefix = format!(\"{}-{}-{}\", self.name, self.tag(key), self.default_limit);\n";
  out += "        let max = limit.unwrap_or(self.default_limit).min(self.capacity(items.len()));\n";
  out += "        for (n, item) in items.into_iter().enumerate() {\n";
  out += "            if n >= max || self.full(n) {\n";
  out += "                break;\n";
  out += "            }\n";
  out += "            out.push((self.key_for(&prefix, n), self.keep(item)));\n";
  out += "        }\n";
  out += "        let total: usize = out.iter().map(|(k, _)| self.weigh(k)).sum();\n";
  out += "        let ready = self.ready(total).await;\n";
  out += "        self.counter.fetch_add(ready + self.default_limit, Ordering::Relaxed);\n";
  out += "        let within = |v: &usize| -> bool { *v < self.default_limit * self.scale() };\n";
  out += "        if !within(&total) {\n";
  out += "            return Err(self.too_large(total));\n";
  out += "        }\n";
  out +=
      "        assert!(out.len() <= max, \"{} {} {}\", self.name, self.default_limit, "
      "self.tag(key));\n";
  out += "        Ok(self.finish(out))\n";
  out += "    }\n";
}

}  // namespace detail

// `pub trait NAME: Send + Sync { ... }` with `methods` declarations.
inline std::string generate_trait(std::string_view name, int methods) {
  std::string out = "pub trait ";
  out += name;
  out += ": Send + Sync {\n";
  for (int i = 0; i < methods; ++i) {
    detail::append_signature(out, i);
    out += ";\n";
  }
  out += "}\n";
  return out;
}

// `impl NAME for Service { ... }` with `methods` definitions.
inline std::string generate_impl(std::string_view name, int methods, BodyKind body) {
  std::string out = "impl ";
  out += name;
  out += " for Service {\n";
  for (int i = 0; i < methods; ++i) {
    detail::append_signature(out, i);
    if (body == BodyKind::Realistic) {
      detail::append_realistic_body(out, i);
    } else {
      detail::append_self_dense_body(out, i);
    }
  }
  out += "}\n";
  return out;
}

// A whole library crate: the types the bodies use, a one-method warm-up
// trait and impl (the first calls of a macro in a compiler process pay for
// loading it; the in-compiler benchmark leaves them out), then the measured
// trait and impl. `attribute` is the attribute line put on each of the four
// items, e.g. "#[quorel::quorel]".
inline std::string generate_crate(std::string_view attribute, int methods, BodyKind body) {
  std::string out =
      "#![allow(async_fn_in_trait, dead_code, unused_variables)]\n"
      "use std::sync::atomic::{AtomicUsize, Ordering};\n\n"
      "#[derive(Debug)]\n"
      "pub enum Error {\n    TooLarge(usize),\n}\n\n"
      "pub struct Service {\n"
      "    name: String,\n"
      "    default_limit: usize,\n"
      "    counter: AtomicUsize,\n"
      "}\n\n"
      "impl Service {\n"
      "    fn capacity(&self, n: usize) -> usize { n.min(self.default_limit) }\n"
      "    fn tag(&self, key: &str) -> String { format!(\"{}:{}\", self.name, key) }\n"
      "    fn full(&self, n: usize) -> bool { n > self.default_limit }\n"
      "    fn key_for(&self, prefix: &str, n: usize) -> String { format!(\"{}{}\", prefix, n) }\n"
      "    fn keep<T: Clone>(&self, item: T) -> T { item.clone() }\n"
      "    fn weigh(&self, key: &String) -> usize { key.len() }\n"
      "    fn ready(&self, n: usize) -> std::future::Ready<usize> { std::future::ready(n) }\n"
      "    fn scale(&self) -> usize { 1000 }\n"
      "    fn too_large(&self, n: usize) -> Error { Error::TooLarge(n) }\n"
      "    fn finish<T>(&self, out: Vec<T>) -> Vec<T> { out }\n"
      "}\n\n";
  auto item = [&](const std::string& text) {
    out += attribute;
    out += "\n";
    out += text;
    out += "\n";
  };
  item(generate_trait("Warmup", 1));
  item(generate_impl("Warmup", 1, body));
  item(generate_trait("Api", methods));
  item(generate_impl("Api", methods, body));
  return out;
}

}  // namespace quorel::bench
