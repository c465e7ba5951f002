/*
 * Turns the command line into a TToolRequest, or into the exit status of a run that ends here.
 * ParseArgs first settles help, version and an empty command line, then lets CLI11 fill the
 * request through options bound to its fields, and puts the library's errors into this program's
 * words. Only then is the command known, which the later checks need: ReadRecordEdits turns
 * --name, --remove and --lang into record edits, and AnyGiven looks at the result. A TParsedArgs
 * without a request tells the caller to stop with the status it carries.
 */
#include "ToolArgs.h"

#include "TTFLanguages.h"
#include "TTFNameMeanings.h"
#include "ToolOutput.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <variant>

#ifndef QUILLMARK_VERSION
// Must be a string literal, since it is joined with its neighbours at compile time when the
// version is printed.
#define QUILLMARK_VERSION "unknown"
#endif

namespace quillmark::tool {

namespace {

// One string made of adjacent literals, with the default folder's line chosen by platform. It is
// written by hand and the library's own help is switched off, so an option added in DefineCommands
// shows up here only if it is added here too.
constexpr const char* kUsage =
    "usage: quillmark-names show [--json] [--all] [--lang TAG] [--face N] FONT...\n"
    "       quillmark-names set FONT... [--copyright T] [--family T] [--subfamily T] [--unique-id T]\n"
    "                                   [--full-name T] [--version T] [--postscript T] [--trademark T]\n"
    "                                   [--typographic-family T] [--typographic-subfamily T]\n"
    "                                   [--name ID=T]... [--remove ID]... [--lang TAG]\n"
    "                                   [--keep-localized] [--face N]\n"
    "       quillmark-names rename FONT... --family NEW [--keep-localized] [--dry-run] [--face N]\n"
    "       quillmark-names apply FILE.json FONT... [--dry-run] [--face N]\n"
    "       quillmark-names restore [--face N] FONT...\n"
    "       quillmark-names revert [--face N] FONT...\n"
    "       quillmark-names --version\n"
    "\n"
    "Reads and edits the eight Microsoft US English names (name IDs 0 to 7) of TrueType and\n"
    "OpenType fonts, of web fonts (.woff, .woff2) and of every face of a font collection (.ttc, .otc),\n"
    "shown as FONT#0, FONT#1, ...\n"
    "\n"
    "  show      print each font's names and whether this program has changed it\n"
    "  set       give each font the names given and nothing else; records that repeat a changed\n"
    "            name for other platforms (Macintosh, Unicode) and the typographic names that\n"
    "            repeat its family or style follow it, so that every application sees the change.\n"
    "            The names before the font's first change are kept in its change log, and the\n"
    "            font is marked\n"
    "            A new family, full name or PostScript name is the font's new identity in every\n"
    "            record of the same meaning, in every language\n"
    "  rename    give each font the family NEW, and the full names, PostScript names (those of a\n"
    "            variable font's named instances too) and unique identifier that follow from it and\n"
    "            from the font's own style; prints each record it changes (old -> new), then each\n"
    "            name of a CFF table (CFF FontName, FullName, FamilyName). Kept and revertible like\n"
    "            set. The faces of a collection renamed together keep the words that\n"
    "            set their families apart (\"AR PL UKai CN\" becomes \"NEW CN\"). Set and rename\n"
    "            refuse fonts of one run (faces too) that would share a full or PostScript name\n"
    "  apply     give each font the records FILE.json gives it: a file as show --json --all prints\n"
    "            it, edited, makes each font's records exactly those of its object (by \"path\" and\n"
    "            \"face\"); a file of one object without \"path\" sets its records in every font\n"
    "            given, the others staying. A record's \"text\" is what is set (\"bytes\" only where\n"
    "            the text is null). A font whose records already are those is left as it is. Kept\n"
    "            and revertible like set\n"
    "  restore   give each font back the names kept in its change log, exactly as they were, with\n"
    "            every record that followed them (the font stays marked)\n"
    "  revert    give each font back its whole naming table from before its first change, byte for\n"
    "            byte: the marker goes, and the font is as it was before this program changed it\n"
    "\n"
    "  --json          (show) print a JSON array, one object per font or face: \"path\", \"face\" (for\n"
    "                  a face of a collection, its number), \"state\" (\"not marked\",\n"
    "                  \"marked\" or \"unreadable\": no usable names), \"marked\", \"revertible\", \"names\"\n"
    "                  (null when unreadable, with \"error\" saying why) and with --all \"records\"\n"
    "  --all           (show) list every naming record: platform, encoding, language, name ID, text\n"
    "  --typographic-family T, --typographic-subfamily T\n"
    "                  (set) the typographic names (IDs 16 and 17), where the font has them\n"
    "  --name ID=T     (set) the record of name ID (a number up to 32767, or a word: copyright,\n"
    "                  family, subfamily, unique-id, full-name, version, postscript, trademark,\n"
    "                  manufacturer, designer, description, vendor-url, designer-url, license,\n"
    "                  license-url, typographic-family, typographic-subfamily, compatible-full,\n"
    "                  sample-text, postscript-cid, wws-family, wws-subfamily, light-palette,\n"
    "                  dark-palette, variations-prefix), added where the font has none\n"
    "  --remove ID     (set) take away the records of name ID\n"
    "  --lang TAG      (set) the language of --name and --remove, a BCP 47 tag (ja, de-CH,\n"
    "                  zh-Hant-TW); without it English (US). (show) list the records of that\n"
    "                  language alone, as --all lists them\n"
    "  --keep-localized  (set, rename) leave the names in other languages as they are\n"
    "  --dry-run       (rename, apply) print the changes without writing anything\n"
    "  --face N        the face N (0 for the first) of each collection alone; without it every face\n"
    "                  is shown or changed, each with its own change log\n"
    "  --changes DIR   the change log folder. Default: $QUILLMARK_CHANGES if set, else a \"changes\"\n"
    "                  folder beside this program if one is there and can be written, else\n"
#ifdef _WIN32
    "                  %LOCALAPPDATA%\\Quillmark\\changes\n"
#else
    "                  $XDG_DATA_HOME/quillmark/changes (~/.local/share/quillmark/changes)\n"
#endif
    "  --help          print this help\n"
    "  --version       (in place of a command) print the program's version; after set it is the\n"
    "                  option for the version string\n"
    "\n"
    "Names are trimmed of blanks and control characters at both ends, as the window does. A\n"
    "PostScript name must be 1 to 63 printable ASCII characters without [ ] ( ) { } < > / %;\n"
    "the family and full name must not be empty.\n"
    "Exit status: 0 all fonts done, 1 some font failed or the output could not be written,\n"
    "2 usage error.\n";
// Completes the phrase "name one of" in the messages below.
constexpr const char* kCommands = "show, set, rename, apply, restore or revert";

// The word the arguments give as their command: the first that is neither an option nor the
// --changes folder.
std::string CommandWord(const std::vector<std::string>& args)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--changes") {
            // Steps over the folder, so that "--changes dir shwo a.ttf" yields "shwo" and not
            // "dir". Written as --changes=dir, it is a single argument and is passed over as an
            // option.
            ++i;
            continue;
        }
        // After "--" the arguments are no longer read as options or commands, so no word is
        // reported.
        if (args[i] == "--" || !args[i].starts_with("-"))
            return args[i] == "--" ? std::string() : args[i];
    }
    return {};
}

