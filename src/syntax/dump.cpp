#include "syntax/dump.h"

namespace quorel::syntax {

namespace {

const char* open_of(tokens::Delimiter d) {
  switch (d) {
    case tokens::Delimiter::Parenthesis:
      return "(";
    case tokens::Delimiter::Brace:
      return "{";
    case tokens::Delimiter::Bracket:
      return "[";
    case tokens::Delimiter::None:
      return "«";
  }
  return "";
}

const char* close_of(tokens::Delimiter d) {
  switch (d) {
    case tokens::Delimiter::Parenthesis:
      return ")";
    case tokens::Delimiter::Brace:
      return "}";
    case tokens::Delimiter::Bracket:
      return "]";
    case tokens::Delimiter::None:
      return "»";
  }
  return "";
}

void dump_tree(const tokens::TokenTree& t, std::string& out);

void dump_stream(const tokens::TokenStream& s, std::string& out) {
  bool first = true;
  for (const tokens::TokenTree& t : s) {
    if (!first) out += ' ';
    first = false;
    dump_tree(t, out);
  }
}

void dump_tree(const tokens::TokenTree& t, std::string& out) {
  switch (t.kind()) {
    case tokens::TokenKind::Ident:
      if (t.raw()) out += "r#";
      out += t.text();
      break;
    case tokens::TokenKind::Literal:
      out += t.text();
      break;
    case tokens::TokenKind::Punct:
      out += t.ch();
      break;
    case tokens::TokenKind::Group:
      out += open_of(t.delimiter());
      dump_stream(t.stream(), out);
      out += close_of(t.delimiter());
      break;
  }
}

void dump_node(const Node& n, std::string& out) {
  out += '(';
  out += node_kind_name(n.kind);
  for (const Element& e : n.children) {
    out += ' ';
    if (e.node) {
      dump_node(*e.node, out);
    } else {
      dump_tree(e.token(), out);
    }
  }
  out += ')';
}

}  // namespace

std::string dump(const Node& node) {
  std::string out;
  dump_node(node, out);
  return out;
}

std::string dump_tokens(const tokens::TokenStream& stream) {
  std::string out;
  dump_stream(stream, out);
  return out;
}

}  // namespace quorel::syntax
