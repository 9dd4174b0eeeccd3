/*
 * Renders syntax nodes and token streams as text, appending everything to one string handed down
 * by reference. A node prints its kind and then its children; a child node recurses, while a child
 * token goes to the token printer, where groups recurse through their own streams. The depth of
 * the calls thus follows the nesting of the input.
 */
#include "syntax/dump.h"

#include "tokens/token_text.h"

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

// Declared ahead because streams and trees print each other.
void dump_tree(const tokens::TokenTree& t, std::string& out);

void dump_stream(const tokens::TokenStream& s, std::string& out) {
  bool first = true;
  for (const tokens::TokenTree& t : s) {
    // The space goes before each tree but the first, so an empty group prints as `()` with nothing
    // inside.
    if (!first) out += ' ';
    first = false;
    dump_tree(t, out);
  }
}

void dump_tree(const tokens::TokenTree& t, std::string& out) {
  if (!t.is_group()) {
    tokens::append_leaf_text(t, out);
    return;
  }
  out += open_of(t.delimiter());
  dump_stream(t.stream(), out);
  out += close_of(t.delimiter());
}

void dump_node(const Node& n, std::string& out) {
  out += '(';
  out += node_kind_name(n.kind);
  for (const Element& e : n.children) {
    out += ' ';
    // The token is read only once the element is known to hold no node.
    if (e.node()) {
      dump_node(*e.node(), out);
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

std::string dump_children(const Node& node) {
  std::string out(node_kind_name(node.kind));
  out += " (";
  bool first = true;
  for (const Element& e : node.children) {
    if (!first) out += ' ';
    first = false;
    if (e.node()) {
      out += node_kind_name(e.node()->kind);
    } else if (e.token().is_group()) {
      // The group's content is dropped, which keeps the result one level deep.
      out += "group";
    } else if (e.token().is_punct()) {
      out += e.token().ch();
    } else {
      out += e.token().text();
    }
  }
  out += ")";
  return out;
}

}  // namespace quorel::syntax
