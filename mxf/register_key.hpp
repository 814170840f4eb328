// The key under which the registers know a label. A UL compares without its register version
// byte (byte index 7): a writer that stamps another version still names the same entry. The
// root search, the dictionary lookups and the class members all go through this one rule.
#pragma once

#include "mxf/auid.hpp"

namespace pelvane::mxf {

inline Auid register_key(const Auid& label) {
    if (!label.is_ul()) return label;
    Auid key = label;
    key.bytes[7] = 0;
    return key;
}

inline bool same_register_entry(const Auid& a, const Auid& b) {
    return register_key(a) == register_key(b);
}

}  // namespace pelvane::mxf
