// Flattening of the node tree for the matcher, and class membership.
#include "xml/xsd_regex/program.hpp"

#include <algorithm>

namespace pelvane::xml::xsd_regex::detail {

namespace {

template <class... F>
struct Overload : F... {
    using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

class Builder {
  public:
    explicit Builder(Program& p) : p_(p) {}

    // Folds the members into spans, an escape bit set and deduplicated categories, merges the
    // spans, and adds any subtraction class first. It then stores the class and fills its ASCII
    // bitmap by asking class_matches, which reads the stored entry. So the bitmap is filled only
    // after push_back, and the subtracted class must already exist by then.
    std::uint32_t add_class(const CharClass& cls) {
        CompiledClass out;
        out.negated = cls.negated;
        // Entries are kept unique by the pair (test, sign), so "[\p{Lu}\p{Lu}]" stores one entry,
        // while "[\P{Lu}\p{Lu}]" keeps two and matches every code point.
        auto add_category = [&](CodePointTest test, bool negated) {
            for (const auto& k : out.categories)
                if (k.test == test && k.negated == negated) return;
            out.categories.push_back({test, negated});
        };
        for (const ClassMember& m : cls.members) {
            std::visit(Overload{
                           [&](const ClassMember::Char& c) {
                               out.spans.push_back({c.c, c.c});
                           },
                           [&](const ClassMember::Range& r) {
                               // A reversed range such as "[z-a]" adds no span, so it matches
                               // nothing.
                               if (r.low <= r.high) out.spans.push_back({r.low, r.high});
                           },
                           [&](const ClassMember::Escape& e) {
                               // The bit number is the enum value, so the ten escapes use bits 0
                               // to 9; a repeated escape sets the same bit again.
                               out.escapes |= std::uint16_t(1u << static_cast<unsigned>(e.escape));
                           },
                           [&](const ClassMember::Property& pr) {
                               // With no test and an empty block range, \p adds nothing and so
                               // matches nothing, while \P sets everything. A known block adds its
                               // span under \p, or the two spans around it under \P.
                               PropertyTest t = resolve_property(pr.name);
                               if (t.test) {
                                   add_category(t.test, pr.negated);
                               } else if (t.block_first > t.block_last) {
                                   out.everything = out.everything || pr.negated;
                               } else if (!pr.negated) {
                                   out.spans.push_back({t.block_first, t.block_last});
                               } else {
                                   // The lower span is skipped when the block starts at 0. For
                                   // example, a negated block U+0000..U+007F leaves only
                                   // 0x80..0x7FFFFFFF.
                                   if (t.block_first > 0)
                                       out.spans.push_back({0, t.block_first - 1});
                                   out.spans.push_back({t.block_last + 1, 0x7FFFFFFF});
                               }
                           },
                       },
                       m.value);
        }
        merge_spans(out.spans);
        // The subtracted class is built first, so its index is lower than this class's index. The
        // recursion is as deep as the subtraction chain, which the header limits to 64.
        if (cls.subtraction) out.subtraction = static_cast<int>(add_class(*cls.subtraction));
        std::uint32_t index = static_cast<std::uint32_t>(p_.classes.size());
        p_.classes.push_back(std::move(out));
        CompiledClass& stored = p_.classes.back();
        // Code point c sets bit c & 63 of word c >> 6. For example, 'A' (65) sets bit 1 of word 1.
        for (char32_t c = 0; c < 128; ++c)
            if (p_.class_matches(index, c)) stored.ascii[c >> 6] |= std::uint64_t{1} << (c & 63);
        return index;
    }

