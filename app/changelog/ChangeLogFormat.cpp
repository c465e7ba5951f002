#include "ChangeLogFormat.h"

#include "TTFUtils.h"

#include <climits>
#include <optional>
#include <string_view>
#include <vector>

namespace quillmark {

namespace {

constexpr char kCR = 13;
constexpr char kLF = 10;
constexpr char kCtrlZ = 26;

// Bytes that a log line cannot carry as they are, written as '%' and two hex digits.
bool NeedsEscape(unsigned char c)
{
    return c < 32 || c == 127 || c == '%';
}

std::string Escape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (NeedsEscape(c)) {
            out += '%';
            out += HexOfBytes(std::string_view(reinterpret_cast<const char*>(&c), 1), THexCase::Upper);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::optional<std::string> Unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        const int hi = HexDigit(text[i + 1]), lo = HexDigit(text[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

// A name as near as one line of the log can hold it: line breaks made of CR become LF, which a line
// may hold, and a Ctrl-Z becomes U+FFFD.
std::string LineSafe(const std::string& name)
{
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == kCR) {
            out += kLF;
            if (i + 1 < name.size() && name[i + 1] == kLF)
                ++i;
        } else if (name[i] == kCtrlZ) {
            out += "\xEF\xBF\xBD";
        } else {
            out += name[i];
        }
    }
    return out;
}

constexpr std::string_view kFontKey = "Font: ";
constexpr std::string_view kDigestKey = "Digest: ";
constexpr std::string_view kNameKey = "Name ";
constexpr std::string_view kLayoutKey = "Layout: ";
constexpr std::string_view kCFFLayoutKey = "CFF layout: ";
constexpr std::string_view kAdjustmentKey = "Adjustment: ";
constexpr std::string_view kDirectoryKey = "Directory: ";
constexpr std::string_view kGapKey = "Gap: ";
constexpr std::string_view kWrittenKey = "Written: ";
constexpr std::string_view kKeptKey = "Kept:";
// At most this many words on a Written or Kept line: a log has two and two.
constexpr std::size_t kMaxWords = 8;

// The words of a line, split at blanks; nullopt for more than kMaxWords.
std::optional<std::vector<std::string>> Words(std::string_view text)
{
    std::vector<std::string> words;
    while (!text.empty()) {
        const std::size_t blank = text.find(' ');
        if (blank != 0) {
            if (words.size() == kMaxWords)
                return std::nullopt;
            words.emplace_back(text.substr(0, blank));
        }
        text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
    }
    return words;
}

// A decimal 32-bit integer with an optional sign.
bool ParseInteger(std::string_view token, std::int32_t& value)
{
    bool negative = false;
    std::size_t i = 0;
    if (!token.empty() && (token[0] == '+' || token[0] == '-'))
        negative = token[i++] == '-';
    if (i == token.size())
        return false;
    std::int64_t v = 0;
    for (; i < token.size(); ++i) {
        if (token[i] < '0' || token[i] > '9')
            return false;
        v = v * 10 + (token[i] - '0');
        if (v > std::int64_t{INT32_MAX} + 1)
            return false;
    }
    if (negative)
        v = -v;
    if (v < INT32_MIN || v > INT32_MAX)
        return false;
    value = static_cast<std::int32_t>(v);
    return true;
}

// Moves pos past the CR that ends a line and one LF right after it.
void SkipLineEnd(std::string_view log, std::size_t& pos)
{
    pos = log.find(kCR, pos);
    if (pos == std::string_view::npos) {
        pos = log.size();
        return;
    }
    ++pos;
    if (pos < log.size() && log[pos] == kLF)
        ++pos;
}

// Four decimal numbers, each in its field's range; nullopt for anything else, so that a damaged line
// reverts as an older log does.
std::optional<TNameLayout> ParseLayout(std::string_view text)
{
    std::uint64_t values[4] = {};
    for (std::size_t k = 0; k < 4; ++k) {
        if (k > 0) {
            if (text.empty() || text.front() != ' ')
                return std::nullopt;
            text.remove_prefix(1);
        }
        std::size_t digits = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
            ++digits;
        if (digits == 0 || digits > 10)
            return std::nullopt;
        for (std::size_t i = 0; i < digits; ++i)
            values[k] = values[k] * 10 + static_cast<std::uint64_t>(text[i] - '0');
        if (values[k] > 0xFFFFFFFFu)
            return std::nullopt;
        text.remove_prefix(digits);
    }
    if (!text.empty())
        return std::nullopt;
    return TNameLayout{static_cast<std::uint32_t>(values[0]), static_cast<std::uint32_t>(values[1]),
                       static_cast<std::uint32_t>(values[2]), values[3]};
}

// A decimal number of 32 bits, nothing else.
std::optional<std::uint32_t> ParseU32(std::string_view text)
{
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value > 0xFFFFFFFFu ? std::nullopt : std::optional(static_cast<std::uint32_t>(value));
}

// Bytes as an even number of hex digits, at most limit of them; nullopt for anything else.
std::optional<std::string> BytesOfHex(std::string_view text, std::size_t limit)
{
    if (text.empty() || text.size() % 2 != 0 || text.size() / 2 > limit)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

// A directory as a log keeps it: an offset table and as many entries as it counts.
bool WholeDirectory(const std::string& bytes)
{
    if (bytes.size() < 12)
        return false;
    const std::size_t n = (static_cast<std::size_t>(static_cast<unsigned char>(bytes[4])) << 8) |
                          static_cast<unsigned char>(bytes[5]);
    return bytes.size() == 12 + 16 * n;
}

// "OFFSET HEX": one run of bytes between a font's tables.
std::optional<std::pair<std::uint64_t, std::string>> ParseGap(std::string_view text, std::size_t room)
{
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos)
        return std::nullopt;
    const std::optional<std::uint32_t> offset = ParseU32(text.substr(0, blank));
    std::optional<std::string> bytes = BytesOfHex(text.substr(blank + 1), room);
    if (!offset || !bytes)
        return std::nullopt;
    return std::pair<std::uint64_t, std::string>(*offset, std::move(*bytes));
}

// The lines after line 10: the font's identity and the exact names of lines that could not hold them.
// Lines that are not of these kinds are ignored, as everything after line 10 is by the format.
void ParseExtension(std::string_view rest, TFontNames& names, TLogFont& logFont)
{
    bool haveFont = false, haveDigest = false, haveDirectory = false, gapsDamaged = false;
    std::size_t gapBytes = 0;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.empty() && line.back() == kCR)
            line.remove_suffix(1);
        if (line.starts_with(kFontKey) && !haveFont) {
            if (const auto font = Unescape(line.substr(kFontKey.size())); font && !font->empty()) {
                haveFont = true;
                logFont.Path = *font;
            }
        } else if (line.starts_with(kLayoutKey) && !logFont.Layout) {
            logFont.Layout = ParseLayout(line.substr(kLayoutKey.size()));
        } else if (line.starts_with(kCFFLayoutKey) && !logFont.CFFLayout) {
            logFont.CFFLayout = ParseLayout(line.substr(kCFFLayoutKey.size()));
        } else if (line.starts_with(kAdjustmentKey) && !logFont.Adjustment) {
            logFont.Adjustment = ParseU32(line.substr(kAdjustmentKey.size()));
        } else if (line.starts_with(kDirectoryKey) && !haveDirectory) {
            haveDirectory = true;
            const std::optional<std::string> bytes = BytesOfHex(line.substr(kDirectoryKey.size()), kMaxLoggedDirectory);
            if (bytes && WholeDirectory(*bytes))
                logFont.Directory = *bytes;
        } else if (line.starts_with(kGapKey)) {
            auto gap = logFont.Gaps.size() < kMaxLoggedGaps
                           ? ParseGap(line.substr(kGapKey.size()), kMaxLoggedGapBytes - gapBytes)
                           : std::nullopt;
            gapsDamaged = gapsDamaged || !gap;
            if (gap) {
                gapBytes += gap->second.size();
                logFont.Gaps.push_back(std::move(*gap));
            }
        } else if (line.starts_with(kWrittenKey) && logFont.Written.empty()) {
            logFont.Written = Words(line.substr(kWrittenKey.size())).value_or(std::vector<std::string>());
        } else if (line.starts_with(kKeptKey) && !logFont.Kept) {
            // A damaged line keeps nothing: a revert then removes no kept file rather than a wrong one.
            logFont.Kept = Words(line.substr(kKeptKey.size())).value_or(std::vector<std::string>());
        } else if (line.starts_with(kDigestKey) && !haveDigest) {
            haveDigest = true;
            logFont.Digest = Unescape(line.substr(kDigestKey.size())).value_or(std::string());
        } else if (line.starts_with(kNameKey) && line.size() >= kNameKey.size() + 3 &&
                   line[kNameKey.size()] >= '0' && line[kNameKey.size()] < '0' + static_cast<int>(kEditedNameCount) &&
                   line.substr(kNameKey.size() + 1, 2) == ": ") {
            const auto id = static_cast<std::size_t>(line[kNameKey.size()] - '0');
            // Only a name the ten lines show as near as they could is taken back exactly.
            if (const auto exact = Unescape(line.substr(kNameKey.size() + 3)); exact && LineSafe(*exact) == names.Names[id])
                names.Names[id] = *exact;
        }
    }
    // A directory whose bytes between tables are not all there would give back a file that is not the
    // one kept: the log then reverts as an older one does.
    // Nor without the file's length, which the Layout line gives.
    if (gapsDamaged || logFont.Directory.empty() || !logFont.Layout) {
        logFont.Directory.clear();
        logFont.Gaps.clear();
    }
}

} // namespace