// A usage error in this program's words: which command or font is missing, which option was given
// twice or without its value, which argument is unknown.
std::string UsageText(const CLI::ParseError& e, const CLI::App& app, const std::vector<std::string>& args)
{
    // The library's messages for an option begin with its name and a colon, so the part before the
    // colon is the option. Without a colon it is the whole message, which the tests for "--" below
    // allow for. These tests rest on the library's wording and must be looked at again when CLI11
    // is updated.
    const std::string what = e.what();
    const auto option = what.substr(0, what.find(':'));
    // Null when the parse failed before a command was recognised; the messages then go without a
    // command's name.
    const CLI::App* command = app.get_subcommands().empty() ? nullptr : app.get_subcommands().front();
    if (dynamic_cast<const CLI::RequiredError*>(&e)) {
        // apply has two required positional arguments, and only the name in the library's message
        // tells which of them is absent.
        if (command && command->get_name() == "apply" && what.find("FILE") != std::string::npos)
            return "apply: no file of names given; name FILE.json, then the fonts";
        if (command)
            return command->get_name() + ": no font given; name at least one FONT";
        // No command was recognised, either because none was given or because the word is not one
        // of them. The arguments are searched again to tell these apart.
        const std::string word = CommandWord(args);
        if (word.empty())
            return std::string("no command given; name one of ") + kCommands;
        return "unknown command \"" + Printable(word) + "\"; name one of " + kCommands;
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) && option.starts_with("--")) {
        // The same error type covers an option repeated and one left without its value, and only
        // the wording separates them.
        if (what.find("At Most") != std::string::npos)
            return option + " given more than once; give it once";
        return option + " needs a value";
    }
    if (dynamic_cast<const CLI::ConversionError*>(&e) && what.find("--face") != std::string::npos) {
        // From "Could not convert: --face = two" this takes "two", the part after the equals sign
        // and its blanks.
        const auto equals = what.find(" = ");
        const std::string given = equals == std::string::npos ? std::string() : what.substr(equals + 3);
        return "--face needs a face number (0 for the first face), not \"" + Printable(given) + "\"";
    }
    if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
        // The unexpected arguments follow the colon in the library's message. If several are left
        // over they stay together in one string, and the first character decides between option
        // and argument.
        const auto colon = what.find(": ");
        const std::string extra = colon == std::string::npos ? what : what.substr(colon + 2);
        if (extra.starts_with("-"))
            return (command ? command->get_name() + ": " : std::string()) + "unknown option " + Printable(extra);
        return (command ? command->get_name() + ": " : std::string()) + "unexpected argument " + Printable(extra);
    }
    // Other errors keep the library's text with a small first letter, to match the rest. The
    // replacement for an empty message makes text[0] valid, and the cast to unsigned char is
    // needed because tolower is undefined for negative values.
    std::string text = what.empty() ? "usage error" : what;
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

