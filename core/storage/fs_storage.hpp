// The local back end: one directory level, entries examined without following links.
#pragma once

#include "core/storage/storage.hpp"

namespace pelvane::storage {

class FsStorage final : public Storage {
  public:
    std::expected<std::vector<Entry>, StorageError> list(const StorageUri& uri) override;
    std::expected<std::string, StorageError> read_to_string(const StorageUri& uri) override;
};

}  // namespace pelvane::storage
