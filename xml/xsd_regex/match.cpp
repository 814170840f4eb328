// Whole-text matching without backtracking: each node maps a sorted set of start positions to
// the sorted set of end positions it can reach, under a budget of node visits.
//
// Repeats: a body that can match the empty text only ever grows the set, so its lower count adds
// nothing beyond the optional rounds, and those stop at the first round that reaches no new
// position (the fixed point); otherwise the lower count is run round by round, each round
// moving past the previous one's first position, so the set empties within n + 1 rounds. The
// optional rounds expand only the positions first reached in the round before.
#include <algorithm>
#include <bit>
#include <limits>

#include "xml/utf8.hpp"
#include "xml/xsd_regex/program.hpp"
#include "xml/xsd_regex/regex.hpp"

namespace pelvane::xml::xsd_regex {

namespace {

using detail::Op;
using detail::Program;
using Pos = std::uint32_t;
using Set = std::vector<Pos>;

// Position lists and bit tables outlive one match on their thread, so that long texts do not
// fetch fresh pages on every call; the bit tables are all clear between matches.
struct Scratch {
    std::vector<Set> pool;
    std::vector<std::vector<std::uint64_t>> seen;  // one bit table per repeat nesting level
};

// Memory kept for the next match on the thread: lists up to this many positions.
constexpr std::size_t kKeptPositions = std::size_t{1} << 22;

class Matcher {
  public:
    Matcher(const Program& p, std::u32string_view text, std::uint64_t limit)
        : p_(p),
          text_(text),
          n_(static_cast<Pos>(text.size())),
          limit_(limit),
          scratch_(scratch_for_thread()) {
        if (scratch_.seen.size() < p.repeat_depths) scratch_.seen.resize(p.repeat_depths);
        for (std::uint32_t d = 0; d < p.repeat_depths; ++d)
            if (scratch_.seen[d].size() < n_ / 64 + 1) scratch_.seen[d].resize(n_ / 64 + 1);
    }
    ~Matcher() {
        std::erase_if(scratch_.pool, [](const Set& s) { return s.capacity() > kKeptPositions; });
        for (auto& table : scratch_.seen)
            if (table.size() > kKeptPositions / 64) table = {};
    }
    Matcher(const Matcher&) = delete;
    Matcher& operator=(const Matcher&) = delete;

    MatchOutcome run() {
        Set start = take();
        start.push_back(0);
        Set end = take();
        bool done = eval(p_.start, start, end);
        bool hit = !end.empty() && end.back() == n_;
        give(std::move(start));
        give(std::move(end));
        if (!done) return {MatchResult::Undecided, steps_};
        return {hit ? MatchResult::Match : MatchResult::NoMatch, steps_};
    }

  private:
    Set take() {
        if (scratch_.pool.empty()) return {};
        Set s = std::move(scratch_.pool.back());
        scratch_.pool.pop_back();
        s.clear();
        return s;
    }
    void give(Set&& s) { scratch_.pool.push_back(std::move(s)); }

    // Matching calls nothing that could start another match on the same thread.
    static Scratch& scratch_for_thread() {
        thread_local Scratch shared;
        return shared;
    }

    bool charge(std::size_t visits) {
        if (limit_ - steps_ < visits) {
            steps_ = limit_;
            return false;
        }
        steps_ += visits;
        return true;
    }

    bool class_at(std::uint32_t cls, char32_t c) const {
        if (c < 128) return (p_.classes[cls].ascii[c >> 6] >> (c & 63)) & 1;
        return p_.class_matches(cls, c);
    }

    template <class Test>
    void step_one(const Set& in, Set& out, Test test) const {
        for (Pos at : in)
            if (at < n_ && test(text_[at])) out.push_back(at + 1);
    }

    // `out` receives the ends reached from `in`; false when the budget is spent.
    bool eval(std::uint32_t index, const Set& in, Set& out) {
        out.clear();
        if (in.empty()) return true;
        if (!charge(in.size())) return false;
        const Op& op = p_.ops[index];
        switch (op.kind) {
            case Op::Kind::Char:
                step_one(in, out, [c = op.c](char32_t t) { return t == c; });
                return true;
            case Op::Kind::Any:
                step_one(in, out, [](char32_t t) { return t != U'\n' && t != U'\r'; });
                return true;
            case Op::Kind::Class:
                step_one(in, out, [&](char32_t t) { return class_at(op.cls, t); });
                return true;
            case Op::Kind::Sequence:
                return eval_sequence(op, in, out);
            case Op::Kind::Alternation:
                return eval_alternation(op, in, out);
            case Op::Kind::Repeat:
                return eval_repeat(op, in, out);
        }
        return true;
    }

