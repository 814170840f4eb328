// MXF to RegXML conversion: header metadata reading, then the fragment builder.
#include "mxf/mxf_fragment.hpp"

#include <fmt/format.h>

#include "xml/utf8.hpp"

namespace pelvane::mxf {

// Each error kind gets its text here; reading errors pass through unchanged with their own
// wording, while fragment and XML errors gain a prefix.
std::string MxfFragmentError::message() const {
    struct Text {
        std::string operator()(const HeaderMetadataError& e) const { return e.message(); }
        std::string operator()(const FragmentError& e) const {
            return fmt::format("fragment error: {}", e.message());
        }
        std::string operator()(const Xml& e) const { return fmt::format("XML error: {}", e.text); }
    };
    return std::visit(Text{}, value);
}

// The fragment is built from the root set and all header sets, and then the whole text is checked
// as UTF-8. The reported offset is the byte index of the first invalid byte, and a failing text is
// discarded rather than returned.
std::expected<std::string, MxfFragmentError> write_fragment(const HeaderMetadata& metadata,
                                                            const MetaDictionary& dictionary,
                                                            const MxfFragmentOptions& options) {
    auto text = build_fragment(dictionary, metadata.root(), metadata.header_sets(), options);
    if (!text) return std::unexpected(MxfFragmentError{text.error()});
    if (auto bad = xml::utf8::find_invalid(*text); bad != std::string::npos)
        return std::unexpected(MxfFragmentError{MxfFragmentError::Xml{
            fmt::format("RegXML output was not valid UTF-8: invalid byte at offset {}", bad)}});
    return std::move(*text);
}

namespace {

// This gives a single error value for a missing metadictionary, shared by both entry points.
std::unexpected<MxfFragmentError> no_dictionary() {
    return std::unexpected(MxfFragmentError{MxfFragmentError::Xml{std::string(kNoDictionaryText)}});
}

}  // namespace

std::expected<std::string, MxfFragmentError> mxf_file_to_regxml(const std::filesystem::path& path,
                                                                const MxfFragmentOptions& options) {
    // The dictionary is checked before the file is opened, so a missing dictionary is reported
    // even for a path that does not exist.
    if (!metadictionary()) return no_dictionary();
    auto reader = FileReader::open(path);
    // A failure to open the file is wrapped as a header-metadata I/O error, so its message takes
    // the "I/O error: " form the tests expect.
    if (!reader)
        return std::unexpected(
            MxfFragmentError{HeaderMetadataError{HeaderMetadataError::Io{reader.error()}}});
    return mxf_to_regxml(*reader, options);
}

std::expected<std::string, MxfFragmentError> mxf_to_regxml(FileReader& reader,
                                                           const MxfFragmentOptions& options) {
    const MetaDictionary* dictionary = metadictionary();
    // The check repeats here because callers may pass their own reader and skip
    // `mxf_file_to_regxml`.
    if (!dictionary) return no_dictionary();
    auto metadata = read_header_metadata(reader);
    if (!metadata) return std::unexpected(MxfFragmentError{metadata.error()});
    return write_fragment(*metadata, *dictionary, options);
}

}  // namespace pelvane::mxf