std::string ChangeLogText(const TFontNames& names, const TLogFont& font)
{
    std::string log;
    std::string exact;
    for (std::size_t id = 0; id < names.Names.size(); ++id) {
        const std::string& name = names.Names[id];
        const std::string line = LineSafe(name);
        log += line + "\r\n";
        if (line != name)
            exact += std::string(kNameKey) + static_cast<char>('0' + id) + ": " + Escape(name) + "\r\n";
    }
    log += std::to_string(names.Reserved1) + "\r\n";
    log += std::to_string(names.Reserved2) + "\r\n";
    if (!font.Path.empty())
        log += std::string(kFontKey) + Escape(font.Path) + "\r\n";
    if (!font.Digest.empty())
        log += std::string(kDigestKey) + Escape(font.Digest) + "\r\n";
    const auto layoutLine = [&](std::string_view key, const std::optional<TNameLayout>& l) {
        if (l)
            log += std::string(key) + std::to_string(l->Offset) + " " + std::to_string(l->Length) + " " +
                   std::to_string(l->CheckSum) + " " + std::to_string(l->FileLength) + "\r\n";
    };
    layoutLine(kLayoutKey, font.Layout);
    layoutLine(kCFFLayoutKey, font.CFFLayout);
    if (font.Adjustment)
        log += std::string(kAdjustmentKey) + std::to_string(*font.Adjustment) + "\r\n";
    if (!font.Directory.empty()) {
        log += std::string(kDirectoryKey) + HexOfBytes(font.Directory) + "\r\n";
        for (const auto& [offset, bytes] : font.Gaps)
            log += std::string(kGapKey) + std::to_string(offset) + " " + HexOfBytes(bytes) + "\r\n";
    }
    const auto wordsLine = [&](std::string_view key, const std::vector<std::string>& words) {
        std::string line(key);
        for (std::size_t k = 0; k < words.size() && k < kMaxWords; ++k)
            line += (k > 0 || key.back() != ' ' ? " " : "") + words[k];
        log += line + "\r\n";
    };
    if (!font.Written.empty())
        wordsLine(kWrittenKey, font.Written);
    // A log that keeps nothing beside it says nothing: its revert has no table to put back anyway.
    if (font.Kept && !font.Kept->empty())
        wordsLine(kKeptKey, *font.Kept);
    return log + exact;
}

