#pragma once
// The file library's failures: the one error type (Error.h), with the errno behind it.

#include "Error.h"

#include <string>

namespace quillmark {

using EFileError = EError;

// Raises EFileError with what, the text of the current errno and errno as the code.
[[noreturn]] void ThrowFileError(const std::string& what);

} // namespace quillmark
