// A track file as the stages of the header pass read it: the name its findings give (a local
// path or an "s3://bucket/key" location) and its bytes, or why they could not be had, opened
// once for all stages.
#pragma once

#include <expected>
#include <filesystem>

#include "mxf/byte_source.hpp"
#include "mxf/error.hpp"

namespace pelvane::mxf_checks {

struct TrackFile {
    std::filesystem::path path;
    std::expected<mxf::ByteSource*, mxf::IoError> source;
};

}  // namespace pelvane::mxf_checks
