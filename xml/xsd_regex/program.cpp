// Flattening of the node tree for the matcher, and class membership.
#include "xml/xsd_regex/program.hpp"

#include <type_traits>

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

    std::uint32_t add_class(const CharClass& cls) {
        CompiledClass out;
        out.negated = cls.negated;
        for (const ClassMember& m : cls.members) {
            CompiledMember cm{};
            std::visit(Overload{
                           [&](const ClassMember::Char& c) {
                               cm.kind = CompiledMember::Kind::Char;
                               cm.low = cm.high = c.c;
                           },
                           [&](const ClassMember::Range& r) {
                               cm.kind = CompiledMember::Kind::Range;
                               cm.low = r.low;
                               cm.high = r.high;
                           },
                           [&](const ClassMember::Escape& e) {
                               cm.kind = CompiledMember::Kind::Escape;
                               cm.escape = e.escape;
                           },
                           [&](const ClassMember::Property& pr) {
                               cm.kind = CompiledMember::Kind::Property;
                               cm.property = resolve_property(pr.name);
                               cm.negated = pr.negated;
                           },
                       },
                       m.value);
            out.members.push_back(cm);
        }
        if (cls.subtraction) out.subtraction = static_cast<int>(add_class(*cls.subtraction));
        std::uint32_t index = static_cast<std::uint32_t>(p_.classes.size());
        p_.classes.push_back(std::move(out));
        CompiledClass& stored = p_.classes.back();
        for (char32_t c = 0; c < 128; ++c)
            if (p_.class_matches(index, c)) stored.ascii[c >> 6] |= std::uint64_t{1} << (c & 63);
        return index;
    }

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
                           op.nullable = true;
                           for (const RegexNode& item : s.items) {
                               children.push_back(add(item, depth));
                               op.nullable = op.nullable && p_.ops[children.back()].nullable;
                           }
                       },
                       [&](const RegexNode::Alternation& a) {
                           op.kind = Op::Kind::Alternation;
                           for (const RegexNode& branch : a.branches) {
                               children.push_back(add(branch, depth));
                               op.nullable = op.nullable || p_.ops[children.back()].nullable;
                           }
                       },
                       [&](const RegexNode::Repeat& r) {
                           op.kind = Op::Kind::Repeat;
                           op.depth = depth;
                           op.min = r.min;
                           op.bounded = r.max.has_value();
                           op.max = r.max.value_or(0);
                           children.push_back(add(*r.node, depth + 1));
                           op.nullable = r.min == 0 || p_.ops[children.back()].nullable;
                           if (depth + 1 > p_.repeat_depths) p_.repeat_depths = depth + 1;
                       },
                   },
                   node.value);
        op.first = static_cast<std::uint32_t>(p_.kids.size());
        op.count = static_cast<std::uint32_t>(children.size());
        p_.kids.insert(p_.kids.end(), children.begin(), children.end());
        p_.ops.push_back(op);
        return static_cast<std::uint32_t>(p_.ops.size() - 1);
    }

  private:
    Program& p_;
};

bool member_matches(const CompiledMember& m, char32_t c) {
    switch (m.kind) {
        case CompiledMember::Kind::Char:
            return c == m.low;
        case CompiledMember::Kind::Range:
            return m.low <= c && c <= m.high;
        case CompiledMember::Kind::Escape:
            return escape_matches(m.escape, c);
        case CompiledMember::Kind::Property:
            return m.property.matches(c) != m.negated;
    }
    return false;
}

}  // namespace

bool Program::class_matches(std::uint32_t index, char32_t c) const {
    const CompiledClass& cls = classes[index];
    bool any = false;
    for (const CompiledMember& m : cls.members) {
        if (member_matches(m, c)) {
            any = true;
            break;
        }
    }
    if (any == cls.negated) return false;
    return cls.subtraction < 0 || !class_matches(static_cast<std::uint32_t>(cls.subtraction), c);
}

Program build_program(RegexNode root) {
    Program p;
    p.root = std::move(root);
    p.start = Builder(p).add(p.root, 0);
    return p;
}

}  // namespace pelvane::xml::xsd_regex::detail
