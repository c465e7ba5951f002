/*
 * Hands over to ThrowSystemError with errno untouched, so call it straight after the failure.
 */
#include "FileError.h"

namespace quillmark {

void ThrowFileError(const std::string& what)
{
    ThrowSystemError(what);
}

} // namespace quillmark
