// Partition checks.
#include "core/mxf/partition_checks.hpp"

#include <array>

#include <fmt/format.h>

#include "mxf/partition.hpp"
#include "mxf/reader.hpp"
#include "mxf/seek.hpp"
#include "mxf/stream.hpp"
#include "xml/utf8.hpp"

namespace pelvane::mxf_checks {
namespace {

using diagnostics::PelvaneMxfCode;
using diagnostics::St2067_2_2016_Essence;
using diagnostics::St377_1_2011;
using diagnostics::ValidationIssue;

// OP1a (ST 378): bytes 0 to 4 and 6 to 14 are fixed; byte 5 and byte 15 are not compared.
constexpr std::array<std::uint8_t, 16> kOp1a = {0x06, 0x0e, 0x2b, 0x34, 0x04, 0x00, 0x01, 0x01,
                                                0x0d, 0x01, 0x02, 0x01, 0x01, 0x01, 0x01, 0x00};
constexpr std::uint16_t kOp1aMask = 0xFBFE;

std::expected<mxf::PartitionPack, mxf::MxfError> read_pack(mxf::FileReader& reader) {
    // Only a failed seek is used here; the offset is dropped, and the KLV stream built next reads
    // from the same reader.
    if (auto offset = mxf::seek_header_partition(reader); !offset) {
        return std::unexpected(offset.error());
    }
    mxf::KlvStream stream(reader);
    auto triplet = stream.read_triplet();
    if (!triplet) return std::unexpected(mxf::MxfError{mxf::MxfError::Klv{triplet.error()}});
    // The read succeeded but gave no triplet, so the data ended before any pack; this is reported
    // as truncation.
    if (!*triplet) {
        return std::unexpected(mxf::MxfError{
            mxf::MxfError::Truncated{"expected partition pack triplet at header offset"}});
    }
    auto pack = mxf::PartitionPack::from_triplet(**triplet);
    if (!pack) return std::unexpected(pack.error());
    // A triplet was read, but from_triplet gave no pack for it, so the first KLV at the header
    // offset is not a partition pack.
    if (!*pack) {
        return std::unexpected(
            mxf::MxfError{mxf::MxfError::Truncated{"first triplet was not a partition pack"}});
    }
    return std::move(**pack);
}

}  // namespace

// The opened source lives until this function returns, so the pointer handed on stays valid for
// the whole check.
std::vector<ValidationIssue> check_partition(const std::filesystem::path& path) {
    auto file = mxf::FileSource::open(path);
    // An open failure is passed on inside the TrackFile, so the other overload reports it as a
    // single OpenFailed finding.
    if (!file) return check_partition(TrackFile{path, std::unexpected(std::move(file.error()))});
    return check_partition(TrackFile{path, &*file});
}

std::vector<ValidationIssue> check_partition(const TrackFile& file) {
    const std::filesystem::path& path = file.path;
    // A lossy conversion lets a path that is not valid UTF-8 still appear in messages.
    const std::string shown = xml::utf8::to_lossy(path.native());
    std::vector<ValidationIssue> findings;
    // Every finding carries only the file location; a caller adds any asset context.
    const auto add = [&](auto code, std::string message) {
        diagnostics::Location location;
        location.file = path;
        findings.push_back(ValidationIssue::from_code(code, std::move(message))
                               .with_location(std::move(location)));
    };

    // With no source, or with no readable pack below, the single failure finding is returned and
    // no later check runs.
    if (!file.source) {
        add(PelvaneMxfCode::OpenFailed,
            fmt::format("Could not open MXF file {}: {}", shown, file.source.error().message()));
        return findings;
    }
    mxf::FileReader reader(**file.source);
    auto pack = read_pack(reader);
    if (!pack) {
        add(PelvaneMxfCode::PartitionPackParseFailed,
            fmt::format("Failed to parse the header partition pack of {}: {}", shown,
                        pack.error().message()));
        return findings;
    }

    // The four checks are independent, so a file can draw several findings, appended in this
    // order.
    if (pack->kind != mxf::PartitionKind::Header) {
        add(St377_1_2011::NonHeaderFirstPartition,
            fmt::format("First partition in MXF file at {} is {}, not the Header partition "
                        "required by ST 377-1 §6.4",
                        shown, mxf::to_string(pack->kind)));
    }
    if (!mxf::Ul::equals_with_mask(pack->operational_pattern, mxf::Ul{kOp1a}, kOp1aMask)) {
        add(St2067_2_2016_Essence::OperationalPatternNotOP1A,
            fmt::format("MXF file at {} uses Operational Pattern UL {} — ST 2067-2 §5.2 requires "
                        "OP1a (ST 378:2004)",
                        shown, pack->operational_pattern.to_dotted_hex()));
    }
    if (mxf::is_open(pack->status)) {
        add(St377_1_2011::HeaderPartitionOpen,
            fmt::format("Header partition in MXF file at {} is {} — finished IMF deliveries "
                        "should be ClosedComplete",
                        shown, mxf::to_string(pack->status)));
    }
    if (pack->header_byte_count == 0) {
        add(St377_1_2011::MissingHeaderMetadata,
            fmt::format("Header partition in MXF file at {} has no header metadata "
                        "(HeaderByteCount = 0) — IMF requires header metadata in the header "
                        "partition",
                        shown));
    }
    // Added whenever the pack parses, even with zero essence containers, so it is always the last
    // finding.
    add(PelvaneMxfCode::EssenceContainersDetected,
        fmt::format("MXF file at {} declares {} essence container UL(s) in its header partition",
                    shown, pack->essence_containers.size()));
    return findings;
}

}  // namespace pelvane::mxf_checks
