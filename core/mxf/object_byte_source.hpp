// ObjectByteSource: one stored object as the MXF readers' byte source, over ranged reads in
// windows. The first window (which covers the run-in scan and a partition pack) is kept while
// the object is read, unless it waits for room for a large value; a few others are kept besides, so
// memory stays at a few windows per object whatever its header claims. Every read after the first
// asks for the entity tag the first one had (If-Match), so all bytes come from one version of the
// object; an answer whose tag differs from the first's, or that has one where the first had none
// or none where it had one, is another version. The values its readers load may be held against a
// budget shared with the objects read beside it.
//   auto object = ObjectByteSource::open(objects, key, {}, listed_size, &budget);
//   if (object) { mxf::FileReader reader(*object); ... }
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/mxf/header_set_budget.hpp"
#include "core/storage/object_source.hpp"
#include "core/storage/read_version.hpp"
#include "mxf/byte_source.hpp"

namespace pelvane::mxf_checks {

struct ObjectWindows {
    std::uint64_t window_size = std::uint64_t{1} << 20;
    std::size_t windows_kept = 3;  // the first window included
};

class ObjectByteSource final : public mxf::ByteSource {
  public:
    // Reads the first window, which tells the object's size and entity tag; its failure is the
    // object's, with the reason in words. With `listed_size`, every answer is checked against
    // the size the listing gave; with `budget`, what the readers hold is reserved from it.
    static std::expected<ObjectByteSource, std::string> open(
        const storage::ObjectSource& objects, std::string key, ObjectWindows windows = {},
        std::optional<std::uint64_t> listed_size = std::nullopt, HeaderSetBudget* budget = nullptr);

    std::uint64_t size() const override { return size_; }
    // A read that fails keeps failing: the first failure's reason is kept (failure()) and
    // nothing more is asked of the store.
    std::expected<std::size_t, mxf::IoError> read_at(std::uint64_t offset,
                                                     std::span<std::uint8_t> out) override;
    bool holds_bytes() const override { return true; }
    // Waits until the value fits the budget beside what the other objects hold; for a value
    // larger than a window, without the windows, which are read again when wanted.
    std::expected<void, mxf::IoError> hold(std::uint64_t bytes) override;
    void release(std::uint64_t bytes) override;

    const std::optional<std::string>& failure() const { return failure_; }
    // Ranged reads asked of the store for this object so far.
    std::size_t requests() const { return requests_; }
    // With a budget, the most its readers held at once.
    std::uint64_t held_most() const { return held_most_; }
    // The entity tag and size its last read answered, which the digest of the object must
    // find again; absent after a failure, when what was read says nothing.
    std::optional<storage::ObjectVersion> version() const;

  private:
    struct Window {
        std::uint64_t index = 0;
        std::string bytes;
    };

    ObjectByteSource(const storage::ObjectSource& objects, std::string key, ObjectWindows windows,
                     std::optional<std::uint64_t> listed_size, HeaderSetBudget* budget)
        : objects_(&objects),
          key_(std::move(key)),
          plan_(windows),
          listed_size_(listed_size),
          budget_(budget) {}
    // The window of that index, read if it is not kept; null after a failure.
    const Window* window(std::uint64_t index, std::uint64_t skip);
    std::uint64_t window_length(std::uint64_t index) const;
    // What a read checks its answer against: the listed size, if there is one.
    std::optional<storage::ListedSize> listed(bool first_read) const;

    const storage::ObjectSource* objects_;
    std::string key_;
    ObjectWindows plan_;
    std::optional<std::uint64_t> listed_size_;
    HeaderSetBudget* budget_;
    std::uint64_t held_ = 0;
    std::uint64_t held_most_ = 0;
    std::uint64_t size_ = 0;
    std::optional<std::string> etag_;
    std::string last_etag_;
    // The first window (empty while given back), then the others, the latest used last.
    std::vector<Window> windows_;
    std::optional<std::string> failure_;
    std::size_t requests_ = 0;
};

}  // namespace pelvane::mxf_checks
