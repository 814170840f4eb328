// Rules file and `--rule` options. The rules file has its own small JSON reader so that every
// error, a wrong severity word included, names the line and column where it was found.
#include "cli/rules_config.hpp"

#include "cli/read_text_file.hpp"
#include "core/storage/storage.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cstring>

namespace pelvane::cli {
namespace {

bool is_severity_word(std::string_view word) {
    return std::find(kSeverityWords.begin(), kSeverityWords.end(), word) != kSeverityWords.end();
}

std::string unknown_variant_message(std::string_view word) {
    std::string expected = "one of ";
    for (std::size_t i = 0; i < kSeverityWords.size(); ++i) {
        if (i != 0) expected += ", ";
        expected += fmt::format("`{}`", kSeverityWords[i]);
    }
    return fmt::format("unknown variant `{}`, expected {}", word, expected);
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Single-pass reader over the rules text. `pos_` only moves forward, and each error is built from
// the byte offset where it was detected. The reader keeps a view, not a copy, so the text must
// outlive it. `parse_rules_json` uses a fresh reader per call, so no state carries over between
// documents.
class RulesReader {
  public:
    explicit RulesReader(std::string_view text) : text_(text) {}

    // Returns the members in document order and keeps duplicate keys. For example, a key given
    // twice yields two entries, and the later one is the one that applies. Any error stops reading
    // and returns only the message.
    std::expected<std::vector<RuleEntry>, std::string> read() {
        std::vector<RuleEntry> entries;
        skip_ws();
        if (at_end()) return std::unexpected(eof("EOF while parsing a value"));
        if (peek() != '{') return std::unexpected(invalid_type("a map"));
        ++pos_;
        skip_ws();
        // `{}` yields an empty vector. The `!at_end()` check matters because "{" alone must fall
        // through to the loop's EOF error.
        if (!at_end() && peek() == '}') {
            ++pos_;
        } else {
            for (;;) {
                skip_ws();
                if (at_end()) return std::unexpected(eof("EOF while parsing an object"));
                // Bare keys are refused at their first byte. For example, `{a: "off"}` reports
                // column 2.
                if (peek() != '"') return std::unexpected(at(pos_, "key must be a string"));
                auto key = read_string();
                if (!key) return std::unexpected(key.error());
                skip_ws();
                if (at_end()) return std::unexpected(eof("EOF while parsing an object"));
                if (peek() != ':') return std::unexpected(at(pos_, "expected `:`"));
                ++pos_;
                // `read_severity` skips the whitespace after the colon itself.
                auto word = read_severity();
                if (!word) return std::unexpected(word.error());
                entries.emplace_back(std::move(*key), std::move(*word));
                skip_ws();
                if (at_end()) return std::unexpected(eof("EOF while parsing an object"));
                if (peek() == ',') {
                    ++pos_;
                    skip_ws();
                    // A `}` right after a comma is reported at the brace. For example, `{"a":
                    // "off",}` reports column 13.
                    if (!at_end() && peek() == '}') {
                        return std::unexpected(at(pos_, "trailing comma"));
                    }
                    continue;
                }
                if (peek() == '}') {
                    ++pos_;
                    break;
                }
                return std::unexpected(at(pos_, "expected `,` or `}`"));
            }
        }
        skip_ws();
        // Only whitespace may follow the closing brace. For example, `{"a": "off"} x` reports the
        // `x` at column 14.
        if (!at_end()) return std::unexpected(at(pos_, "trailing characters"));
        return entries;
    }

  private:
    bool at_end() const { return pos_ >= text_.size(); }
    // Unchecked index. Every caller tests `at_end()` first.
    char peek() const { return text_[pos_]; }

    // Only the four JSON whitespace bytes are skipped, so a form feed or a non-ASCII space ends up
    // in an "expected value" or "trailing characters" error.
    void skip_ws() {
        while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) {
            ++pos_;
        }
    }

    // An error at the byte at `index`: line and column of that byte, both counted from 1.
    std::string at(std::size_t index, std::string_view message) const {
        // `line_column` gives a 0-based offset within the line, hence the +1.
        const auto [line, column] = line_column(index);
        return fmt::format("{} at line {} column {}", message, line, column + 1);
    }

    // An error found after reading up to `end`: the column is that of the last byte read (0
    // when nothing of the line was read).
    std::string after(std::size_t end, std::string_view message) const {
        const auto [line, column] = line_column(end);
        return fmt::format("{} at line {} column {}", message, line, column);
    }

    // Points just past the last byte. For example, `{"a": "off"` (11 bytes) reports column 11.
    std::string eof(std::string_view message) const { return after(text_.size(), message); }

    // Counts newlines before `index` to get the line. The column counts bytes from the start of
    // that line, so a two-byte UTF-8 character counts as two. The loop is also bounded by the text
    // size, so `index == size` is allowed.
    std::pair<std::size_t, std::size_t> line_column(std::size_t index) const {
        std::size_t line = 1;
        std::size_t line_start = 0;
        for (std::size_t i = 0; i < index && i < text_.size(); ++i) {
            if (text_[i] == '\n') {
                ++line;
                line_start = i + 1;
            }
        }
        return {line, index - line_start};
    }

    // A JSON string starting at the opening quote; on return pos_ is past the closing quote.
    std::expected<std::string, std::string> read_string() {
        // Precondition: `pos_` is on the opening quote.
        ++pos_;
        std::string value;
        for (;;) {
            if (at_end()) return std::unexpected(eof("EOF while parsing a string"));
            const char c = text_[pos_];
            if (c == '"') {
                ++pos_;
                return value;
            }
            // Raw bytes below 0x20 are refused. Bytes of 0x80 and above are copied unchanged,
            // without any UTF-8 check here.
            if (static_cast<unsigned char>(c) < 0x20) {
                return std::unexpected(
                    at(pos_, "control character (\\u0000-\\u001F) found while parsing a string"));
            }
            if (c != '\\') {
                value += c;
                ++pos_;
                continue;
            }
            ++pos_;
            if (at_end()) return std::unexpected(eof("EOF while parsing a string"));
            const char escape = text_[pos_];
            // `pos_` is already past the escape letter, so errors about it use `pos_ - 1`.
            ++pos_;
            switch (escape) {
                case '"':
                    value += '"';
                    break;
                case '\\':
                    value += '\\';
                    break;
                case '/':
                    value += '/';
                    break;
                case 'b':
                    value += '\b';
                    break;
                case 'f':
                    value += '\f';
                    break;
                case 'n':
                    value += '\n';
                    break;
                case 'r':
                    value += '\r';
                    break;
                case 't':
                    value += '\t';
                    break;
                case 'u': {
                    // Surrogate pairs arrive here already combined, so `append_utf8` never sees a
                    // lone surrogate.
                    auto cp = read_unicode_escape();
                    if (!cp) return std::unexpected(cp.error());
                    append_utf8(value, *cp);
                    break;
                }
                default:
                    return std::unexpected(at(pos_ - 1, "invalid escape"));
            }
        }
    }

    // Exactly four hex digits, in either case, most significant first. For example, "00e9" builds
    // 0, 0, 0xE, 0xE9. A non-hex byte is reported at that byte.
    std::expected<char32_t, std::string> read_hex4() {
        char32_t value = 0;
        for (int k = 0; k < 4; ++k) {
            if (at_end()) return std::unexpected(eof("EOF while parsing a string"));
            const char c = text_[pos_];
            int digit = -1;
            if (c >= '0' && c <= '9') digit = c - '0';
            if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            if (digit < 0) return std::unexpected(at(pos_, "invalid escape"));
            value = value * 16 + static_cast<char32_t>(digit);
            ++pos_;
        }
        return value;
    }

    std::expected<char32_t, std::string> read_unicode_escape() {
        auto first = read_hex4();
        if (!first) return first;
        // A low surrogate cannot come first. The error points at its last hex digit.
        if (*first >= 0xDC00 && *first <= 0xDFFF) {
            return std::unexpected(at(pos_ - 1, "lone leading surrogate in hex escape"));
        }
        if (*first < 0xD800 || *first > 0xDBFF) return first;
        // The substring is shorter than 2 at the end of the text, so the comparison fails rather
        // than reading past the end.
        if (text_.substr(pos_, 2) != "\\u") {
            return std::unexpected(at(pos_ - 1, "unexpected end of hex escape"));
        }
        pos_ += 2;
        auto second = read_hex4();
        if (!second) return second;
        if (*second < 0xDC00 || *second > 0xDFFF) {
            return std::unexpected(at(pos_ - 1, "lone leading surrogate in hex escape"));
        }
        // Worked example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x10000 + 0xF400 +
        // 0x200 = 0x1F600.
        return 0x10000 + ((*first - 0xD800) << 10) + (*second - 0xDC00);
    }

    // The comparison is case-sensitive. The error is placed on the closing quote. For example,
    // `{"a": "warning"}` has its quote at byte 14, which is column 15.
    std::expected<std::string, std::string> read_word() {
        auto word = read_string();
        if (!word) return word;
        if (!is_severity_word(*word))
            return std::unexpected(at(pos_ - 1, unknown_variant_message(*word)));
        return word;
    }

    // A severity: "word", or {"word": null}.
    std::expected<std::string, std::string> read_severity() {
        skip_ws();
        if (at_end()) return std::unexpected(eof("EOF while parsing a value"));
        if (peek() == '"') return read_word();
        // Any other value is reported at its first byte. For example, `{"a": 3}` reports column 7.
        if (peek() != '{') return std::unexpected(at(pos_, "expected value"));
        ++pos_;
        skip_ws();
        if (at_end()) return std::unexpected(eof("EOF while parsing a value"));
        // An empty inner object `{}` is reported at its `}`.
        if (peek() != '"') return std::unexpected(at(pos_, "expected value"));
        auto word = read_word();
        if (!word) return word;
        skip_ws();
        if (at_end()) return std::unexpected(eof("EOF while parsing an object"));
        if (peek() != ':') return std::unexpected(at(pos_, "expected `:`"));
        ++pos_;
        skip_ws();
        if (at_end()) return std::unexpected(eof("EOF while parsing a value"));
        // Only a 4-byte prefix is compared, so "nullx" passes here and then fails at the `}`
        // check. Any other token becomes "invalid type: …, expected unit".
        if (text_.substr(pos_, 4) != "null") return std::unexpected(invalid_type("unit"));
        pos_ += 4;
        skip_ws();
        if (at_end()) return std::unexpected(eof("EOF while parsing an object"));
        // A second member is refused through `after`, so the column is that of the byte before the
        // comma. For example, `{"a": {"off": null, "b": 1}}` reports column 18, the last `l`.
        if (peek() != '}') return std::unexpected(after(pos_, "expected value"));
        ++pos_;
        return word;
    }

    // "invalid type: ..., expected {}" for the value at the current position, placed after the
    // value's own token (nothing is read of an array or object).
    std::string invalid_type(std::string_view expected) {
        const std::size_t start = pos_;
        const char c = peek();
        std::string found;
        std::size_t end = start;
        // For `[` and `{`, `end` stays at `start`, so the column is that of the preceding byte.
        // For example, `["off"]` reports column 0.
        if (c == '[') {
            found = "sequence";
        } else if (c == '{') {
            found = "map";
        } else if (c == '"') {
            // Consumes the whole string, so the error falls on its closing quote. For example,
            // `"off"` reports column 5. A malformed string reports its own error instead.
            auto text = read_string();
            if (!text) return text.error();
            found = fmt::format("string \"{}\"", *text);
            end = pos_;
        } else if (text_.substr(pos_, 4) == "true") {
            found = "boolean `true`";
            end = start + 4;
        } else if (text_.substr(pos_, 5) == "false") {
            found = "boolean `false`";
            end = start + 5;
        } else if (text_.substr(pos_, 4) == "null") {
            found = "null";
            end = start + 4;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            end = pos_;
            bool fractional = false;
            while (end < text_.size() && std::strchr("+-.eE0123456789", text_[end]) != nullptr) {
                if (std::strchr(".eE", text_[end]) != nullptr) fractional = true;
                ++end;
            }
            found = fmt::format("{} `{}`", fractional ? "floating point" : "integer",
                                text_.substr(pos_, end - pos_));
        } else {
            // Any other byte is reported at itself, not after it.
            return at(start, "expected value");
        }
        return after(end, fmt::format("invalid type: {}, expected {}", found, expected));
    }

    // Non-owning view of the whole document. All offsets refer to it.
    std::string_view text_;
    // Byte offset of the next unread byte.
    std::size_t pos_ = 0;
};

}  // namespace

std::expected<std::vector<RuleEntry>, std::string> parse_rules_json(std::string_view text) {
    return RulesReader(text).read();
}

// Two failure stages, each with its own heading. Read failures (missing file, directory, invalid
// UTF-8, over `kMaxRulesConfigBytes`) and parse failures both become a Usage `CommandError`. The
// underlying message is kept as the single cause. The path is shown through `to_utf8_lossy`, so a
// non-UTF-8 path still prints.
std::expected<std::vector<RuleEntry>, CommandError> read_rules_config(const std::string& path) {
    const auto cannot_read = [&](std::string cause) {
        return std::unexpected(
            CommandError{fmt::format("Cannot read rules config: {}", storage::to_utf8_lossy(path)),
                         {std::move(cause)},
                         CommandError::Kind::Usage});
    };
    auto text = read_text_file(path, kMaxRulesConfigBytes);
    if (!text) return cannot_read(text.error());
    // The positioned parser message becomes the cause line under the heading.
    auto entries = parse_rules_json(*text);
    if (!entries) {
        return std::unexpected(
            CommandError{fmt::format("Invalid rules config JSON: {}", storage::to_utf8_lossy(path)),
                         {entries.error()},
                         CommandError::Kind::Usage});
    }
    return std::move(*entries);
}

std::expected<RuleEntry, CommandError> parse_rule_option(const std::string& value) {
    // Split at the first `=` only. The key is not checked, so " a" and "" are accepted. "a==off"
    // yields the severity "=off", which is then refused.
    const auto equals = value.find('=');
    if (equals == std::string::npos) {
        return std::unexpected(usage_error(
            fmt::format("Invalid --rule format '{}', expected RULE=SEVERITY", value)));
    }
    std::string severity = value.substr(equals + 1);
    // The word list in this message is literal text, not built from `kSeverityWords`, so the two
    // must be kept in step by hand.
    if (!is_severity_word(severity)) {
        return std::unexpected(usage_error(fmt::format(
            "Invalid severity '{}', expected: off|info|warn|error|critical", severity)));
    }
    return RuleEntry{value.substr(0, equals), std::move(severity)};
}

// File entries come first, then each `--rule` in order. Because later entries override earlier
// ones, command-line options beat the file. The first error aborts, and no partial list is
// returned.
std::expected<std::vector<RuleEntry>, CommandError> collect_rules(
    const std::optional<std::string>& rules_config, const std::vector<std::string>& rules) {
    std::vector<RuleEntry> entries;
    if (rules_config) {
        auto from_file = read_rules_config(*rules_config);
        if (!from_file) return std::unexpected(from_file.error());
        entries = std::move(*from_file);
    }
    for (const auto& value : rules) {
        auto entry = parse_rule_option(value);
        if (!entry) return std::unexpected(entry.error());
        entries.push_back(std::move(*entry));
    }
    return entries;
}

}  // namespace pelvane::cli
