#pragma once
// The command line of quillmark-names: its usage text, its options through CLI11, and what the user
// asked for, as a plain request for the commands.

#include "Followers.h"
#include "TTFNameIDs.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillmark::tool {

enum class TToolCommand { Show, Set, Rename, Restore, Revert, Apply };

// The names set gives, in name ID order; a name not given stays as the font has it.
struct TGiven {
    std::array<std::optional<std::string>, kEditedNameCount> Names;
    std::optional<std::string> TypographicFamily, TypographicSubfamily;
    bool KeepLocalized = false;
    // --name ID=TEXT and --remove ID, in the language of --lang, in the order given.
    std::vector<TRecordEdit> Records;
};

struct TToolRequest {
    TToolCommand Command = TToolCommand::Show;
    std::vector<std::string> Fonts;
    // --face: one face of each collection; without it, every face.
    std::optional<std::uint32_t> Face;
    // --changes: the change log folder, in place of the default one.
    std::optional<std::string> Changes;
    // show
    bool Json = false, All = false;
    // --lang (show, set): the language, as an edit with no ID or text carries it.
    std::optional<TRecordEdit> InLanguage;
    // set
    TGiven Given;
    // set's --name ID=TEXT, --remove ID and --lang TAG as given, read into Given.Records.
    std::vector<std::string> NamesGiven, RemovesGiven;
    std::optional<std::string> Language;
    // apply: the file of names
    std::string NamesFile;
    // rename
    std::string NewFamily;
    // rename, apply
    bool KeepLocalized = false, DryRun = false;
};

// The command line read: a request to run, or none when the run ends here (--help and --version
// printed, or a usage error told), with the status to exit with.
struct TParsedArgs {
    std::optional<TToolRequest> Request;
    int Exit = 0;
};

TParsedArgs ParseArgs(int argc, char** argv);

} // namespace quillmark::tool
