// Compiled patterns kept by pattern text, so a schema's patterns compile once per process.
#include "xml/xsd_regex/regex.hpp"

namespace pelvane::xml::xsd_regex {

std::shared_ptr<const CompileResult> RegexCache::get(std::string_view pattern) {
    {
        std::lock_guard lock(mutex_);
        if (auto it = entries_.find(std::string(pattern)); it != entries_.end()) return it->second;
    }
    // Compiled outside the lock: a long pattern must not hold up other threads.
    auto compiled = std::make_shared<const CompileResult>(XsdRegex::compile(pattern));
    std::lock_guard lock(mutex_);
    if (entries_.size() >= capacity_) entries_.clear();
    return entries_.emplace(std::string(pattern), std::move(compiled)).first->second;
}

std::size_t RegexCache::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

}  // namespace pelvane::xml::xsd_regex
