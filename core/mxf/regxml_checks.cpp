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

std::vector<diagnostics::ValidationIssue> check_regxml(const std::filesystem::path& path) {
    auto fragment = mxf::mxf_file_to_regxml(path, {});
    if (fragment) return check_descriptors(*fragment, path);

    diagnostics::Location location;
    location.file = path;
    std::vector<diagnostics::ValidationIssue> findings;
    findings.push_back(
        diagnostics::ValidationIssue::from_code(
            diagnostics::PelvaneMxfCode::RegXmlConversionFailed,
            fmt::format("Could not convert MXF header metadata of {} to RegXML: {}",
                        xml::utf8::to_lossy(path.native()), fragment.error().message()))
            .with_location(std::move(location)));
    return findings;
}

}  // namespace pelvane::mxf_checks
