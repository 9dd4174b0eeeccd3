#include "syntax/ast.h"

#include "syntax/error.h"

namespace quorel::syntax {

using tokens::Span;
using tokens::TokenTree;

std::vector<Node*> leading_attrs(const Node& node) {
  std::vector<Node*> out;
  for (const Element& e : node.children) {
    if (!e.is_node(NodeKind::Attr)) break;
    out.push_back(e.node);
  }
  return out;
}

size_t after_attrs(const Node& node) {
  size_t i = 0;
  while (i < node.children.size() && node.children[i].is_node(NodeKind::Attr)) ++i;
  return i;
}

std::vector<Node*> list_items(const Node& list) {
  std::vector<Node*> out;
  for (const Element& e : list.children) {
    if (e.node) out.push_back(e.node);
  }
  return out;
}

void append_separated(Tree& tree, Node& list, Element item, char sep, Span span) {
  size_t end = list.children.size();
  if (list.is(NodeKind::GenericParams) && end > 0 && list.children[end - 1].is_punct('>')) --end;
  // The last element before `end` that is a node or a separator decides.
  bool needs_sep = false;
  for (size_t i = end; i-- > 0;) {
    const Element& e = list.children[i];
    if (e.node) {
      needs_sep = true;
      break;
    }
    if (e.is_punct(sep)) break;
    if (list.is(NodeKind::GenericParams) && e.is_punct('<')) break;
    if (list.is(NodeKind::WhereClause) && e.is_ident("where")) break;
  }
  auto at = list.children.begin() + static_cast<std::ptrdiff_t>(end);
  if (needs_sep) {
    at = list.children.insert(at, tree.leaf(TokenTree::punct(sep, tokens::Spacing::Alone, span)));
    ++at;
  }
  list.children.insert(at, std::move(item));
}

Node* attr_path(const Node& attr) {
  Node* body = attr.child(NodeKind::AttrBody);
  return body ? body->child(NodeKind::Path) : nullptr;
}

bool path_is_ident(const Node& path, std::string_view name) {
  if (path_qself(path) || path_has_leading_colon(path)) return false;
  std::vector<Node*> segments = path_segments(path);
  if (segments.size() != 1 || segment_args(*segments[0])) return false;
  return segment_ident(*segments[0]).is_ident(name);
}

std::vector<Node*> path_segments(const Node& path) {
  std::vector<Node*> out;
  for (const Element& e : path.children) {
    if (e.is_node(NodeKind::PathSegment)) out.push_back(e.node);
  }
  return out;
}

Node* path_qself(const Node& path) {
  return path.child(NodeKind::QSelf);
}

bool path_has_leading_colon(const Node& path) {
  return !path.children.empty() && path.children[0].is_punct(':');
}

const TokenTree& segment_ident(const Node& segment) {
  for (const Element& e : segment.children) {
    if (!e.node && e.token().is_ident()) return e.token();
  }
  internal_error("path segment without identifier");
}

Node* segment_args(const Node& segment) {
  for (const Element& e : segment.children) {
    if (e.is_node(NodeKind::GenericArgs) || e.is_node(NodeKind::ParenArgs)) return e.node;
  }
  return nullptr;
}

Node* fn_sig(const Node& fn) {
  Node* sig = fn.child(NodeKind::FnSig);
  if (!sig) internal_error("fn without signature");
  return sig;
}

Node* fn_body(const Node& fn) {
  return fn.child(NodeKind::Block);
}

namespace {
// Index of the first token `text` before the `fn` keyword.
size_t qualifier_index(const Node& sig, std::string_view text) {
  for (size_t i = 0; i < sig.children.size(); ++i) {
    const Element& e = sig.children[i];
    if (e.is_ident("fn")) return Node::npos;
    if (e.is_ident(text)) return i;
  }
  return Node::npos;
}
}  // namespace

size_t sig_async_index(const Node& sig) {
  return qualifier_index(sig, "async");
}

size_t sig_fn_index(const Node& sig) {
  size_t i = sig.token_index("fn");
  if (i == Node::npos) internal_error("signature without `fn`");
  return i;
}

size_t sig_name_index(const Node& sig) {
  return sig_fn_index(sig) + 1;
}

Node* sig_generics(const Node& sig) {
  Node* g = sig.child(NodeKind::GenericParams);
  if (!g) internal_error("signature without generic parameter list");
  return g;
}

Node* sig_params(const Node& sig) {
  Node* p = sig.child(NodeKind::ParamList);
  if (!p) internal_error("signature without parameter list");
  return p;
}

Node* sig_ret(const Node& sig) {
  return sig.child(NodeKind::RetType);
}
Node* sig_where(const Node& sig) {
  return sig.child(NodeKind::WhereClause);
}

std::vector<Node*> params(const Node& param_list) {
  return list_items(param_list);
}

Node* receiver(const Node& sig) {
  for (const Element& e : sig_params(sig)->children) {
    if (e.node) return e.node->is(NodeKind::SelfParam) ? e.node : nullptr;
  }
  return nullptr;
}

ReceiverKind receiver_kind(const Node& self_param) {
  size_t start = after_attrs(self_param);
  if (start < self_param.children.size() && self_param.children[start].is_punct('&')) {
    return ReceiverKind::Reference;
  }
  return self_param.punct_index(':') != Node::npos ? ReceiverKind::Typed : ReceiverKind::Value;
}

size_t receiver_self_index(const Node& self_param) {
  size_t i = self_param.token_index("self");
  if (i == Node::npos) internal_error("receiver without `self`");
  return i;
}

size_t receiver_binding_mut_index(const Node& self_param) {
  if (receiver_kind(self_param) == ReceiverKind::Reference) return Node::npos;
  size_t start = after_attrs(self_param);
  return self_param.children.size() > start && self_param.children[start].is_ident("mut")
             ? start
             : Node::npos;
}

size_t receiver_reference_mut_index(const Node& self_param) {
  if (receiver_kind(self_param) != ReceiverKind::Reference) return Node::npos;
  size_t self = receiver_self_index(self_param);
  return self > 0 && self_param.children[self - 1].is_ident("mut") ? self - 1 : Node::npos;
}

Node* receiver_type(const Node& self_param) {
  if (receiver_kind(self_param) != ReceiverKind::Typed) return nullptr;
  return last_node(self_param);
}

size_t param_pattern_index(const Node& param) {
  size_t colon = param.punct_index(':');
  if (colon == Node::npos) return Node::npos;
  size_t start = after_attrs(param);
  return start < colon && param.children[start].node ? start : Node::npos;
}

Node* param_pattern(const Node& param) {
  size_t i = param_pattern_index(param);
  return i == Node::npos ? nullptr : param.children[i].node;
}

Node* param_type(const Node& param) {
  return last_node(param);
}

std::vector<Node*> generic_params(const Node& generics) {
  return list_items(generics);
}

bool generics_has_open(const Node& generics) {
  return !generics.children.empty() && generics.children.front().is_punct('<');
}

bool generics_has_close(const Node& generics) {
  return !generics.children.empty() && generics.children.back().is_punct('>');
}

Node* lifetime_param_lifetime(const Node& param) {
  return param.child(NodeKind::Lifetime);
}

size_t param_colon_index(const Node& param) {
  // The `:` directly after the name: the lifetime node or the identifier.
  size_t name = after_attrs(param);
  size_t i = name + 1;
  return i < param.children.size() && param.children[i].is_punct(':') ? i : Node::npos;
}

std::string_view lifetime_name(const Node& lifetime) {
  return lifetime.children.at(1).token().text();
}

Span lifetime_span(const Node& lifetime) {
  return lifetime.children.at(0).token().span();
}

Node* last_node(const Node& node) {
  for (size_t i = node.children.size(); i-- > 0;) {
    if (node.children[i].node) return node.children[i].node;
  }
  return nullptr;
}

}  // namespace quorel::syntax
