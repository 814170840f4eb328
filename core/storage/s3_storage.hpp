// The S3 back end: ListObjectsV2 page by page and GetObject, each run on a worker thread of
// its own that the calling thread waits for.
#pragma once

#include "core/storage/s3_client.hpp"
#include "core/storage/storage.hpp"

namespace pelvane::storage {

class S3Storage final : public Storage {
  public:
    static std::expected<S3Storage, StorageError> create(S3Client client);

    std::expected<std::vector<Entry>, StorageError> list(const StorageUri& uri) override;
    std::expected<std::string, StorageError> read_to_string(const StorageUri& uri) override;
    // Each read waits on the network, so several travel at once.
    std::size_t parallel_reads() const override { return 8; }

  private:
    explicit S3Storage(S3Client client) : client_(std::move(client)) {}
    S3Client client_;
};

}  // namespace pelvane::storage
