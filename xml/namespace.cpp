// Namespace scopes: a flat binding list with scope marks, searched innermost and latest first.
#include "xml/namespace.hpp"

#include "xml/dom.hpp"

namespace pelvane::xml {

// The outermost scope starts at 0 and holds the two predefined bindings. pop_scope never removes
// that scope, so "xml" and "xmlns" always resolve.
NamespaceResolver::NamespaceResolver() {
    scope_starts_.push_back(0);
    bindings_.emplace_back("xml", kXmlNamespace);
    bindings_.emplace_back("xmlns", kXmlnsNamespace);
}

namespace {
constexpr std::size_t kIndexThreshold = 32;
}

// Indexes every binding in list order, so each prefix's vector ends with its latest binding, which
// is the one resolve returns.
void NamespaceResolver::build_index() {
    indexed_ = true;
    for (std::size_t i = 0; i < bindings_.size(); ++i) index_[bindings_[i].first].push_back(i);
}

void NamespaceResolver::push_scope() {
    scope_starts_.push_back(bindings_.size());
}

// Binding the xmlns prefix, binding xml to any other URI, or binding the xmlns namespace is
// dropped without an error. The parser reports the two prefix cases itself. The index is built
// once there are more than 32 bindings.
void NamespaceResolver::declare(std::string_view prefix, std::string_view uri) {
    if (scope_starts_.empty()) return;
    if (prefix == "xmlns") return;
    if (prefix == "xml" && uri != kXmlNamespace) return;
    if (uri == kXmlnsNamespace) return;
    bindings_.emplace_back(prefix, uri);
    if (indexed_)
        index_[prefix].push_back(bindings_.size() - 1);
    else if (bindings_.size() > kIndexThreshold)
        build_index();
}

// The latest binding wins, so an inner declaration shadows an outer one. The empty prefix looks up
// the default namespace.
std::optional<std::string_view> NamespaceResolver::resolve(std::string_view prefix) const {
    if (indexed_) {
        auto it = index_.find(prefix);
        if (it == index_.end() || it->second.empty()) return std::nullopt;
        return bindings_[it->second.back()].second;
    }
    for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it)
        if (it->first == prefix) return it->second;
    return std::nullopt;
}

// A default bound to an empty URI (xmlns="") counts as no default namespace.
std::optional<std::string_view> NamespaceResolver::resolve_default() const {
    auto uri = resolve("");
    if (!uri || uri->empty()) return std::nullopt;
    return uri;
}

// Popped bindings are the newest of their prefixes, so pop_back on each index vector removes
// exactly them. Once built, the index stays in use.
void NamespaceResolver::pop_scope() {
    if (scope_starts_.size() <= 1) return;
    if (indexed_)
        for (std::size_t i = scope_starts_.back(); i < bindings_.size(); ++i)
            index_[bindings_[i].first].pop_back();
    bindings_.resize(scope_starts_.back());
    scope_starts_.pop_back();
}

// Collects the node's ancestors up to the root, then replays their declarations outermost first,
// one scope per element. An out-of-range node yields only the predefined bindings.
NamespaceResolver build_resolver_for_node(const Document& document, std::size_t node) {
    NamespaceResolver r;
    std::vector<NodeId> chain;
    for (OptNodeId cur = node < document.size() ? OptNodeId(node) : OptNodeId();
         cur && *cur < document.size(); cur = document.nodes()[*cur].parent)
        chain.push_back(*cur);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const Element* e = document.element(*it);
        if (!e) continue;
        r.push_scope();
        for (const NamespaceDeclaration& d : e->namespace_declarations) r.declare(d.prefix, d.uri);
    }
    return r;
}

}  // namespace pelvane::xml
