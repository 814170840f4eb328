// Identity constraints: selection by a small path subset, tuples of field values, duplicate and
// reference checks over linear lists of rows.
#include "xml/xsd/identity.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "xml/quote.hpp"
#include "xml/xsd/builtins.hpp"
#include "xml/xsd/node_walk.hpp"
#include "xml/xsd/validation.hpp"

namespace pelvane::xml::xsd {

namespace {

using detail::for_each_child;

// Splits at every separator and keeps empty pieces: "a||b" gives "a", "", "b", and an empty text
// gives one empty piece.
std::vector<std::string_view> split_on(std::string_view text, char sep) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(sep, start);
        if (at == std::string_view::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// Path steps: split at "/", each trimmed, "." steps dropped (empty steps kept).
std::vector<std::string_view> path_steps(std::string_view path) {
    std::vector<std::string_view> steps;
    for (std::string_view step : split_on(path, '/')) {
        step = trim_white_space(step);
        // Dropping "." steps turns "./a/." into ["a"]; empty steps from "a//b" stay in, and the
        // tests show "a//Item" then selects nothing.
        if (step != ".") steps.push_back(step);
    }
    return steps;
}

// Applies one step to every node in current, collecting matching element children in the order of
// current and then child order.
std::vector<NodeId> matching_children(const Document& doc, const std::vector<NodeId>& current,
                                      std::string_view step) {
    std::vector<NodeId> out;
    for (NodeId n : current)
        for_each_child(doc, n, [&](NodeId c) {
            if (doc.kind(c) == NodeKind::Element && idc_step_matches(doc, c, step))
                out.push_back(c);
        });
    return out;
}

// Empty for a node that is not an element; used only in messages.
std::string local_name_of(const Document& doc, NodeId node) {
    const Element* e = doc.element(node);
    return e ? std::string(e->name.local_name) : std::string();
}

// Renders a tuple as ["x", "y"] with control characters escaped, for duplicate and keyref
// messages.
std::string list_form(const std::vector<std::string>& tuple) {
    std::string out = "[";
    for (std::size_t i = 0; i < tuple.size(); ++i) {
        if (i) out += ", ";
        append_debug_quoted(out, tuple[i], QuoteEscapes::Controls);
    }
    out += ']';
    return out;
}

// Compares position by position with idc_values_equal, so a tuple ["01"] equals ["1.0"].
bool tuples_equal(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!idc_values_equal(a[i], b[i])) return false;
    return true;
}

// A linear scan: filling rows with n tuples costs on the order of n² comparisons.
bool contains_row(const std::vector<std::vector<std::string>>& rows,
                  const std::vector<std::string>& tuple) {
    return std::any_of(rows.begin(), rows.end(), [&](const std::vector<std::string>& row) {
        return tuples_equal(row, tuple);
    });
}

}  // namespace

void idc_collect_descendants(const Document& doc, NodeId node, std::vector<NodeId>& out) {
    // Iterative pre-order walk: nesting depth is not bounded by the C++ stack.
    std::vector<NodeId> stack;
    auto push_children = [&](NodeId n) {
        // mark is where this node's children start; reversing just that segment puts the first
        // child on top, so pops come out in document order.
        std::size_t mark = stack.size();
        for_each_child(doc, n, [&](NodeId c) {
            if (doc.kind(c) == NodeKind::Element) stack.push_back(c);
        });
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
    };
    push_children(node);
    while (!stack.empty()) {
        NodeId n = stack.back();
        stack.pop_back();
        out.push_back(n);
        push_children(n);
    }
}

// Only the local name is compared: a prefix is ignored, so "p:Item" matches Item in any namespace,
// and "child::Item" is compared as ":Item" and matches nothing.
bool idc_step_matches(const Document& doc, NodeId node, std::string_view step) {
    const Element* e = doc.element(node);
    if (!e) return false;
    if (step == "*") return true;
    std::size_t colon = step.find(':');
    if (colon != std::string_view::npos) return e->name.local_name == step.substr(colon + 1);
    return e->name.local_name == step;
}

// Alternatives are split at '|' and each evaluated from context; add keeps the first occurrence of
// each node, so results follow first-seen order without duplicates.
std::vector<NodeId> idc_select_nodes(const Document& doc, NodeId context,
                                     std::string_view selector) {
    std::vector<NodeId> result;
    auto add = [&](NodeId n) {
        if (std::find(result.begin(), result.end(), n) == result.end()) result.push_back(n);
    };
    for (std::string_view alternative : split_on(selector, '|')) {
        alternative = trim_white_space(alternative);
        if (alternative.empty()) continue;
        // Only a leading ".//" selects descendants; a "//" further in is just an empty step.
        bool descendant = alternative.starts_with(".//");
        if (descendant)
            alternative.remove_prefix(3);
        else if (alternative.starts_with("./"))
            alternative.remove_prefix(2);
        std::vector<std::string_view> steps = path_steps(alternative);
        if (!descendant) {
            std::vector<NodeId> current{context};
            // "." or "./" alone selects the context itself.
            if (steps.empty()) {
                add(context);
                continue;
            }
            // Only the last step's matches are added; earlier steps narrow current, and an empty
            // current simply yields nothing further.
            for (std::size_t i = 0; i < steps.size(); ++i) {
                std::vector<NodeId> matches = matching_children(doc, current, steps[i]);
                if (i + 1 == steps.size())
                    for (NodeId m : matches) add(m);
                else
                    current = std::move(matches);
            }
            continue;
        }
        // Descendant mode takes every element below the context in document order, excluding the
        // context itself.
        std::vector<NodeId> candidates;
        idc_collect_descendants(doc, context, candidates);
        for (NodeId d : candidates) {
            if (steps.empty()) {
                add(d);
                continue;
            }
            // Chain from d upward, stopping below the context node; the last step is d's.
            bool ok = true;
            NodeId cur = d;
            // Steps are matched from the last one backwards, d first and then its ancestors; the
            // chain must stay strictly below the context, so for ".//a/b" a b whose parent a is
            // the context is rejected, since its a would be the context.
            for (std::size_t i = steps.size(); i-- > 0;) {
                if (cur == context || !idc_step_matches(doc, cur, steps[i])) {
                    ok = false;
                    break;
                }
                if (i > 0) {
                    OptNodeId parent = doc.nodes()[cur].parent;
                    // Steps remain, so a missing parent or one equal to the context means the
                    // chain would reach the context or above it.
                    if (!parent || *parent == context) {
                        ok = false;
                        break;
                    }
                    cur = *parent;
                }
            }
            if (ok) add(d);
        }
    }
    return result;
}

// Three forms: "." for the node's own text, "@name" for an attribute by local name, otherwise a
// child path walked like a selector.
IdcFieldResult idc_evaluate_field(const Document& doc, NodeId node, std::string_view field) {
    field = trim_white_space(field);
    // Deep text, trimmed; text that trims to nothing leaves value empty, which callers treat as a
    // missing field.
    auto self_value = [&]() {
        IdcFieldResult r;
        std::string text(trim_white_space(doc.text_content_deep(node)));
        if (!text.empty()) r.value = std::move(text);
        r.count = 1;
        r.node = node;
        return r;
    };
    if (field == ".") return self_value();
    if (field.starts_with("@")) {
        // Only the part before the first '|' is used, so "@id|@x" reads id alone.
        std::string_view name = field.substr(1);
        if (std::size_t bar = name.find('|'); bar != std::string_view::npos)
            name = name.substr(0, bar);
        IdcFieldResult r;
        r.node = node;
        if (const Element* e = doc.element(node)) {
            // Attributes are matched by local name in any namespace, so id and p:id both count;
            // the first one's value is kept and count reports them all.
            for (const Attribute& a : e->attributes) {
                if (a.name.local_name != name) continue;
                if (r.count == 0) r.value = std::string(a.value);
                ++r.count;
            }
        }
        return r;
    }
    // A field that is only "." steps after splitting reads the node's own text.
    std::vector<std::string_view> steps = path_steps(field);
    if (steps.empty()) return self_value();
    std::vector<NodeId> current{node};
    for (std::string_view step : steps) {
        current = matching_children(doc, current, step);
        // No matching child: no value and count 0.
        if (current.empty()) return IdcFieldResult{};
    }
    IdcFieldResult r;
    // The first matched node's text is taken even when several match; unlike the self case, an
    // empty text is still a present value, so two empty Code children collide.
    r.value = std::string(trim_white_space(doc.text_content_deep(current.front())));
    r.count = current.size();
    r.node = current.front();
    return r;
}

// Text with a colon that is neither first nor last is read as prefix:local; the nearest
// declaration of that prefix on the node or its ancestors gives "{uri}local", e.g. "p:Foo" under
// xmlns:p='urn:x' becomes "{urn:x}Foo". No colon or an undeclared prefix returns the trimmed text.
std::string idc_normalize_qname(const Document& doc, NodeId node, std::string_view value) {
    std::string_view v = trim_white_space(value);
    std::size_t colon = v.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == v.size())
        return std::string(v);
    std::string_view prefix = v.substr(0, colon);
    const auto& nodes = doc.nodes();
    // The start node is bounds-checked, and the walk ends past the root or at an id outside the
    // node table.
    for (OptNodeId cur = node < nodes.size() ? OptNodeId(node) : OptNodeId();
         cur && *cur < nodes.size(); cur = nodes[*cur].parent) {
        const Element* e = doc.element(*cur);
        if (!e) continue;
        for (const NamespaceDeclaration& d : e->namespace_declarations)
            if (d.prefix == prefix) return fmt::format("{{{}}}{}", d.uri, v.substr(colon + 1));
    }
    return std::string(v);
}

