/*
 * Turns a failed font change into an error number and into the sentences a user reads. The
 * exception helpers go by the dynamic type of what was caught, so callers can catch std::exception
 * and still get an errno and a readable reason. The functions in texts only build strings: the
 * checks are made by callers such as NameProblem, which pass in what they measured. Some results
 * are fragments that another text wraps, as RenameFamily passes NameProblem's answer to
 * CannotRename.
 */
#include "Failures.h"

#include "Error.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

namespace quillmark {

int ErrorCodeOf(const std::exception& e)
{
    if (const auto* ours = dynamic_cast<const EError*>(&e))
        return ours->Code();
    // Only generic and system codes count as error numbers; another category, such as that of
    // iostreams, numbers its errors in its own way, so its value would be misread and becomes 0.
    if (const auto* system = dynamic_cast<const std::system_error*>(&e))
        return system->code().category() == std::generic_category() ||
                       system->code().category() == std::system_category()
                   ? system->code().value()
                   : 0;
    // bad_alloc carries no code, so it is given the errno that means out of memory.
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return ENOMEM;
    return 0;
}

std::string WhatOf(const std::exception& e)
{
    // The library's own text for bad_alloc is typically just a type name, which tells a user
    // nothing.
    return dynamic_cast<const std::bad_alloc*>(&e) ? "out of memory" : e.what();
}

std::string FailureReason(const char* what, const std::string& path, std::string reason)
{
    // Path "a.ttf" and reason "a.ttf: cut short" leave "cut short". The test includes the colon
    // and blank, so a reason that merely begins with the same letters stays whole.
    if (reason.starts_with(path + ": "))
        reason.erase(0, path.size() + 2);
    // The reason may be empty from the start or once the path is cut off.
    return std::string(what) + ": " + (reason.empty() ? "unknown error" : reason);
}

namespace texts {

std::string NamesNotKept(const std::string& why)
{
    return "cannot keep the names before the change, so the font was left as it was: " + why;
}

std::string OthersOriginals(const std::string& log)
{
    return "not this font's originals: the change log " + log +
           " is of a font like it but with other names, so the font was left as it was";
}

std::string CannotSet(const std::string& problem)
{
    return "cannot set the names: " + problem;
}

std::string CannotRename(const std::string& problem)
{
    return "cannot rename: " + problem;
}

std::string CannotRenameCFF(const std::string& why)
{
    return "cannot rename the font's CFF table: " + why;
}

std::string NoChangeLog(const std::string& folders)
{
    return "no change log for it in " + folders + ", or it cannot be read";
}

std::string LogFolderNotFlushed(const std::string& folder)
{
    return "cannot flush the change log folder " + folder;
}

std::string FontFolderNotFlushed(int error)
{
    // strerror's text is copied at once, as a later call may overwrite its buffer.
    return "the font was replaced, but its folder could not be flushed to the disk (" +
           std::string(std::strerror(error)) + "): the change may be lost in a crash";
}

std::string EmptyName(bool family)
{
    return std::string(family ? "the font family name" : "the full font name") +
           " is empty: applications would show the file's name instead";
}

std::string EmptyPostScriptName()
{
    return "the PostScript name is empty: applications would have no name to find the font by";
}

std::string PostScriptNameTooLong(std::size_t length)
{
    // The 63 is written out here while NameProblem compares with kPostScriptNameMax, so the two
    // must change together.
    return "the PostScript name is " + std::to_string(length) + " characters long; at most 63 are allowed";
}

std::string PostScriptNameHolds(unsigned char c)
{
    std::string shown;
    // Only a visible character is quoted. NameProblem passes a single byte, so for "É" in UTF-8
    // this gets 195, which is described in words rather than put into the message as a broken
    // character.
    if (c >= 33 && c <= 126)
        shown = std::string("'") + static_cast<char>(c) + "'";
    else if (c == 32)
        shown = "a blank";
    else
        shown = "a character outside printable ASCII";
    return "the PostScript name holds " + shown +
           "; it may hold only the printable ASCII characters 33 to 126, without [ ] ( ) { } < > / %";
}

std::string EncodingCannotHold()
{
    return "its platform and encoding cannot hold this text (a character outside its character set)";
}

std::string FamilyTooLong(std::size_t units)
{
    return "the family is " + std::to_string(units) +
           " UTF-16 units long; older Windows applications take at most 31 and may not show the font";
}

std::string FullNameTooLong(std::size_t characters)
{
    return "the full name is " + std::to_string(characters) +
           " characters long; some applications take at most 63";
}

std::string NameInChange(const char* name, std::uint16_t id, const std::string& text)
{
    return std::string("the ") + name + " (ID " + std::to_string(id) + ") \"" + text + "\"";
}

std::string SharedInChange(const std::vector<std::string>& names, const std::vector<std::string>& others)
{
    // A few fonts are named; a long list of them would bury the message.
    constexpr std::size_t kNamed = 3;
    std::string text;
    // The first name is tested for before the last, so a lone name gets no " and "; three give "A,
    // B and C".
    for (std::size_t k = 0; k < names.size(); ++k)
        text += (k == 0 ? "" : k + 1 == names.size() ? " and " : ", ") + names[k];
    text += names.size() > 1 ? " would also be those of " : " would also be that of ";
    for (std::size_t k = 0; k < others.size() && k < kNamed; ++k)
        text += (k == 0 ? "" : ", ") + others[k];
    // Five others read "F1, F2, F3 and 2 more fonts".
    if (others.size() > kNamed)
        text += " and " + std::to_string(others.size() - kNamed) + " more fonts";
    return text + ", changed with it";
}

} // namespace texts

} // namespace quillmark