    // Sorts the spans by start, then merges them in place, joining spans that overlap or touch.
    // For example, a-f, d-k, x becomes a-k and x, and a-a, b-b becomes a-b.
    static void merge_spans(std::vector<CompiledClass::Span>& spans) {
        std::sort(spans.begin(), spans.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        std::size_t kept = 0;
        for (const auto& s : spans) {
            if (kept > 0 && s.first <= spans[kept - 1].last + 1) {
                spans[kept - 1].last = std::max(spans[kept - 1].last, s.last);
                continue;
            }
            spans[kept++] = s;
        }
        spans.resize(kept);
    }

    // Flattens the tree in post-order and returns the index of the op added for node, so every
    // child index is lower than its parent's index. depth is the number of Repeat nodes around
    // node.
    std::uint32_t add(const RegexNode& node, std::uint32_t depth) {
        Op op{};
        std::vector<std::uint32_t> children;
        std::visit(Overload{
                       [&](const RegexNode::Char& c) {
                           op.kind = Op::Kind::Char;
                           op.c = c.c;
                       },
                       [&](const RegexNode::Any&) { op.kind = Op::Kind::Any; },
                       [&](const RegexNode::Class& c) {
                           op.kind = Op::Kind::Class;
                           op.cls = add_class(c.cls);
                       },
                       [&](const RegexNode::Sequence& s) {
                           op.kind = Op::Kind::Sequence;
                           // An empty sequence is nullable, and each item can only clear that.
                           op.nullable = true;
                           for (const RegexNode& item : s.items) {
                               children.push_back(add(item, depth));
                               op.nullable = op.nullable && p_.ops[children.back()].nullable;
                           }
                       },
                       [&](const RegexNode::Alternation& a) {
                           // nullable starts false here and becomes true if any branch is
                           // nullable.
                           op.kind = Op::Kind::Alternation;
                           for (const RegexNode& branch : a.branches) {
                               children.push_back(add(branch, depth));
                               op.nullable = op.nullable || p_.ops[children.back()].nullable;
                           }
                       },
                       [&](const RegexNode::Repeat& r) {
                           op.kind = Op::Kind::Repeat;
                           // The body is added at depth + 1. For "((a{2}){3}){2}" the repeats get
                           // depths 0, 1 and 2, and repeat_depths becomes 3.
                           op.depth = depth;
                           op.min = r.min;
                           op.bounded = r.max.has_value();
                           // An unbounded repeat stores max 0 and bounded false, so max is only
                           // meaningful when bounded is set.
                           op.max = r.max.value_or(0);
                           children.push_back(add(*r.node, depth + 1));
                           op.nullable = r.min == 0 || p_.ops[children.back()].nullable;
                           if (depth + 1 > p_.repeat_depths) p_.repeat_depths = depth + 1;
                       },
                   },
                   node.value);
        // The child indices are copied to kids only after the whole subtree is built. That way the
        // nested calls' ranges come first, and this op's range stays contiguous.
        op.first = static_cast<std::uint32_t>(p_.kids.size());
        op.count = static_cast<std::uint32_t>(children.size());
        p_.kids.insert(p_.kids.end(), children.begin(), children.end());
        p_.ops.push_back(op);
        return static_cast<std::uint32_t>(p_.ops.size() - 1);
    }

  private:
    Program& p_;
};

// Tests the union of the members, ignoring negation and subtraction. upper_bound finds the first
// span that starts after c, and only the span before it can hold c. For spans a-k and x with c
// 'j', the previous span is a-k and 'j' <= 'k' holds.
bool any_member_matches(const CompiledClass& cls, char32_t c) {
    if (cls.everything) return true;
    auto it =
        std::upper_bound(cls.spans.begin(), cls.spans.end(), c,
                         [](char32_t v, const CompiledClass::Span& s) { return v < s.first; });
    if (it != cls.spans.begin() && c <= std::prev(it)->last) return true;
    // The loop ends as soon as no higher escape bit remains.
    for (unsigned e = 0; cls.escapes >> e; ++e)
        if (((cls.escapes >> e) & 1) && escape_matches(static_cast<Escape>(e), c)) return true;
    for (const auto& k : cls.categories)
        if (k.test(c) != k.negated) return true;
    return false;
}

}  // namespace

// Negation flips the member union, and the subtraction then removes code points from the result.
// In "[a-z-[aeiou]]", 'a' passes the first test and is removed by the subtracted class.
bool Program::class_matches(std::uint32_t index, char32_t c) const {
    const CompiledClass& cls = classes[index];
    if (any_member_matches(cls, c) == cls.negated) return false;
    return cls.subtraction < 0 || !class_matches(static_cast<std::uint32_t>(cls.subtraction), c);
}

// The tree is moved into the Program before flattening. Because children are added first, start is
// the index of the last op.
Program build_program(RegexNode root) {
    Program p;
    p.root = std::move(root);
    p.start = Builder(p).add(p.root, 0);
    return p;
}

}  // namespace pelvane::xml::xsd_regex::detail
