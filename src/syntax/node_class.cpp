#include "syntax/node_class.h"

#include <array>
#include <string_view>

namespace quorel::syntax {

namespace {

constexpr std::string_view kNames[] = {
#define QUOREL_NODE(name, layout) #name,
#include "syntax/node_kinds.def"
#undef QUOREL_NODE
};

// Every `...Expr` kind, computed once at compile time.
constexpr auto kIsExpression = [] {
  std::array<bool, std::size(kNames)> table{};
  for (size_t i = 0; i < table.size(); ++i) {
    std::string_view n = kNames[i];
    table[i] = n.size() > 4 && n.substr(n.size() - 4) == "Expr";
  }
  return table;
}();

// Every `...Pat` kind.
constexpr auto kIsPattern = [] {
  std::array<bool, std::size(kNames)> table{};
  for (size_t i = 0; i < table.size(); ++i) {
    std::string_view n = kNames[i];
    table[i] = n.size() > 3 && n.substr(n.size() - 3) == "Pat";
  }
  return table;
}();

}  // namespace

bool is_item(NodeKind kind) {
  switch (kind) {
    case NodeKind::Fn:
    case NodeKind::Trait:
    case NodeKind::Impl:
    case NodeKind::Struct:
    case NodeKind::Union:
    case NodeKind::Enum:
    case NodeKind::Mod:
    case NodeKind::Use:
    case NodeKind::Const:
    case NodeKind::Static:
    case NodeKind::TypeAlias:
    case NodeKind::ExternCrate:
    case NodeKind::ExternBlock:
    case NodeKind::MacroItem:
    case NodeKind::VerbatimItem:
      return true;
    default:
      return false;
  }
}

bool is_expression(NodeKind kind) {
  return kind == NodeKind::Block || kIsExpression[static_cast<size_t>(kind)];
}

bool is_type(NodeKind kind) {
  switch (kind) {
    case NodeKind::PathType:
    case NodeKind::RefType:
    case NodeKind::PtrType:
    case NodeKind::SliceType:
    case NodeKind::ArrayType:
    case NodeKind::TupleType:
    case NodeKind::ParenType:
    case NodeKind::NeverType:
    case NodeKind::InferType:
    case NodeKind::ImplTraitType:
    case NodeKind::DynTraitType:
    case NodeKind::MacroType:
    case NodeKind::GroupType:
    case NodeKind::FnPtrType:
      return true;
    default:
      return false;
  }
}

bool is_pattern(NodeKind kind) {
  return kind != NodeKind::FieldPat && kIsPattern[static_cast<size_t>(kind)];
}

}  // namespace quorel::syntax
