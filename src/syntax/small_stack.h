// A stack for the iterative walks over trees: its first levels live in the
// object itself (on the native stack, where walks keep it), so walking an
// ordinary tree takes no heap block; deeper trees spill to the heap.
#pragma once

#include <cstddef>
#include <vector>

namespace quorel::syntax {

template <typename T, size_t kInline = 48>
class SmallStack {
 public:
  SmallStack() = default;
  SmallStack(const SmallStack&) = delete;
  SmallStack& operator=(const SmallStack&) = delete;

  bool empty() const { return depth_ == 0; }
  void push(const T& value) {
    if (depth_ < kInline) {
      local_[depth_] = value;
    } else {
      spill_.push_back(value);
    }
    ++depth_;
  }
  T pop() {
    --depth_;
    if (depth_ < kInline) return local_[depth_];
    T value = spill_.back();
    spill_.pop_back();
    return value;
  }

 private:
  T local_[kInline];
  std::vector<T> spill_;
  size_t depth_ = 0;
};

}  // namespace quorel::syntax
