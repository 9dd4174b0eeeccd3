// Writes the lib.rs of one benchmark crate to standard output:
//   gen_crate ATTRIBUTE METHODS realistic|self_dense
// e.g. gen_crate '#[quorel::quorel]' 100 realistic > src/lib.rs
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "generate.h"

int main(int argc, char** argv) {
  using quorel::bench::BodyKind;
  if (argc != 4) {
    std::fprintf(stderr, "usage: gen_crate ATTRIBUTE METHODS realistic|self_dense\n");
    return 2;
  }
  const int methods = std::atoi(argv[2]);
  const std::string_view kind = argv[3];
  if (methods < 1 || (kind != "realistic" && kind != "self_dense")) {
    std::fprintf(stderr, "gen_crate: bad arguments\n");
    return 2;
  }
  const BodyKind body = kind == "realistic" ? BodyKind::Realistic : BodyKind::SelfDense;
  const std::string text = quorel::bench::generate_crate(argv[1], methods, body);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
