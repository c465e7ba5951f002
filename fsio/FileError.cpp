#include "FileError.h"

#include <cerrno>
#include <cstring>

namespace quillmark {

void ThrowFileError(const std::string& what)
{
    const int code = errno;
    throw EFileError(what + ": " + std::strerror(code), code);
}

} // namespace quillmark
