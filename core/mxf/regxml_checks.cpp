// RegXML stage: conversion through the process's metadictionary, then the text checks.
#include "core/mxf/regxml_checks.hpp"

#include <iterator>

#include <fmt/format.h>

#include "core/mxf/audio_checks.hpp"
#include "core/mxf/timed_text_checks.hpp"
#include "mxf/mxf_fragment.hpp"
#include "xml/utf8.hpp"

namespace pelvane::mxf_checks {

std::vector<diagnostics::ValidationIssue> check_descriptors(std::string_view fragment,
                                                            const std::filesystem::path& path) {
    auto findings = check_audio(fragment, path);
    auto timed_text = check_timed_text(fragment, path);
    findings.insert(findings.end(), std::make_move_iterator(timed_text.begin()),
                    std::make_move_iterator(timed_text.end()));
    return findings;
}

namespace {

// The text is held from the file's source as it grows, beside the header metadata it is made of,
// and `text_held` says how much, to be given back once the checks are done with it.
std::expected<std::string, mxf::MxfFragmentError> convert(const TrackFile& file,
                                                          std::uint64_t& text_held) {
    if (file.source) {
        mxf::ByteSource& source = **file.source;
        mxf::MxfFragmentOptions options;
        options.reserve_output = [&](std::size_t bytes) {
            if (!source.hold(bytes)) return false;
            text_held += bytes;
            return true;
        };
        mxf::FileReader reader(source);
        return mxf::mxf_to_regxml(reader, options);
    }
    // A missing metadictionary is said first, as for a file that opens.
    if (!mxf::metadictionary()) {
        return std::unexpected(
            mxf::MxfFragmentError{mxf::MxfFragmentError::Xml{std::string(mxf::kNoDictionaryText)}});
    }
    return std::unexpected(mxf::MxfFragmentError{
        mxf::HeaderMetadataError{mxf::HeaderMetadataError::Io{file.source.error()}}});
}

}  // namespace

std::vector<diagnostics::ValidationIssue> check_regxml(const std::filesystem::path& path) {
    auto file = mxf::FileSource::open(path);
    if (!file) return check_regxml(TrackFile{path, std::unexpected(std::move(file.error()))});
    return check_regxml(TrackFile{path, &*file});
}

std::vector<diagnostics::ValidationIssue> check_regxml(const TrackFile& file) {
    const std::filesystem::path& path = file.path;
    std::uint64_t text_held = 0;
    std::vector<diagnostics::ValidationIssue> findings;
    if (auto fragment = convert(file, text_held)) {
        findings = check_descriptors(*fragment, path);
    } else {
        diagnostics::Location location;
        location.file = path;
        findings.push_back(
            diagnostics::ValidationIssue::from_code(
                diagnostics::PelvaneMxfCode::RegXmlConversionFailed,
                fmt::format("Could not convert MXF header metadata of {} to RegXML: {}",
                            xml::utf8::to_lossy(path.native()), fragment.error().message()))
                .with_location(std::move(location)));
    }
    // The text is gone: what it held goes back to the source.
    if (text_held > 0) (*file.source)->release(text_held);
    return findings;
}

}  // namespace pelvane::mxf_checks