// The runs that end before the options are read, with their exit status: --help anywhere before "--",
// no argument at all, and --version in place of a command.
std::optional<int> EndsBeforeParsing(const std::vector<std::string>& args)
{
    for (const auto& a : args) {
        // Stopping here lets a font whose name is "--help" be given after "--". Before it, the
        // word brings the help even where it stands as the value of another option.
        if (a == "--")
            break;
        if (a == "--help" || a == "-h") {
            Out(kUsage);
            return kExitOk;
        }
    }
    // The status UsageError returns becomes the value of the optional, so the run ends here.
    if (args.empty())
        return UsageError(std::string("no command given; name one of ") + kCommands);
    // Only in place of a command: after one, --version names the version string.
    if (args[0] == "--version") {
        Out("quillmark-names " QUILLMARK_VERSION "\n");
        return kExitOk;
    }
    return std::nullopt;
}

// The program's options and its commands, in the order of TToolCommand, each option bound to the
// field of the request it fills.
std::array<CLI::App*, 6> DefineCommands(CLI::App& app, TToolRequest& request)
{
    // Removes the library's help option. Left in, it would be raised as a ParseError and end up as
    // a usage error; EndsBeforeParsing has answered --help already.
    app.set_help_flag();
    // Exactly one command: none at all is an error, which UsageText explains.
    app.require_subcommand(1);
    app.add_option_function<std::string>(
        "--changes", [&request](const std::string& folder) { request.Changes = folder; }, "the change log folder");
    // Options of the program may stand after the command, among the fonts.
    app.fallthrough();

    // The commands belong to app, so these pointers, and the array returned, are good only as long
    // as app lives.
    CLI::App* show = app.add_subcommand("show", "print each font's names");
    show->add_flag("--json", request.Json);
    show->add_flag("--all", request.All);
    show->add_option("--lang", request.Language);
    // The options keep references into the request and write through them during the parse, so the
    // request must not be moved or destroyed before that is over.
    TGiven& given = request.Given;
    CLI::App* set = app.add_subcommand("set", "give each font the names given");
    // The option for each name comes from kNameKeys, and its index is the name ID it fills, so
    // --family and the others need no list of their own.
    for (std::size_t id = 0; id < kEditedNameCount; ++id)
        set->add_option(std::string("--") + kNameKeys[id], given.Names[id]);
    set->add_option("--typographic-family", given.TypographicFamily);
    set->add_option("--typographic-subfamily", given.TypographicSubfamily);
    set->add_flag("--keep-localized", given.KeepLocalized);
    // Each --name takes one value and no more. Otherwise "--name 9=Me a.ttf" would take the font
    // as a second value and leave no font to change.
    set->add_option("--name", request.NamesGiven)->take_all()->allow_extra_args(false);
    set->add_option("--remove", request.RemovesGiven)->allow_extra_args(false);
    set->add_option("--lang", request.Language);
    CLI::App* rename = app.add_subcommand("rename", "give each font a new family and the names that follow from it");
    rename->add_option("--family", request.NewFamily)->required();
    rename->add_flag("--keep-localized", request.KeepLocalized);
    rename->add_flag("--dry-run", request.DryRun);
    CLI::App* restore = app.add_subcommand("restore", "give each font the names kept in its change log");
    CLI::App* revert = app.add_subcommand("revert", "give each font back its naming table before its first change");
    CLI::App* apply = app.add_subcommand("apply", "give each font the records a file of names gives it");
    // The file comes before the fonts.
    apply->add_option("FILE", request.NamesFile)->required();
    apply->add_flag("--dry-run", request.DryRun);
    // ParseArgs turns a position in this array into a TToolCommand, so a command added to one
    // needs the same place in the other.
    const std::array<CLI::App*, 6> commands{show, set, rename, restore, revert, apply};
    for (CLI::App* command : commands) {
        command->fallthrough();
        command->add_option("--face", request.Face);
        // Added last, so that in apply the first positional argument goes to FILE and the rest are
        // fonts.
        command->add_option("FONT", request.Fonts)->required();
    }
    return commands;
}

