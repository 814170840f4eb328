// Range digests with OpenSSL's EVP SHA-256, one context per range being hashed.
#include "core/storage/range_digest.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace pelvane::storage {
namespace {

// Owns one EVP context set up for SHA-256. If allocation or setup fails, the constructor frees the
// context and throws std::bad_alloc, so every object that exists holds a ready context. Copying is
// deleted so that no context is freed twice.
struct Sha256Context {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    Sha256Context() {
        if (ctx == nullptr || EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) {
            EVP_MD_CTX_free(ctx);
            throw std::bad_alloc();
        }
    }
    ~Sha256Context() { EVP_MD_CTX_free(ctx); }
    Sha256Context(const Sha256Context&) = delete;
    Sha256Context& operator=(const Sha256Context&) = delete;

    // Re-initialises the same context after finish(), so that one allocation serves every range
    // the recorder hashes.
    void restart() {
        if (EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) throw std::bad_alloc();
    }
    void update(const void* bytes, std::size_t length) {
        if (EVP_DigestUpdate(ctx, bytes, length) != 1) throw std::bad_alloc();
    }
    std::array<std::uint8_t, 32> finish() {
        std::array<std::uint8_t, 32> out{};
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(ctx, out.data(), &length) != 1) throw std::bad_alloc();
        return out;
    }
};

}  // namespace

// Completes the type behind the header's unique_ptr, which is why the destructor and moves are
// defaulted here rather than in the header.
struct RangeRecorder::Context : Sha256Context {};

RangeRecorder::RangeRecorder() : context_(std::make_unique<Context>()) {}
RangeRecorder::~RangeRecorder() = default;
RangeRecorder::RangeRecorder(RangeRecorder&&) noexcept = default;
RangeRecorder& RangeRecorder::operator=(RangeRecorder&&) noexcept = default;

void RangeRecorder::add(std::uint64_t offset, const void* bytes, std::size_t length) {
    if (length == 0) return;
    // Only a read that starts exactly where the open range ends extends it. A range at 0 of 100
    // bytes takes a read at 100 and becomes 500 bytes after 400 more. Any other offset, including
    // a re-read of earlier bytes, closes it and starts another.
    if (open_ && offset != offset_ + length_) close_range();
    if (!open_) {
        context_->restart();
        open_ = true;
        offset_ = offset;
        length_ = 0;
    }
    context_->update(bytes, length);
    length_ += length;
}

void RangeRecorder::close_range() {
    if (!open_) return;
    done_.push_back(RangeDigest{offset_, length_, context_->finish()});
    open_ = false;
}

RangeDigests RangeRecorder::finish() {
    close_range();
    // exchange leaves done_ empty, so the recorder can record afresh.
    return std::exchange(done_, {});
}

struct RangeCheck::Active {
    const RangeDigest* range;
    std::unique_ptr<Sha256Context> context;
};

// Holds pointers into `ranges`, so `ranges` must outlive the check. stable_sort keeps ranges at
// the same offset in their recorded order.
RangeCheck::RangeCheck(const RangeDigests& ranges) {
    order_.reserve(ranges.size());
    for (const RangeDigest& range : ranges) order_.push_back(&range);
    std::stable_sort(order_.begin(), order_.end(), [](const RangeDigest* a, const RangeDigest* b) {
        return a->offset < b->offset;
    });
}

RangeCheck::~RangeCheck() = default;

void RangeCheck::feed(const std::uint8_t* bytes, std::size_t length) {
    const std::uint64_t start = position_;
    const std::uint64_t end = start + length;
    position_ = end;
    // Ranges that begin within these bytes start here (none begins before the stream's start).
    while (next_ < order_.size() && order_[next_]->offset < end) {
        active_.push_back(Active{order_[next_], std::make_unique<Sha256Context>()});
        ++next_;
    }
    for (auto it = active_.begin(); it != active_.end();) {
        const RangeDigest& range = *it->range;
        const std::uint64_t from = std::max(start, range.offset);
        const std::uint64_t to = std::min(end, range.offset + range.length);
        if (to > from) it->context->update(bytes + (from - start), to - from);
        // A range ending past this chunk stays active. If the stream ends first, matches() is
        // false.
        if (range.offset + range.length > end) {
            ++it;
            continue;
        }
        if (it->context->finish() != range.sha256) differs_ = true;
        it = active_.erase(it);
    }
}

}  // namespace pelvane::storage
