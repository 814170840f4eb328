// Run-in scan.
#include "mxf/seek.hpp"

#include <array>
#include <vector>

#include "mxf/partition.hpp"

namespace pelvane::mxf {

std::expected<std::uint64_t, MxfError> seek_header_partition(FileReader& reader) {
    std::vector<std::uint8_t> window(kMaxRunIn + 16);
    reader.seek(0);
    auto length = reader.read(window);
    // A window that cannot be read ends the scan as a short one does.
    if (!length) return std::unexpected(MxfError{MxfError::NoPartitionPack{}});
    for (std::size_t offset = 0; offset + 16 <= *length; ++offset) {
        // The first byte of every SMPTE label is 0x06: most offsets end at one comparison.
        if (window[offset] != 0x06) continue;
        Ul candidate;
        std::copy_n(window.begin() + static_cast<std::ptrdiff_t>(offset), 16,
                    candidate.bytes.begin());
        if (is_partition_pack_key(candidate)) {
            reader.seek(offset);
            return offset;
        }
    }
    return std::unexpected(MxfError{MxfError::NoPartitionPack{}});
}

}  // namespace pelvane::mxf
