// Header metadata reading: partition pack, primer pack, then the sets up to the end of the
// header metadata.
#include "mxf/header_metadata.hpp"

#include "mxf/fill.hpp"
#include "mxf/primer.hpp"
#include "mxf/seek.hpp"
#include "mxf/stream.hpp"

namespace pelvane::mxf {
namespace {

using Error = HeaderMetadataError;

std::unexpected<Error> fail(Error::Mxf e) {
    return std::unexpected(Error{std::move(e)});
}
std::unexpected<Error> fail(KlvError e) {
    return std::unexpected(Error{Error::Klv{std::move(e)}});
}

// A generic-container essence element (ST 379): header metadata never reaches past one.
bool is_essence_element(const Auid& key) {
    const auto& b = key.bytes;
    return key.is_ul() && b[0] == 0x06 && b[1] == 0x0e && b[2] == 0x2b && b[3] == 0x34 &&
           b[4] == 0x01 && b[8] == 0x0d && b[9] == 0x01 && b[10] == 0x03 && b[11] == 0x01;
}

std::expected<PrimerPack, Error> find_primer(KlvStream& stream, std::optional<std::uint64_t> end) {
    for (std::size_t count = 0; count < kPrimerSearchLimit; ++count) {
        auto header = stream.read_header();
        if (!header) return fail(header.error());
        if (!*header) break;
        const KlvHeader& klv = **header;
        if (!klv.key.is_ul_matching(kPrimerPackKey, Ul::kIgnoreVersion)) {
            stream.skip_value(klv);
            continue;
        }
        auto value = stream.read_value(klv, end);
        if (!value) return fail(value.error());
        auto primer = decode_primer_pack(*value);
        if (!primer) return fail(Error::Mxf{primer.error()});
        return std::move(*primer);
    }
    return std::unexpected(Error{Error::NoPrimerPack{}});
}

void index_instances(HeaderMetadata& metadata) {
    const Auid instance_uid = Auid::from_ul(kInstanceUidUl);
    for (const auto& set : metadata.sets) {
        const LocalItem* item = set.find(instance_uid);
        if (item == nullptr || item->value.size() != 16) continue;
        const auto key =
            Auid::from_bytes(std::span<const std::uint8_t, 16>(item->value.data(), 16));
        metadata.instances.insert_or_assign(key, set);
    }
}

}  // namespace

std::string HeaderMetadataError::message() const {
    struct Visitor {
        std::string operator()(const Mxf& e) const { return "MXF error: " + e.error.message(); }
        std::string operator()(const Klv& e) const { return "KLV error: " + e.error.message(); }
        std::string operator()(const Io& e) const { return "I/O error: " + e.error.message(); }
        std::string operator()(const NoPartitionPack&) const { return "no partition pack found"; }
        std::string operator()(const NoPrimerPack&) const { return "no primer pack found"; }
        std::string operator()(const NoRootObject&) const {
            return "no root object found in header metadata";
        }
    };
    return std::visit(Visitor{}, value);
}

std::expected<HeaderMetadata, HeaderMetadataError> read_header_metadata(
    const std::filesystem::path& path) {
    auto reader = FileReader::open(path);
    if (!reader) return std::unexpected(Error{Error::Io{reader.error()}});
    return read_header_metadata(*reader);
}

std::expected<HeaderMetadata, HeaderMetadataError> read_header_metadata(FileReader& reader) {
    if (auto offset = seek_header_partition(reader); !offset)
        return fail(Error::Mxf{offset.error()});
    KlvStream stream(reader);
    auto triplet = stream.read_triplet();
    if (!triplet) return fail(triplet.error());
    if (!*triplet) return std::unexpected(Error{Error::NoPartitionPack{}});
    auto pack = PartitionPack::from_triplet(**triplet);
    if (!pack) return fail(Error::Mxf{pack.error()});
    if (!*pack) return std::unexpected(Error{Error::NoPartitionPack{}});

    HeaderMetadata metadata;
    metadata.partition = std::move(**pack);
    // HeaderByteCount counts from the byte after the partition pack, primer included; 0 means
    // the count is unknown.
    const std::uint64_t start = reader.position();
    const std::uint64_t byte_count = metadata.partition.header_byte_count;
    std::optional<std::uint64_t> end;
    if (byte_count != 0) end = byte_count > UINT64_MAX - start ? UINT64_MAX : start + byte_count;

    auto primer = find_primer(stream, end);
    if (!primer) return std::unexpected(primer.error());

    for (;;) {
        if (end && reader.position() >= *end) break;
        auto header = stream.read_header();
        if (!header) return fail(header.error());
        if (!*header) break;
        const KlvHeader& klv = **header;
        if (klv.key.is_ul_matching(kIndexTableSegmentKey, Ul::kIgnoreVersion) ||
            is_decodable_partition_key(klv.key) || is_essence_element(klv.key)) {
            break;
        }
        if (is_fill_key(klv.key) || (klv.key.is_ul() && is_partition_pack_key(klv.key.as_ul()))) {
            stream.skip_value(klv);
            continue;
        }
        auto value = stream.read_value(klv, end);
        if (!value) return fail(value.error());
        // A set that does not decode is dropped; the sets around it stand.
        if (auto set = decode_local_set(klv.key, *value, *primer)) {
            metadata.sets.push_back(std::move(*set));
        }
    }

    index_instances(metadata);
    for (std::size_t i = 0; i < metadata.sets.size(); ++i) {
        if (metadata.sets[i].key.is_ul_matching(kPrefaceKey, Ul::kIgnoreVersion)) {
            metadata.root_index = i;
            return metadata;
        }
    }
    return std::unexpected(Error{Error::NoRootObject{}});
}

}  // namespace pelvane::mxf