    bool eval_sequence(const Op& op, const Set& in, Set& out) {
        out.assign(in.begin(), in.end());
        Set next = take();
        for (std::uint32_t k = 0; k < op.count && !out.empty(); ++k) {
            if (!eval(p_.kids[op.first + k], out, next)) return false;
            out.swap(next);
        }
        give(std::move(next));
        return true;
    }

    // Branch results are gathered and ordered once: merging each into the growing result would
    // cost the result's length per branch, work the budget does not see.
    bool eval_alternation(const Op& op, const Set& in, Set& out) {
        Set branch = take();
        std::uint32_t filled = 0;
        for (std::uint32_t k = 0; k < op.count; ++k) {
            if (!eval(p_.kids[op.first + k], in, branch)) return false;
            if (branch.empty()) continue;
            ++filled;
            if (out.empty())
                out.swap(branch);
            else
                out.insert(out.end(), branch.begin(), branch.end());
        }
        if (filled > 1) {
            std::sort(out.begin(), out.end());
            out.erase(std::unique(out.begin(), out.end()), out.end());
        }
        give(std::move(branch));
        return true;
    }

    bool eval_repeat(const Op& op, const Set& in, Set& out) {
        std::uint32_t body = p_.kids[op.first];
        Set current = take();
        current.assign(in.begin(), in.end());
        Set next = take();
        if (!p_.ops[body].nullable) {
            for (std::uint64_t round = 0; round < op.min; ++round) {
                if (!eval(body, current, next)) return false;
                if (next.empty()) return true;
                current.swap(next);
            }
        }
        // Optional rounds, breadth first from `current`: each position is expanded once.
        std::uint64_t rounds_left = op.bounded ? op.max - (p_.ops[body].nullable ? 0 : op.min)
                                               : std::numeric_limits<std::uint64_t>::max();
        std::vector<std::uint64_t>& seen = scratch_.seen[op.depth];
        auto mark = [&](Pos at) {
            std::uint64_t bit = std::uint64_t{1} << (at & 63);
            if (seen[at >> 6] & bit) return false;
            seen[at >> 6] |= bit;
            return true;
        };
        out.clear();
        for (Pos at : current)
            if (mark(at)) out.push_back(at);
        Set fresh = take();
        bool ok = true;
        while (!current.empty() && rounds_left > 0) {
            --rounds_left;
            if (!eval(body, current, next)) {
                ok = false;
                break;
            }
            fresh.clear();
            for (Pos at : next)
                if (mark(at)) fresh.push_back(at);
            out.insert(out.end(), fresh.begin(), fresh.end());
            current.swap(fresh);
        }
        order_reached(out, seen);
        for (Pos at : out) seen[at >> 6] = 0;
        give(std::move(current));
        give(std::move(next));
        give(std::move(fresh));
        return ok;
    }

    // Rounds reach positions mostly in ascending order; otherwise the bit table gives the order
    // when it is no larger than the list, else the list is sorted.
    static void order_reached(Set& out, const std::vector<std::uint64_t>& seen) {
        if (std::is_sorted(out.begin(), out.end())) return;
        auto [lo, hi] = std::minmax_element(out.begin(), out.end());
        std::size_t first = *lo >> 6, last = *hi >> 6;
        if (last - first + 1 > out.size()) {
            std::sort(out.begin(), out.end());
            return;
        }
        out.clear();
        for (std::size_t w = first; w <= last; ++w)
            for (std::uint64_t bits = seen[w]; bits != 0; bits &= bits - 1)
                out.push_back(static_cast<Pos>(w * 64 + std::countr_zero(bits)));
    }

    const Program& p_;
    std::u32string_view text_;
    Pos n_;
    std::uint64_t limit_;
    std::uint64_t steps_ = 0;
    Scratch& scratch_;
};

}  // namespace

std::uint64_t step_limit_for(std::uint64_t code_points) {
    constexpr std::uint64_t kFloor = 1'000'000;
    if (code_points > std::numeric_limits<std::uint64_t>::max() / 100)
        return std::numeric_limits<std::uint64_t>::max();
    return std::max(code_points * 100, kFloor);
}

MatchOutcome XsdRegex::match_code_points(std::u32string_view text, std::uint64_t step_limit) const {
    // Positions are 32-bit; no text the parser accepts comes near that.
    if (text.size() >= std::numeric_limits<Pos>::max()) return {MatchResult::Undecided, 0};
    return Matcher(*program_, text, step_limit).run();
}

MatchResult XsdRegex::match(std::string_view text) const {
    thread_local std::u32string cps;
    cps.clear();
    for (std::size_t i = 0; i < text.size();) cps.push_back(utf8::decode_lossy(text, i));
    MatchResult result = match_code_points(cps, step_limit_for(cps.size())).result;
    if (cps.capacity() > kKeptPositions) cps = {};
    return result;
}

}  // namespace pelvane::xml::xsd_regex
