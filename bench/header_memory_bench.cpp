// Peak resident memory of the MXF header pass over track files with very large or very many
// header sets, from a folder and from the loopback S3 stand-in (core/storage/testdata/
// hostile_s3.py, bucket "plain"): the audio file of examples/ht-imp with four decodable 200 MiB
// sets inserted, eight copies of it with one 100 MiB set each, twelve with one 40 MiB set of
// zeros, and eight with 10^6 small sets each (empty, or of one InstanceUID item). Each pass runs
// in a child process whose peak (getrusage of the child) is reported, with the ratio of the
// store's peak to the folder's. The large sets are holes in sparse files, so the disk holds a few
// tens of megabytes; the passes still read every byte. They take a while and about a gigabyte of
// memory, so the benchmarks only run with PELVANE_BENCH_HEADER_MEMORY=1 in the environment.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/mxf/header_pass.hpp"
#include "core/storage/object_source.hpp"
#include "core/storage/test_support.hpp"

// Named, since the benchmarks compile together in unity units.
namespace header_memory {
namespace {

namespace fs = std::filesystem;
using pelvane::storage::testing::HostileStore;
using pelvane::storage::testing::TempDir;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kAudio = "examples/ht-imp/AUDIO_b285d8f3-0294-4207-8ea8-4f0b72314213.mxf";
constexpr std::uint64_t kMiB = 1 << 20;

std::uint64_t get_be(const Bytes& b, std::size_t at, int width) {
    std::uint64_t v = 0;
    for (int i = 0; i < width; ++i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
    return v;
}

void put_be(Bytes& b, std::size_t at, int width, std::uint64_t v) {
    for (int i = width - 1; i >= 0; --i, v >>= 8)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v);
}

struct Triplet {
    std::size_t key = 0;
    std::size_t value = 0;
    std::uint64_t length = 0;
};

// Every triplet of a small file, in order.
std::vector<Triplet> triplets(const Bytes& b) {
    std::vector<Triplet> out;
    for (std::size_t at = 0; at + 17 <= b.size();) {
        Triplet t{at, at + 17, b[at + 16]};
        if (b[at + 16] >= 0x80) {
            const int n = b[at + 16] & 0x7f;
            t.length = get_be(b, at + 17, n);
            t.value = at + 17 + static_cast<std::size_t>(n);
        }
        out.push_back(t);
        at = t.value + static_cast<std::size_t>(t.length);
    }
    return out;
}

bool key_is(const Bytes& b, const Triplet& t, std::array<std::uint8_t, 16> key,
            std::uint32_t compared = 0xFEFF) {
    for (std::size_t i = 0; i < 16; ++i) {
        if ((compared >> (15 - i) & 1) && b[t.key + i] != key[i]) return false;
    }
    return true;
}

constexpr std::array<std::uint8_t, 16> kPartitionKey = {
    0x06, 0x0e, 0x2b, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0d, 0x01, 0x02, 0x01, 0x01, 0x00, 0x00, 0x00};
constexpr std::array<std::uint8_t, 16> kPrimerKey = {
    0x06, 0x0e, 0x2b, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0d, 0x01, 0x02, 0x01, 0x01, 0x05, 0x01, 0x00};
constexpr std::array<std::uint8_t, 16> kRipKey = {0x06, 0x0e, 0x2b, 0x34, 0x02, 0x05, 0x01, 0x01,
                                                  0x0d, 0x01, 0x02, 0x01, 0x01, 0x11, 0x01, 0x00};
constexpr std::array<std::uint8_t, 16> kFillKey = {0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x01,
                                                   0x03, 0x01, 0x02, 0x10, 0x01, 0x00, 0x00, 0x00};
constexpr std::array<std::uint8_t, 16> kInstanceUid = {
    0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x15, 0x02, 0x00, 0x00, 0x00, 0x00};
// A private set class: it decodes through the primer, and the RegXML writer does not know it.
constexpr std::array<std::uint8_t, 16> kLargeSetKey = {
    0x06, 0x0e, 0x2b, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0e, 0x7f, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00};

// A small file ready for sets to be inserted after its last header set: its bytes with every
// partition offset and the header byte count moved by `delta`, where the sets go, and two local
// tags of its primer (the InstanceUID's, and another for filler items).
struct Room {
    Bytes bytes;
    std::size_t insert = 0;
    std::uint16_t uid_tag = 0;
    std::uint16_t item_tag = 0;
};

Room make_room(const Bytes& source, std::uint64_t delta) {
    Room room;
    Bytes& bytes = room.bytes;
    bytes = source;
    const auto all = triplets(bytes);
    std::size_t primer = 0;
    while (primer < all.size() && !key_is(bytes, all[primer], kPrimerKey)) ++primer;
    if (primer == all.size()) throw std::runtime_error("no primer pack");
    const std::uint64_t header_end = all[primer].key + get_be(bytes, all[0].value + 32, 8);
    // The sets go where the trailing fill of the header metadata starts.
    std::uint64_t insert = header_end;
    for (const auto& t : all) {
        if (key_is(bytes, t, kFillKey) && t.value + t.length == header_end) insert = t.key;
    }
    room.insert = static_cast<std::size_t>(insert);
    const auto& p = all[primer];
    for (std::size_t at = p.value + 8; at + 18 <= p.value + p.length; at += 18) {
        const auto tag = static_cast<std::uint16_t>(get_be(bytes, at, 2));
        const bool is_uid = std::equal(kInstanceUid.begin(), kInstanceUid.begin() + 7,
                                       bytes.begin() + static_cast<std::ptrdiff_t>(at + 2)) &&
                            std::equal(kInstanceUid.begin() + 8, kInstanceUid.end(),
                                       bytes.begin() + static_cast<std::ptrdiff_t>(at + 10));
        if (is_uid)
            room.uid_tag = tag;
        else if (room.item_tag == 0)
            room.item_tag = tag;
    }
    if (room.uid_tag == 0 || room.item_tag == 0) throw std::runtime_error("primer lacks the tags");

    put_be(bytes, all[0].value + 32, 8, get_be(bytes, all[0].value + 32, 8) + delta);
    const auto moved = [&](std::size_t at) {
        const std::uint64_t offset = get_be(bytes, at, 8);
        if (offset >= insert) put_be(bytes, at, 8, offset + delta);
    };
    for (const auto& t : all) {
        if (key_is(bytes, t, kPartitionKey, 0xFEE0) && bytes[t.key + 13] >= 2 &&
            bytes[t.key + 13] <= 4) {
            for (std::size_t field : {8, 16, 24}) moved(t.value + field);
        } else if (key_is(bytes, t, kRipKey)) {
            for (std::size_t at = t.value; at + 12 + 4 <= t.value + t.length; at += 12)
                moved(at + 4);
        }
    }
    return room;
}

// Writes `source` to `path` with sets of `sizes` bytes of value inserted after the last header
// set, their items holes in the file; every partition offset and the header byte count account
// for them. `seed` makes the InstanceUIDs of one file differ from those of another. Sets that
// are not `decodable` are zeros throughout: tag 0 is not in the primer, so they are dropped.
void write_with_large_sets(const Bytes& source, const fs::path& path,
                           const std::vector<std::uint64_t>& sizes, std::uint8_t seed,
                           bool decodable) {
    std::uint64_t delta = 0;
    for (auto size : sizes) delta += 21 + size;
    const Room room = make_room(source, delta);
    const Bytes& bytes = room.bytes;
    const std::size_t insert = room.insert;
    const std::uint16_t uid_tag = room.uid_tag;
    const std::uint16_t item_tag = room.item_tag;

    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) throw std::runtime_error("cannot write " + path.string());
    std::uint64_t at = 0;
    const auto put = [&](const std::uint8_t* data, std::size_t size) {
        if (::pwrite(fd, data, size, static_cast<off_t>(at)) != static_cast<ssize_t>(size))
            throw std::runtime_error("short write");
        at += size;
    };
    put(bytes.data(), insert);
    std::uint8_t serial = 0;
    for (auto size : sizes) {
        Bytes head(kLargeSetKey.begin(), kLargeSetKey.end());
        head.push_back(0x84);
        head.resize(21);
        put_be(head, 17, 4, size);
        if (!decodable) {
            put(head.data(), head.size());
            at += size;
            continue;
        }
        head.resize(21 + 20);
        put_be(head, 21, 2, uid_tag);
        put_be(head, 23, 2, 16);
        for (std::size_t i = 25; i < 41; ++i) head[i] = static_cast<std::uint8_t>(seed + i);
        head[40] = ++serial;
        put(head.data(), head.size());
        for (std::uint64_t left = size - 20; left > 0;) {
            std::uint64_t length = std::min<std::uint64_t>(65535, left - 4);
            // No item may leave less than its own four header bytes behind.
            if (const auto rest = left - 4 - length; rest > 0 && rest < 4) length -= 4;
            std::uint8_t item[4];
            item[0] = static_cast<std::uint8_t>(item_tag >> 8);
            item[1] = static_cast<std::uint8_t>(item_tag);
            item[2] = static_cast<std::uint8_t>(length >> 8);
            item[3] = static_cast<std::uint8_t>(length);
            put(item, 4);
            at += length;  // zeros: a hole
            left -= 4 + length;
        }
    }
    put(bytes.data() + insert, bytes.size() - insert);
    ::close(fd);
}

// Writes `source` to `path` with `count` small sets of the private class inserted after the last
// header set: empty ones (17 bytes coded), or, `with_uid`, ones of an InstanceUID item alone
// (37 bytes coded), the InstanceUIDs distinct within the file and, by `seed`, from file to file.
void write_with_small_sets(const Bytes& source, const fs::path& path, std::uint32_t count,
                           std::uint8_t seed, bool with_uid) {
    Bytes set(kLargeSetKey.begin(), kLargeSetKey.end());
    set.push_back(0);
    if (with_uid) {
        set.back() = 20;
        set.resize(set.size() + 20);
    }
    const Room room = make_room(source, std::uint64_t{count} * set.size());
    if (with_uid) {
        put_be(set, 17, 2, room.uid_tag);
        put_be(set, 19, 2, 16);
        for (std::size_t i = 21; i < 37; ++i) set[i] = static_cast<std::uint8_t>(seed + i);
    }
    Bytes out(room.bytes.begin(), room.bytes.begin() + static_cast<std::ptrdiff_t>(room.insert));
    out.reserve(room.bytes.size() + std::size_t{count} * set.size());
    for (std::uint32_t n = 0; n < count; ++n) {
        if (with_uid) put_be(set, 33, 4, n);
        out.insert(out.end(), set.begin(), set.end());
    }
    out.insert(out.end(), room.bytes.begin() + static_cast<std::ptrdiff_t>(room.insert),
               room.bytes.end());
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (!file) throw std::runtime_error("cannot write " + path.string());
}

// Writes one track file of a case from the source file, with the seed of its InstanceUIDs.
using Writer = std::function<void(const Bytes& source, const fs::path& path, std::uint8_t seed)>;

// Track files of one case as a folder and as the objects under "pkg/" of the stand-in.
struct Case {
    TempDir dir;
    pelvane::package::Package local;
    pelvane::package::Package remote;
    pelvane::package::ObjectListing listing;
    std::optional<HostileStore> store;
    TempDir home;

