#pragma once
// The one error type below the application: what failed, in words, and the errno behind it. The font
// model raises it as ETTFError and the file library as EFileError, both this type, so that the change
// pipeline reads every failure the same way.

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace quillmark {

class EError : public std::runtime_error {
public:
    // code: the errno of the failed system call behind the error, EOVERFLOW for data past a limit of
    // the font format, 0 for anything else (a malformed font, a refusal of our own, a misuse).
    explicit EError(const std::string& what, int code = 0) : std::runtime_error(what), FCode(code) {}
    explicit EError(const char* what, int code = 0) : std::runtime_error(what), FCode(code) {}
    int Code() const noexcept { return FCode; }

private:
    int FCode;
};

// Raises EError with what, the text of the current errno and errno as the code.
[[noreturn]] inline void ThrowSystemError(const std::string& what)
{
    const int code = errno;
    throw EError(what + ": " + std::strerror(code), code);
}

} // namespace quillmark
