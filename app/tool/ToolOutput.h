#pragma once
// What quillmark-names prints: its standard output and its messages, the exit statuses it ends with,
// and the words and lines in which it shows names, records, states and the result of a change.

#include "Rename.h"
#include "TTFNameIDs.h"
#include "TTFname.h"
#include "Workflow.h"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>

namespace quillmark::tool {

inline constexpr const char* kProgram = "quillmark-names";
inline constexpr int kExitOk = 0;
inline constexpr int kExitFontFailed = 1;
inline constexpr int kExitUsage = 2;

// Option names of the eight name IDs, in name ID order; also the keys of the JSON output.
inline constexpr const char* kNameKeys[kEditedNameCount] = {"copyright", "family",  "subfamily",  "unique-id",
                                             "full-name", "version", "postscript", "trademark"};

void Out(std::string_view text);
// A message on the standard error, after all that was printed before it.
void Err(const std::string& text);
// A usage error, with the hint to --help; returns the usage exit status.
int UsageError(const std::string& text);

// Text for a terminal: control bytes shown as escapes, so a name cannot break the layout.
std::string Printable(const std::string& text);
// A font's failure: its path and the reason, which may quote bytes of the font or of its file name,
// shown as escapes like the names.
void FontFailed(const std::string& font, const std::string& what);

// JSON text of a value: bytes that are not UTF-8 (file names may hold any) become U+FFFD, so the
// output is always valid JSON.
std::string Json(const nlohmann::ordered_json& value);

const char* StateText(int state);
// The state in JSON, in words a script can compare against.
const char* JsonState(int state);

// A record as one line of show --all: its IDs, and its text where its encoding is read, else its bytes.
std::string RecordLine(const TTTFNameRecord& r);
std::string RecordJson(const TTTFNameRecord& r);
// A changed record as show --all lists it, with its text before and after; a CFF name as
// "CFF FontName" (FullName, FamilyName).
std::string ChangeLine(const TRecordChange& c);

// One Apply's result, reported: true when the font was written and its log is where it should be.
bool Report(const std::string& font, const TApplyResult& r, const char* done);

// The status to exit with once all is printed: names shown into a full disk or a closed pipe are lost,
// and a script must not take that for success.
int FinishOutput(int status);

} // namespace quillmark::tool