bool ParseChangeLog(const std::string& text, TFontNames& names, TLogFont* logFont)
{
    // A Ctrl-Z ends the file.
    const std::string_view log = std::string_view(text).substr(0, text.find(kCtrlZ));
    std::size_t pos = 0;
    TFontNames read;
    for (auto& name : read.Names) {
        // A log that ends before its eighth name does, or a CR without its LF (a name split by a CR
        // written as it was), would hand over missing or shifted names.
        const std::size_t cr = log.find(kCR, pos);
        if (cr == std::string_view::npos || cr + 1 >= log.size() || log[cr + 1] != kLF)
            return false;
        name.assign(log.substr(pos, cr - pos));
        pos = cr + 2;
    }
    for (std::int32_t* value : {&read.Reserved1, &read.Reserved2}) {
        // Blanks and empty lines before a number are skipped; what follows it on its line is not read.
        while (pos < log.size() && static_cast<unsigned char>(log[pos]) <= 32)
            ++pos;
        if (pos == log.size())
            return false;
        std::size_t end = pos;
        while (end < log.size() && static_cast<unsigned char>(log[end]) > 32)
            ++end;
        if (!ParseInteger(log.substr(pos, end - pos), *value))
            return false;
        pos = end;
        SkipLineEnd(log, pos);
    }
    TLogFont font;
    ParseExtension(log.substr(pos), read, font);
    names = std::move(read);
    if (logFont)
        *logFont = std::move(font);
    return true;
}

} // namespace quillmark
