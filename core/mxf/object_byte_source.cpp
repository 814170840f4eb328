// Windowed ranged reads of one object, checked to come from one version of it.
#include "core/mxf/object_byte_source.hpp"

#include <algorithm>
#include <cstring>

namespace pelvane::mxf_checks {
namespace {

// What is kept of the first window once the reads have gone past it: the start, which the strict
// header parse reads again (a partition pack of at most 4 KiB), with room to spare.
constexpr std::size_t kFirstWindowHead = std::size_t{64} << 10;

}  // namespace

std::expected<ObjectByteSource, std::string> ObjectByteSource::open(
    const storage::ObjectSource& objects, std::string key, ObjectWindows windows,
    std::optional<std::uint64_t> listed_size, HeaderSetBudget* budget) {
    windows.window_size = std::max<std::uint64_t>(windows.window_size, 1);
    windows.windows_kept = std::max<std::size_t>(windows.windows_kept, 2);
    ObjectByteSource source(objects, std::move(key), windows, listed_size, budget);
    ++source.requests_;
    auto first =
        objects.read(source.key_, 0, windows.window_size, std::nullopt, source.listed(true));
    if (!first) {
        if (first.error().kind == storage::ObjectReadFailure::Kind::Changed)
            return std::unexpected(std::string(storage::kObjectChangedText));
        return std::unexpected(std::move(first.error().message));
    }
    source.size_ = first->object_size;
    if (first->bytes.size() != std::min(source.size_, windows.window_size))
        return std::unexpected(std::string("the object's first part arrived incomplete"));
    if (!first->etag.empty()) source.etag_ = first->etag;
    source.last_etag_ = first->etag;
    source.windows_.push_back(Window{0, std::move(first->bytes)});
    return source;
}

std::uint64_t ObjectByteSource::window_length(std::uint64_t index) const {
    const std::uint64_t start = index * plan_.window_size;
    return std::min(plan_.window_size, size_ - start);
}

const ObjectByteSource::Window* ObjectByteSource::window(std::uint64_t index, std::uint64_t skip) {
    if (failure_) return nullptr;
    Window& first = windows_.front();
    if (index == 0 && (skip < first.bytes.size() || first.bytes.size() == window_length(0)))
        return &first;
    for (std::size_t i = 1; i < windows_.size(); ++i) {
        if (windows_[i].index != index) continue;
        // The latest used goes last, so the one used longest ago is the one to drop.
        std::rotate(windows_.begin() + static_cast<std::ptrdiff_t>(i),
                    windows_.begin() + static_cast<std::ptrdiff_t>(i) + 1, windows_.end());
        return &windows_.back();
    }

    // The one used longest ago goes before the next arrives.
    if (index != 0 && windows_.size() >= plan_.windows_kept) windows_.erase(windows_.begin() + 1);
    // Past the first window, the reads never come back to it but for the strict header parse,
    // which reads the partition pack at the start: only that is kept.
    if (index != 0 && first.bytes.size() > kFirstWindowHead) {
        first.bytes.resize(kFirstWindowHead);
        first.bytes.shrink_to_fit();
    }
    const std::uint64_t length = window_length(index);
    ++requests_;
    auto part = objects_->read(key_, index * plan_.window_size, length, etag_, listed(false));
    if (!part) {
        switch (part.error().kind) {
            case storage::ObjectReadFailure::Kind::Missing:
                failure_ = "the object was deleted during the read";
                break;
            case storage::ObjectReadFailure::Kind::Changed:
                failure_ = std::string(storage::kObjectChangedText);
                break;
            case storage::ObjectReadFailure::Kind::Unreadable:
                failure_ = std::move(part.error().message);
                break;
        }
        return nullptr;
    }
    // Every answer carries the first one's tag, or none when it had none: a tag that comes or
    // goes between windows is another version as much as another tag is.
    if (part->object_size != size_ || part->etag != last_etag_) {
        failure_ = std::string(storage::kObjectChangedText);
        return nullptr;
    }
    if (part->bytes.size() != length) {
        failure_ = "a part of the object arrived incomplete";
        return nullptr;
    }
    last_etag_ = part->etag;
    if (index == 0) {
        first.bytes = std::move(part->bytes);
        return &first;
    }
    windows_.push_back(Window{index, std::move(part->bytes)});
    return &windows_.back();
}

std::optional<storage::ObjectVersion> ObjectByteSource::version() const {
    if (failure_) return std::nullopt;
    return storage::ObjectVersion{last_etag_, size_};
}

std::optional<storage::ListedSize> ObjectByteSource::listed(bool first_read) const {
    if (!listed_size_) return std::nullopt;
    return storage::ListedSize{*listed_size_, first_read};
}

std::expected<void, mxf::IoError> ObjectByteSource::hold(std::uint64_t bytes) {
    if (failure_) return std::unexpected(mxf::IoError{0, *failure_});
    if (budget_ == nullptr) return {};
    if (!budget_->try_reserve(held_, bytes)) {
        // Waiting for a value larger than a window may take long, and the value is read in
        // windows anyway: the windows go back meanwhile, to be read again when wanted.
        if (bytes > plan_.window_size) {
            windows_.front().bytes = std::string();
            windows_.erase(windows_.begin() + 1, windows_.end());
        }
        budget_->reserve(held_, bytes);
    }
    held_ += bytes;
    held_most_ = std::max(held_most_, held_);
    return {};
}

void ObjectByteSource::release(std::uint64_t bytes) {
    if (budget_ == nullptr) return;
    bytes = std::min(bytes, held_);
    budget_->release(held_, bytes);
    held_ -= bytes;
}

std::expected<std::size_t, mxf::IoError> ObjectByteSource::read_at(std::uint64_t offset,
                                                                   std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size() && !failure_) {
        const std::uint64_t at = offset + done;
        if (at < offset || at >= size_) break;
        const std::uint64_t index = at / plan_.window_size;
        const std::uint64_t skip = at - index * plan_.window_size;
        const Window* found = window(index, skip);
        if (found == nullptr) break;
        const std::size_t count = static_cast<std::size_t>(
            std::min<std::uint64_t>(out.size() - done, found->bytes.size() - skip));
        std::memcpy(out.data() + done, found->bytes.data() + skip, count);
        done += count;
    }
    if (failure_) return std::unexpected(mxf::IoError{0, *failure_});
    return done;
}

}  // namespace pelvane::mxf_checks
