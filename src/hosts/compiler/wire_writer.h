// Writes an expansion straight into the buffer handed to the shim, in the
// output format of wire.h, byte for byte what the tests' reference encoder
// (encode_output, wire_encode_test_util.h) writes for the same trees: the
// printer's walk drives it, so no output token stream is ever built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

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
  // Keeps the first `size` bytes (at most size()).
  void truncate(size_t size) { size_ = size; }

  void u8(uint8_t v) {
    if (size_ == capacity_) grow(1);
    data_[size_++] = v;
  }
  void ch(char v) { u8(static_cast<uint8_t>(v)); }
  void u32(uint32_t v) {
    if (capacity_ - size_ < 4) grow(4);
    uint8_t* at = data_ + size_;
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
    at[2] = static_cast<uint8_t>(v >> 16);
    at[3] = static_cast<uint8_t>(v >> 24);
    size_ += 4;
  }
  // A tag and a number, with one check for room: the common Reuse entry.
  void tag_u32(uint8_t tag, uint32_t v) {
    if (capacity_ - size_ < 5) grow(5);
    uint8_t* at = data_ + size_;
    at[0] = tag;
    at[1] = static_cast<uint8_t>(v);
    at[2] = static_cast<uint8_t>(v >> 8);
    at[3] = static_cast<uint8_t>(v >> 16);
    at[4] = static_cast<uint8_t>(v >> 24);
    size_ += 5;
  }
  void bytes(const char* p, size_t n) {
    if (capacity_ - size_ < n) grow(n);
    if (n != 0) std::memcpy(data_ + size_, p, n);
    size_ += n;
  }
  // Drops the first `n` bytes.
  void erase_front(size_t n);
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

// Appends the expansion's stream to what `out` holds when the writer is made
// (the status byte the caller wrote).
class WireExpansionWriter final : public ExpansionWriter {
 public:
  explicit WireExpansionWriter(WireBuffer& out);
  ~WireExpansionWriter() override;

  void write_item(const syntax::Node& item) override;
  void open_item(const syntax::Node& item, const syntax::Node& list) override;
  void feed_member(const syntax::Node& member) override;
  void close_item() override;
  void write_tokens(const tokens::TokenStream& tokens) override;

  // An item being written member by member.
  class Printing {
   public:
    virtual ~Printing() = default;
    virtual void feed(const syntax::Node& member) = 0;
    virtual void close() = 0;
  };

 private:
  WireBuffer& out_;
  size_t start_;
  std::unique_ptr<Printing> printing_;
};

}  // namespace quorel::hosts::compiler