bool AnyGiven(const TGiven& given)
{
    // A name given as an empty string counts as given, since only presence is asked.
    // --keep-localized alone does not count. Records is filled by ReadRecordEdits, which must
    // therefore run first.
    bool any = given.TypographicFamily || given.TypographicSubfamily || !given.Records.empty();
    for (const auto& g : given.Names)
        any = any || g.has_value();
    return any;
}

// The records --name and --remove give, in the language --lang gives; why not, for a usage error.
std::optional<std::string> ReadRecordEdits(TToolRequest& request)
{
    // The pattern each edit below is copied from. Without --lang it keeps the language TRecordEdit
    // starts with.
    TRecordEdit language;
    if (request.Language) {
        const std::optional<std::uint16_t> windows = WindowsLanguageOfTag(*request.Language);
        if (!windows)
            return "--lang: '" + *request.Language + "' is not a language tag the naming table has (ja, de-CH, zh-Hant-TW, ...)";
        // In set the language applies only to --name and --remove, so alone it would have no
        // effect. show takes it alone, as a filter. The test needs request.Command to be set
        // already.
        if (request.Command == TToolCommand::Set && request.NamesGiven.empty() && request.RemovesGiven.empty())
            return std::string("--lang needs --name or --remove");
        language.WindowsLanguage = *windows;
        language.MacLanguage = MacLanguageOfTag(*request.Language);
        // RunCommand hands this to show, where it also switches on the list of records.
        request.InLanguage = language;
    }
    // Gives either the ID or the message for a bad one, and each caller must look for the message
    // before it takes the number.
    const auto idOf = [](const std::string& option, const std::string& text) -> std::variant<std::uint16_t, std::string> {
        if (const std::optional<std::uint16_t> id = NameIDOf(text))
            return *id;
        return option + ": '" + text + "' is no name ID (a number up to " + std::to_string(kLastUserNameID) +
               ", or a word such as family, designer, license)";
    };
    for (const std::string& given : request.NamesGiven) {
        // The first equals sign divides the two, so the text may hold more of them: "10=a=b" gives
        // ID 10 and the text "a=b". "10=" gives an empty text, which is still a text.
        const std::size_t equals = given.find('=');
        if (equals == std::string::npos)
            return "--name: '" + given + "' is not ID=TEXT";
        const auto id = idOf("--name", given.substr(0, equals));
        if (const auto* why = std::get_if<std::string>(&id))
            return *why;
        TRecordEdit edit = language;
        edit.NameID = std::get<std::uint16_t>(id);
        edit.Text = given.substr(equals + 1);
        request.Given.Records.push_back(std::move(edit));
    }
    // Removals are listed after all the --name edits, whatever their order on the command line.
    for (const std::string& given : request.RemovesGiven) {
        const auto id = idOf("--remove", given);
        if (const auto* why = std::get_if<std::string>(&id))
            return *why;
        // Text is left as TRecordEdit starts it, and that alone sets a removal apart from an edit
        // of --name.
        TRecordEdit edit = language;
        edit.NameID = std::get<std::uint16_t>(id);
        request.Given.Records.push_back(std::move(edit));
    }
    return std::nullopt;
}

TParsedArgs Ended(int exit)
{
    return {std::nullopt, exit};
}

} // namespace

TParsedArgs ParseArgs(int argc, char** argv)
{
    // The program's name is left out, so argc must be at least 1. The copy serves the checks
    // before the parse and the wording of errors after it.
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (const std::optional<int> exit = EndsBeforeParsing(args))
        return Ended(*exit);

    // Declared before app, which holds references to its fields, so that it also outlives app.
    TToolRequest request;
    CLI::App app("Reads and edits the names of TrueType fonts.", kProgram);
    const std::array<CLI::App*, 6> commands = DefineCommands(app, request);
    try {
        // Fills the request as it goes and throws at the first error. What was filled by then is
        // discarded with the request.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return Ended(UsageError(UsageText(e, app, args)));
    }
    // An empty folder is told apart from none given: without --changes the default applies, while
    // "--changes=" is an error.
    if (request.Changes && request.Changes->empty())
        return Ended(UsageError("--changes needs a folder"));
    // The parse has made sure that one command was given, so one of them sets Command. rename, at
    // index 2, becomes the TToolCommand of value 2.
    for (std::size_t k = 0; k < commands.size(); ++k)
        if (commands[k]->parsed())
            request.Command = static_cast<TToolCommand>(k);
    // Stands between the two steps it depends on: it reads the command set above and adds the
    // records that AnyGiven counts below.
    if (std::optional<std::string> problem = ReadRecordEdits(request))
        return Ended(UsageError(*problem));
    if (request.Command == TToolCommand::Set && !AnyGiven(request.Given))
        return Ended(UsageError("set needs at least one name to set"));
    return {std::move(request), kExitOk};
}

} // namespace quillmark::tool
