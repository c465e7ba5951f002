#pragma once
// Paths are UTF-8 strings throughout the program. std::filesystem reads a char string in the system's
// narrow encoding, which on Windows is the ANSI code page, not UTF-8: these go through char8_t there.
#include <filesystem>
#include <string>

namespace quillmark {

inline std::filesystem::path FsPath(const std::string& utf8)
{
#ifdef _WIN32
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
#else
    return std::filesystem::path(utf8);
#endif
}

inline std::string Utf8Path(const std::filesystem::path& path)
{
#ifdef _WIN32
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
#else
    return path.string();
#endif
}

} // namespace quillmark
