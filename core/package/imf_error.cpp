// Message, cause and debug texts of the package loader's error.
#include "core/package/imf_error.hpp"

#include <fmt/core.h>

namespace pelvane::package {

namespace {

// Wraps the text in double quotes and puts a backslash before each '"' and '\\', so a text with
// quotes in it stays unambiguous in the debug forms; for example a"b becomes "a\"b". Every other
// character passes through unchanged.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

// Each variant gets a fixed prefix followed by its own text. UnreadableFile is the exception: it
// puts the file name first and the reason after.
std::string ImfError::message() const {
    struct Visitor {
        std::string operator()(const Io& e) const { return "IO error: " + e.error.message(); }
        std::string operator()(const AssetMapParse& e) const {
            return "AssetMap parse error: " + e.message;
        }
        std::string operator()(const CplParse& e) const { return "CPL parse error: " + e.message; }
        std::string operator()(const Uuid& e) const { return "UUID error: " + e.text; }
        std::string operator()(const MissingFile& e) const {
            return "Missing required file: " + e.text;
        }
        std::string operator()(const InvalidStructure& e) const {
            return "Invalid IMF package structure: " + e.text;
        }
        std::string operator()(const UnreadableFile& e) const {
            return e.name + " could not be read: " + e.reason;
        }
    };
    // std::visit calls the overload for the active alternative. A new variant without an overload
    // in this visitor will not compile.
    return std::visit(Visitor{}, value_);
}

// Only Io, AssetMapParse and CplParse carry an underlying cause. The text variants return nullopt,
// which leaves their chains without causes.
std::optional<std::string> ImfError::source_message() const {
    if (const auto* io = std::get_if<Io>(&value_)) return io->error.message();
    if (const auto* e = std::get_if<AssetMapParse>(&value_)) return e->message;
    if (const auto* e = std::get_if<CplParse>(&value_)) return e->message;
    return std::nullopt;
}

// Gives the variant's name with its payload. Plain texts are quoted, but the reader variants embed
// their stored debug text as it is, unquoted.
std::string ImfError::debug() const {
    struct Visitor {
        std::string operator()(const Io& e) const {
            // A nonzero OS error code gives the Os form with the code and the quoted message.
            // Otherwise only the quoted text is shown, as in Io("backend error: ...").
            if (e.error.os_error != 0) {
                return fmt::format("Io(Os {{ code: {}, message: {} }})", e.error.os_error,
                                   quoted(e.error.message()));
            }
            return "Io(" + quoted(e.error.text) + ")";
        }
        std::string operator()(const AssetMapParse& e) const {
            return "AssetMapParse(" + e.debug + ")";
        }
        std::string operator()(const CplParse& e) const { return "CplParse(" + e.debug + ")"; }
        std::string operator()(const Uuid& e) const { return "Uuid(" + quoted(e.text) + ")"; }
        std::string operator()(const MissingFile& e) const {
            return "MissingFile(" + quoted(e.text) + ")";
        }
        std::string operator()(const InvalidStructure& e) const {
            return "InvalidStructure(" + quoted(e.text) + ")";
        }
        std::string operator()(const UnreadableFile& e) const {
            return "UnreadableFile(" + quoted(e.name) + ", " + quoted(e.reason) + ")";
        }
    };
    return std::visit(Visitor{}, value_);
}

// message() becomes the chain's outermost message and source_message(), when there is one, its
// only cause. An Io error with text X gives "IO error: X" with cause "X".
ErrorChain ImfError::to_chain() const {
    std::vector<std::string> causes;
    if (auto source = source_message()) causes.push_back(std::move(*source));
    return ErrorChain(message(), std::move(causes));
}

}  // namespace pelvane::package