// Canonical form of an optional sign, digits and at most one point, or none: leading integer zeros
// and trailing fraction zeros go, so "-007.50" gives "-7.5". Exponents or a second point ("1e1",
// "1.2.3") give none.
std::optional<std::string> idc_parse_decimal(std::string_view text) {
    std::string_view t = trim_white_space(text);
    if (t.empty()) return std::nullopt;
    bool negative = false;
    if (t.front() == '-') {
        negative = true;
        t.remove_prefix(1);
    } else if (t.front() == '+') {
        t.remove_prefix(1);
    }
    // A sign alone has no digits.
    if (t.empty()) return std::nullopt;
    std::size_t point = t.find('.');
    std::string_view integer = t.substr(0, point);
    std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : t.substr(point + 1);
    auto digits = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!digits(integer) || !digits(fraction)) return std::nullopt;
    while (!integer.empty() && integer.front() == '0') integer.remove_prefix(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
    // An empty integer part becomes "0": ".5" gives "0.5" and "." gives "0".
    if (integer.empty()) integer = "0";
    // Zero of either sign and any spelling yields an unsigned "0", so "-0" equals "0".
    if (integer == "0" && fraction.empty()) return std::string("0");
    std::string out = negative ? "-" : "";
    out += integer;
    if (!fraction.empty()) {
        out += '.';
        out += fraction;
    }
    return out;
}

