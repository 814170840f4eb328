// Whole-text matching without backtracking: each node maps a sorted set of start positions to
// the sorted set of end positions it can reach, under a budget of node visits.
//
// Repeats: a body that can match the empty text only ever grows the set, so its lower count adds
// nothing beyond the optional rounds, and those stop at the first round that reaches no new
// position (the fixed point); otherwise the lower count is run round by round, each round
// moving past the previous one's first position, so the set empties within n + 1 rounds. The
// optional rounds expand only the positions first reached in the round before.
#include <algorithm>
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

class Matcher {
  public:
    Matcher(const Program& p, std::u32string_view text, std::uint64_t limit)
        : p_(p),
          text_(text),
          n_(static_cast<Pos>(text.size())),
          limit_(limit),
          seen_(p.repeat_depths) {}

    MatchOutcome run() {
        Set start = take();
        start.push_back(0);
        Set end = take();
        bool done = eval(p_.start, start, end);
        if (!done) return {MatchResult::Undecided, steps_};
        bool hit = !end.empty() && end.back() == n_;
        return {hit ? MatchResult::Match : MatchResult::NoMatch, steps_};
    }

  private:
    Set take() {
        if (pool_.empty()) return {};
        Set s = std::move(pool_.back());
        pool_.pop_back();
        s.clear();
        return s;
    }
    void give(Set&& s) { pool_.push_back(std::move(s)); }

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

    bool eval_alternation(const Op& op, const Set& in, Set& out) {
        Set branch = take();
        Set merged = take();
        for (std::uint32_t k = 0; k < op.count; ++k) {
            if (!eval(p_.kids[op.first + k], in, branch)) return false;
            if (branch.empty()) continue;
            merged.clear();
            std::set_union(out.begin(), out.end(), branch.begin(), branch.end(),
                           std::back_inserter(merged));
            out.swap(merged);
        }
        give(std::move(branch));
        give(std::move(merged));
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
        std::vector<std::uint64_t>& seen = seen_[op.depth];
        if (seen.empty()) seen.assign(n_ / 64 + 1, 0);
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
        for (Pos at : out) seen[at >> 6] = 0;
        std::sort(out.begin(), out.end());
        give(std::move(current));
        give(std::move(next));
        give(std::move(fresh));
        return ok;
    }

    const Program& p_;
    std::u32string_view text_;
    Pos n_;
    std::uint64_t limit_;
    std::uint64_t steps_ = 0;
    std::vector<std::vector<std::uint64_t>> seen_;  // one bit table per repeat nesting level
    std::vector<Set> pool_;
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
    std::u32string cps;
    cps.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) cps.push_back(utf8::decode_lossy(text, i));
    return match_code_points(cps, step_limit_for(cps.size())).result;
}

}  // namespace pelvane::xml::xsd_regex
