// The floor for rewriting a batch of fonts: each file read whole and written back over itself
// durably (write beside it, flush to disk, rename over it), with no parsing at all.
#include "BenchFonts.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    try {
        for (int i = 1; i < argc; ++i)
            qmbench::DurableCopy(argv[i], argv[i]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "durable_copy_batch: %s\n", e.what());
        return 1;
    }
    return 0;
}