    Case(int files, const Writer& write) {
        std::ifstream in(fs::path(PELVANE_SOURCE_DIR) / kAudio, std::ios::binary);
        const Bytes source{std::istreambuf_iterator<char>(in), {}};
        pelvane::assetmap::PackingList pkl;
        local.root_path = dir.path();
        for (int i = 0; i < files; ++i) {
            const std::string name = fmt::format("track{}.mxf", i);
            write(source, dir.path() / name, static_cast<std::uint8_t>(16 * i));
            pelvane::assetmap::PklAsset asset;
            asset.id =
                *pelvane::types::ImfUuid::parse(fmt::format("00000000-0000-4000-8000-{:012}", i));
            asset.mime_type = pelvane::assetmap::classify_mime_type("application/mxf");
            pkl.asset_list.assets.push_back(asset);
            local.asset_paths[asset.id] = dir.path() / name;
            remote.asset_paths[asset.id] = name;
            listing["pkg/" + name] = fs::file_size(dir.path() / name);
        }
        local.packing_lists[*pelvane::types::ImfUuid::parse(
            "00000000-0000-4000-8000-0000000000aa")] = pkl;
        remote.packing_lists = local.packing_lists;
        store.emplace(dir.path().string());
    }
};

struct ChildRun {
    long peak_kib = -1;
    long findings = -1;
};

// Runs `pass` in a child process: its peak resident memory and the findings it drew.
ChildRun in_child(const std::function<long()>& pass) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid < 0) return {};
    if (pid == 0) {
        ::close(fds[0]);
        const long found = pass();
        (void)!::write(fds[1], &found, sizeof found);
        ::_exit(0);
    }
    ::close(fds[1]);
    ChildRun run;
    if (::read(fds[0], &run.findings, sizeof run.findings) != sizeof run.findings)
        run.findings = -1;
    ::close(fds[0]);
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        run.peak_kib = usage.ru_maxrss;
    }
    return run;
}

