/*
 * Builds groups and streams that own their contents through shared pointers, and derives changed
 * copies while leaving the original tree as it was. A copy given a new span or spacing loses its
 * origin, so a host cannot hand back the unchanged input tree in its place.
 */
#include "tokens/token.h"

namespace quorel::tokens {

TokenTree TokenTree::group(Delimiter delimiter, TokenStream stream, Span span) {
  return group(delimiter, std::move(stream), span, span, span);
}

TokenTree TokenTree::group(Delimiter delimiter, TokenStream stream, Span open, Span close,
                           Span whole) {
  TokenTree t;
  t.span_ = whole;
  // The union holds `text_` until here, so the pointer is constructed in place, not assigned.
  // `kind_` is set afterwards: if allocation throws, the destructor still sees a leaf and releases
  // nothing.
  new (&t.group_) std::shared_ptr<const Group>(
      std::make_shared<const Group>(Group{delimiter, open, close, std::move(stream)}));
  t.kind_ = TokenKind::Group;
  return t;
}

TokenTree TokenTree::with_span(Span span) const {
  TokenTree t = *this;
  t.origin_ = kNoOrigin;
  if (kind_ == TokenKind::Group) {
    // A group moved to a new span moves as a whole, as a host would do it.
    t.group_ = std::make_shared<const Group>(Group{group_->delimiter, span, span, group_->stream});
  }
  t.span_ = span;
  return t;
}

TokenTree TokenTree::with_spacing(Spacing spacing) const {
  TokenTree t = *this;
  if (t.spacing_ != spacing) t.origin_ = kNoOrigin;
  t.spacing_ = spacing;
  return t;
}

TokenStream::TokenStream(std::vector<TokenTree> trees) {
  if (trees.empty()) return;  // nothing to own
  auto owner = std::make_shared<const std::vector<TokenTree>>(std::move(trees));
  size_ = uint32_t(owner->size());
  // Points at the first tree but shares ownership of the whole vector.
  trees_ = std::shared_ptr<const TokenTree>(owner, owner->data());
}

std::vector<TokenTree> TokenStream::to_vector() const {
  return std::vector<TokenTree>(begin(), end());
}

void TokenStreamBuilder::append(const TokenStream& stream) {
  trees_.insert(trees_.end(), stream.begin(), stream.end());
}

void TokenStreamBuilder::push_op(std::string_view op, Span span) {
  // `..=` becomes `.` joint, `.` joint, `=` alone; an empty `op` pushes nothing.
  for (size_t i = 0; i < op.size(); ++i) {
    push(TokenTree::punct(op[i], i + 1 < op.size() ? Spacing::Joint : Spacing::Alone, span));
  }
}

}  // namespace quorel::tokens
