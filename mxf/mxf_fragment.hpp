// MXF to RegXML: the header metadata of a file as one RegXML fragment.
//   auto xml = mxf_file_to_regxml(path, {});   // or mxf_to_regxml(reader, {})
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <variant>

#include "mxf/fragment.hpp"
#include "mxf/header_metadata.hpp"
#include "mxf/importer.hpp"

namespace pelvane::mxf {

inline constexpr std::string_view kNoDictionaryText =
    "pelvane metadictionary failed to load \u2014 engine misconfigured";

struct MxfFragmentError {
    struct Xml {
        std::string text;
        friend bool operator==(const Xml&, const Xml&) = default;
    };
    // Reading errors keep their own texts ("MXF error: {}", "no primer pack found", ...).
    std::variant<HeaderMetadataError, FragmentError, Xml> value;

    // The reading error's text, "fragment error: {}" or "XML error: {}".
    std::string message() const;
};

std::expected<std::string, MxfFragmentError> write_fragment(const HeaderMetadata& metadata,
                                                            const MetaDictionary& dictionary,
                                                            const MxfFragmentOptions& options);

// Reads the file's header metadata and writes it with the process's metadictionary.
std::expected<std::string, MxfFragmentError> mxf_file_to_regxml(const std::filesystem::path& path,
                                                                const MxfFragmentOptions& options);
// The same through a reader the caller opened.
std::expected<std::string, MxfFragmentError> mxf_to_regxml(FileReader& reader,
                                                           const MxfFragmentOptions& options);

}  // namespace pelvane::mxf