long count(const pelvane::diagnostics::ValidationReport& report) {
    return static_cast<long>(report.critical.size() + report.errors.size() +
                             report.warnings.size() + report.info.size());
}

// `set_bytes`: the coded bytes of the sets each file has beside those of the source.
void measure(benchmark::State& state, int files, std::uint64_t set_bytes, const Writer& write) {
    if (std::getenv("PELVANE_BENCH_HEADER_MEMORY") == nullptr) {
        state.SkipWithError("set PELVANE_BENCH_HEADER_MEMORY=1 to run");
        for (auto _ : state) {
        }
        return;
    }
    const Case c(files, write);
    ChildRun folder;
    ChildRun store;
    for (auto _ : state) {
        folder = in_child([&] {
            auto report = pelvane::diagnostics::ValidationReport::make();
            pelvane::mxf_checks::validate_mxf_headers(c.local, report);
            return count(report);
        });
        store = in_child([&] {
            const auto objects = pelvane::storage::s3_object_source(
                pelvane::storage::S3Client::from_config(
                    pelvane::storage::AwsConfig::load(c.store->env(c.home.path()))),
                "plain");
            auto report = pelvane::diagnostics::ValidationReport::make();
            pelvane::mxf_checks::validate_mxf_headers(c.remote, *objects, "plain", "pkg",
                                                      &c.listing, report);
            return count(report);
        });
    }
    if (folder.peak_kib < 0 || store.peak_kib < 0) state.SkipWithError("a pass failed");
    if (folder.findings != store.findings)
        state.SkipWithError("the store's pass drew other findings than the folder's");
    state.counters["sets_MiB"] = static_cast<double>(set_bytes * files / kMiB);
    state.counters["folder_peak_MB"] = static_cast<double>(folder.peak_kib) * 1024 / 1e6;
    state.counters["s3_peak_MB"] = static_cast<double>(store.peak_kib) * 1024 / 1e6;
    state.counters["s3_over_folder"] =
        static_cast<double>(store.peak_kib) / static_cast<double>(folder.peak_kib);
    state.counters["findings"] = static_cast<double>(folder.findings);
}

