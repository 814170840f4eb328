// libFuzzer target for the MXF readers: run-in scan, partition pack, primer pack, local sets and
// the header metadata loop, over bytes held in memory.
#include <cstddef>
#include <cstdint>
#include <span>

#include "mxf/header_metadata.hpp"
#include "mxf/partition.hpp"
#include "mxf/reader.hpp"
#include "mxf/seek.hpp"
#include "mxf/stream.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelvane::mxf;
    const std::span<const std::uint8_t> bytes(data, size);
    {
        FileReader reader = FileReader::from_memory(bytes);
        if (seek_header_partition(reader)) {
            KlvStream stream(reader);
            if (auto triplet = stream.read_triplet(); triplet && *triplet) {
                (void)PartitionPack::from_triplet(**triplet);
            }
        }
    }
    FileReader reader = FileReader::from_memory(bytes);
    auto metadata = read_header_metadata(reader);
    if (metadata) {
        // The root and every instance must be reachable without going out of bounds.
        (void)metadata->root().items().size();
        for (const auto& set : metadata->sets) (void)set.items().size();
    }
    return 0;
}
