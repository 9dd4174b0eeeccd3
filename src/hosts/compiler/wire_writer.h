// Writes an expansion straight into the buffer handed to the shim, in the
// output format of wire.h, byte for byte what encode_output writes for the
// same trees: the printer's walk drives it, so no output token stream is
// ever built.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/quorel.h"

namespace quorel::hosts::compiler {

// A malloc'd byte buffer that grows by realloc, so that the shim's
// quorel_free (std::free) releases what it is handed. Throws std::bad_alloc
// when memory runs out; frees its bytes unless released.
class WireBuffer {
 public:
  WireBuffer() = default;
  WireBuffer(const WireBuffer&) = delete;
  WireBuffer& operator=(const WireBuffer&) = delete;
  ~WireBuffer();

  size_t size() const { return size_; }
  const uint8_t* data() const { return data_; }
  void clear() { size_ = 0; }

  void u8(uint8_t v) {
    if (size_ == capacity_) grow(1);
    data_[size_++] = v;
  }
  void u32(uint32_t v) {
    if (capacity_ - size_ < 4) grow(4);
    for (int i = 0; i < 4; ++i) data_[size_++] = static_cast<uint8_t>(v >> (8 * i));
  }
  void bytes(const char* p, size_t n);
  void patch_u32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) data_[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }

  // Hands the bytes over; the buffer is empty afterwards.
  uint8_t* release();

 private:
  void grow(size_t more);

  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// Appends the expansion's stream (after the status byte the caller wrote).
class WireExpansionWriter final : public ExpansionWriter {
 public:
  explicit WireExpansionWriter(WireBuffer& out) : out_(out) {}

  void write_item(const syntax::Node& item) override;
  void write_tokens(const tokens::TokenStream& tokens) override;

 private:
  WireBuffer& out_;
};

}  // namespace quorel::hosts::compiler