// Texts are equal as written, or when both parse as decimals with the same canonical form; "A01"
// and "A1" stay distinct, as do "1e1" and "10".
bool idc_values_equal(std::string_view a, std::string_view b) {
    if (a == b) return true;
    std::optional<std::string> da = idc_parse_decimal(a);
    if (!da) return false;
    std::optional<std::string> db = idc_parse_decimal(b);
    return db && *da == *db;
}

// Two passes: keys and uniques first fill table by name, then keyrefs look up their referred rows,
// so a keyref may precede the constraint it refers to. A later constraint with the same name
// replaces the earlier rows.
void evaluate_identity_constraints(const Document& doc, NodeId context,
                                   const std::vector<IdentityConstraint>& constraints,
                                   std::vector<ValidationError>& out) {
    using Rows = std::vector<std::vector<std::string>>;
    std::map<std::string, Rows> table;

    // The tuple of one selected node; none when a value is missing (or, for a key checking
    // counts, when a field selects several nodes: reported here).
    auto tuple_of = [&](const IdentityConstraint& k, NodeId n,
                        bool check_count) -> std::optional<std::vector<std::string>> {
        std::vector<std::string> tuple;
        std::vector<NodeId> value_nodes;
        bool missing = false;
        for (const std::string& field : k.fields) {
            IdcFieldResult r = idc_evaluate_field(doc, n, field);
            // Only keys reject a field that selects several nodes; unique and keyref use the first
            // value.
            if (check_count && r.count >= 2) {
                out.push_back(make_finding(
                    doc, n,
                    fmt::format("Key '{}': field '{}' selects {} nodes for element '{}' (must "
                                "select at most one)",
                                k.name, field, r.count, local_name_of(doc, n))));
                return std::nullopt;
            }
            // Placeholder entries keep tuple and value_nodes aligned; the loop continues, so a
            // later field selecting several nodes on a key is reported instead of the missing one.
            if (!r.value) {
                missing = true;
                tuple.emplace_back();
                value_nodes.push_back(n);
                continue;
            }
            tuple.push_back(std::move(*r.value));
            // The namespace scope of a value: the element for an attribute, the matched child for
            // a child path.
            value_nodes.push_back(r.node.value_or(n));
        }
        if (missing) {
            if (check_count)
                out.push_back(
                    make_finding(doc, n,
                                 fmt::format("Key '{}': field value missing for element '{}'",
                                             k.name, local_name_of(doc, n))));
            return std::nullopt;
        }
        // Prefixes resolve only once every field has a value, each from its own node's scope.
        for (std::size_t i = 0; i < tuple.size(); ++i)
            tuple[i] = idc_normalize_qname(doc, value_nodes[i], tuple[i]);
        return tuple;
    };

    for (const IdentityConstraint& k : constraints) {
        if (k.kind == IdentityConstraintKind::KeyRef) continue;
        bool is_key = k.kind == IdentityConstraintKind::Key;
        Rows rows;
        for (NodeId n : idc_select_nodes(doc, context, k.selector)) {
            std::optional<std::vector<std::string>> tuple = tuple_of(k, n, is_key);
            if (!tuple) continue;
            // A duplicate is reported at the later node with its own normalized values and is not
            // stored: "01" then "1.0" reports ["1.0"].
            if (contains_row(rows, *tuple)) {
                out.push_back(make_finding(
                    doc, n,
                    fmt::format("{} '{}': duplicate value {}", is_key ? "Key" : "Unique", k.name,
                                list_form(*tuple))));
                continue;
            }
            rows.push_back(std::move(*tuple));
        }
        table[k.name] = std::move(rows);
    }
    for (const IdentityConstraint& r : constraints) {
        // A keyref without refer or with an unknown name is skipped without a finding.
        if (r.kind != IdentityConstraintKind::KeyRef || !r.refer) continue;
        auto it = table.find(*r.refer);
        if (it == table.end()) continue;
        for (NodeId n : idc_select_nodes(doc, context, r.selector)) {
            std::optional<std::vector<std::string>> tuple = tuple_of(r, n, false);
            // A keyref row with a missing field is skipped silently, since count checking is off
            // for it.
            if (!tuple || contains_row(it->second, *tuple)) continue;
            out.push_back(make_finding(
                doc, n,
                fmt::format("KeyRef '{}': no matching key value {} in referred constraint '{}'",
                            r.name, list_form(*tuple), *r.refer)));
        }
    }
}

}  // namespace pelvane::xml::xsd
