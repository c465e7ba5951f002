#pragma once
// How quillmark-names tunes its own process for a batch of many fonts: open files and kept buffers.

#include <cstddef>

namespace quillmark::tool {

// A batch holds a few files open for each font it makes durable together; the usual soft limit of 1024
// would cut its groups small. The hard limit stays as the system set it.
void RaiseOpenFileLimit();

// A batch reads font after font into buffers of about a font's size: kept by the allocator instead of
// handed back to the system after each font, they are not mapped and zeroed anew. A single font has
// nothing to reuse them for, and keeps its peak memory to its own size.
void KeepBuffersForBatch(std::size_t fonts);

} // namespace quillmark::tool
