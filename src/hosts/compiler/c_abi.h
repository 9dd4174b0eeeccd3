// The C entry points the Rust shim calls.
//
// quorel_expand reads one input buffer (the wire format of wire.h), runs the
// expansion and always hands back an output buffer in the wire format:
//   - Tokens: the expansion, or a `compile_error!` invocation when the input
//     was refused (a user error, malformed or too deeply nested buffers
//     included);
//   - OutOfMemory alone: memory ran out, and everything the expansion held
//     is released (the shim reports it);
//   - InternalError with a message: an internal defect (any other C++
//     exception).
// It returns that status byte (wire_format.def).
//
// The output buffer belongs to the core: release it with quorel_free, never
// with the Rust allocator. No C++ exception leaves these functions.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int quorel_expand(const uint8_t* input, size_t len, uint8_t** out, size_t* out_len);

void quorel_free(uint8_t* buffer, size_t len);

#ifdef __cplusplus
}
#endif
