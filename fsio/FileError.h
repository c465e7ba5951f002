#pragma once
// The one error type of the file library: what failed, and the errno behind it.

#include <stdexcept>
#include <string>

namespace quillmark {

class EFileError : public std::runtime_error {
public:
    // code: the errno of the failed system call, 0 for a refusal of our own (a link, not a regular file).
    explicit EFileError(const std::string& what, int code = 0) : std::runtime_error(what), FCode(code) {}
    int Code() const noexcept { return FCode; }

private:
    int FCode;
};

// Raises EFileError with what, the text of the current errno and errno as the code.
[[noreturn]] void ThrowFileError(const std::string& what);

} // namespace quillmark