// Files of sets of `sizes` bytes of value each.
void measure_large(benchmark::State& state, int files, const std::vector<std::uint64_t>& sizes,
                   bool decodable = true) {
    std::uint64_t set_bytes = 0;
    for (auto size : sizes) set_bytes += size;
    measure(state, files, set_bytes,
            [&](const Bytes& source, const fs::path& path, std::uint8_t seed) {
                write_with_large_sets(source, path, sizes, seed, decodable);
            });
}

// Files of `count` small sets each.
void measure_small(benchmark::State& state, int files, std::uint32_t count, bool with_uid) {
    measure(state, files, std::uint64_t{count} * (with_uid ? 37 : 17),
            [&](const Bytes& source, const fs::path& path, std::uint8_t seed) {
                write_with_small_sets(source, path, count, seed, with_uid);
            });
}

// One file, four sets of 200 MiB.
void BM_HeaderMemory_FourLargeSets(benchmark::State& state) {
    measure_large(state, 1, {200 * kMiB, 200 * kMiB, 200 * kMiB, 200 * kMiB});
}
BENCHMARK(BM_HeaderMemory_FourLargeSets)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Eight files, one set of 100 MiB each, read eight at a time from the store.
void BM_HeaderMemory_EightFiles(benchmark::State& state) {
    measure_large(state, 8, {100 * kMiB});
}
BENCHMARK(BM_HeaderMemory_EightFiles)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Twelve files, one set of 40 MiB of zeros each, which does not decode.
void BM_HeaderMemory_TwelveDarkSets(benchmark::State& state) {
    measure_large(state, 12, {40 * kMiB}, false);
}
BENCHMARK(BM_HeaderMemory_TwelveDarkSets)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Eight files, 10^6 empty sets each: what a set costs beside its value bytes is all they hold.
void BM_HeaderMemory_EightFilesOfEmptySets(benchmark::State& state) {
    measure_small(state, 8, 1'000'000, false);
}
BENCHMARK(BM_HeaderMemory_EightFilesOfEmptySets)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// Eight files, 10^6 sets of one InstanceUID item each, every one in the instance index.
void BM_HeaderMemory_EightFilesOfInstanceSets(benchmark::State& state) {
    measure_small(state, 8, 1'000'000, true);
}
BENCHMARK(BM_HeaderMemory_EightFilesOfInstanceSets)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
}  // namespace header_memory
