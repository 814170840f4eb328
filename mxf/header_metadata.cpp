// Header metadata reading: partition pack, primer pack, then the sets up to the end of the
// header metadata.
#include "mxf/header_metadata.hpp"

#include <algorithm>
#include <memory>

#include "mxf/fill.hpp"
#include "mxf/primer.hpp"
#include "mxf/register_key.hpp"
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

// A UL-form key outside the SMPTE label space (zeros in a sparse tail, garbage after a short
// header): whatever follows is no header metadata.
bool is_foreign_label(const Auid& key) {
    const auto& b = key.bytes;
    return key.is_ul() && !(b[0] == 0x06 && b[1] == 0x0e && b[2] == 0x2b && b[3] == 0x34);
}

// A generic-container essence element (ST 379): header metadata never reaches past one.
bool is_essence_element(const Auid& key) {
    const auto& b = key.bytes;
    return key.is_ul() && b[0] == 0x06 && b[1] == 0x0e && b[2] == 0x2b && b[3] == 0x34 &&
           b[4] == 0x01 && b[8] == 0x0d && b[9] == 0x01 && b[10] == 0x03 && b[11] == 0x01;
}

// The primer and the offset of its key.
std::expected<std::pair<PrimerPack, std::uint64_t>, Error> find_primer(KlvStream& stream) {
    for (std::size_t count = 0; count < kPrimerSearchLimit; ++count) {
        auto header = stream.read_header();
        if (!header) return fail(header.error());
        if (!*header) break;
        const KlvHeader& klv = **header;
        if (!klv.key.is_ul_matching(kPrimerPackKey, Ul::kIgnoreVersion)) {
            stream.skip_value(klv);
            continue;
        }
        auto value = stream.read_value(klv);
        if (!value) return fail(value.error());
        auto primer = decode_primer_pack(*value);
        stream.give_back(std::move(*value));
        if (!primer) return fail(Error::Mxf{primer.error()});
        return std::pair{std::move(*primer), klv.key_offset};
    }
    return std::unexpected(Error{Error::NoPrimerPack{}});
}

}  // namespace

InstanceMap::InstanceMap(std::span<const LocalSet> sets) {
    const Auid instance_uid = Auid::from_ul(kInstanceUidUl);
    for (std::size_t i = 0; i < sets.size(); ++i) {
        const auto item = sets[i].find(instance_uid);
        if (!item || item->value.size() != 16) continue;
        entries_.push_back({Auid::from_bytes(item->value.first<16>()), i});
    }
    // By InstanceUID, and within one the later set last: it is the one kept.
    std::ranges::stable_sort(entries_, {}, &Entry::instance);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (i + 1 < entries_.size() && entries_[i + 1].instance == entries_[i].instance) continue;
        entries_[kept++] = entries_[i];
    }
    entries_.resize(kept);
    entries_.shrink_to_fit();
}

std::optional<std::size_t> InstanceMap::find(const Auid& instance) const {
    auto it = std::ranges::lower_bound(entries_, instance, {}, &Entry::instance);
    if (it == entries_.end() || it->instance != instance) return std::nullopt;
    return it->position;
}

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
    stream.give_back(std::move((*triplet)->value));
    if (!pack) return fail(Error::Mxf{pack.error()});
    if (!*pack) return std::unexpected(Error{Error::NoPartitionPack{}});

    HeaderMetadata metadata;
    metadata.partition = std::move(**pack);
    auto primer = find_primer(stream);
    if (!primer) return std::unexpected(primer.error());
    // Every set keeps the primer for the labels of its tags.
    const auto tags = std::make_shared<const PrimerPack>(std::move(primer->first));
    // HeaderByteCount covers the primer pack and the sets, counted from the primer's key: fill
    // that aligns the primer to the KAG stands outside it in the files of common writers. 0
    // means the count is unknown.
    const std::uint64_t primer_offset = primer->second;
    const std::uint64_t byte_count = metadata.partition.header_byte_count;
    std::optional<std::uint64_t> end;
    if (byte_count != 0) {
        end = byte_count > UINT64_MAX - primer_offset ? UINT64_MAX : primer_offset + byte_count;
    }

    for (;;) {
        if (end && reader.position() >= *end) break;
        auto header = stream.read_header();
        if (!header) return fail(header.error());
        if (!*header) break;
        const KlvHeader& klv = **header;
        if (klv.key.is_ul_matching(kIndexTableSegmentKey, Ul::kIgnoreVersion) ||
            is_decodable_partition_key(klv.key) || is_essence_element(klv.key) ||
            is_foreign_label(klv.key)) {
            break;
        }
        if (is_fill_key(klv.key) || (klv.key.is_ul() && is_partition_pack_key(klv.key.as_ul()))) {
            stream.skip_value(klv);
            continue;
        }
        auto value = stream.read_value(klv);
        if (!value) return fail(value.error());
        // A set that does not decode is dropped, and its bytes given back; the sets around it
        // stand. A set that does keeps the bytes read as its own, and is held at what it costs
        // besides: many small sets cost far more than their bytes.
        if (auto set = decode_local_set(klv.key, std::move(*value), tags)) {
            if (auto held = reader.hold(kSetCost); !held) return fail(KlvError::io(held.error()));
            metadata.sets.push_back(std::move(*set));
        } else {
            stream.give_back(std::move(*value));
        }
    }

    metadata.sets.shrink_to_fit();
    metadata.instances = InstanceMap(metadata.sets);
    const Auid preface = Auid::from_ul(kPrefaceKey);
    for (std::size_t i = 0; i < metadata.sets.size(); ++i) {
        if (same_register_entry(metadata.sets[i].key, preface)) {
            metadata.root_index = i;
            return metadata;
        }
    }
    return std::unexpected(Error{Error::NoRootObject{}});
}

}  // namespace pelvane::mxf
