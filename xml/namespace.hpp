// Scoped namespace bindings, used while parsing and by the schema reader to resolve QName values.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pelvane::xml {

class Document;

inline constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
inline constexpr std::string_view kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";
inline constexpr std::string_view kXsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";

// Texts are views: they must stay valid while the resolver is used (a Document's texts do).
class NamespaceResolver {
  public:
    NamespaceResolver();

    void push_scope();
    void declare(std::string_view prefix, std::string_view uri);
    std::optional<std::string_view> resolve(std::string_view prefix) const;
    std::optional<std::string_view> resolve_default() const;
    void pop_scope();

    std::size_t scope_count() const { return scope_starts_.size(); }

  private:
    // Bindings of all scopes, innermost last; scope_starts_ gives where each scope begins.
    std::vector<std::pair<std::string_view, std::string_view>> bindings_;
    std::vector<std::size_t> scope_starts_;
    // Once there are many bindings, an index from prefix to its bindings (latest last) keeps
    // lookups constant-time; small resolvers scan the list.
    std::unordered_map<std::string_view, std::vector<std::size_t>> index_;
    bool indexed_ = false;
    void build_index();
};

NamespaceResolver build_resolver_for_node(const Document& document, std::size_t node);

}  // namespace pelvane::xml
