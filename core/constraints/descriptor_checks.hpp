// The core checks on the EssenceDescriptorList: SourceEncoding resolution, the empty list, WAVE
// PCM channel and soundfield rules (ST 377-4), timed-text rates and languages, the signature
// notice and descriptors no resource uses.
#pragma once

#include "core/constraints/check_context.hpp"

namespace pelvane::constraints {

void check_source_encodings(CheckContext& context);
void check_descriptor_list_not_empty(CheckContext& context);
void check_wave_pcm_descriptors(CheckContext& context);
void check_timed_text_descriptors(CheckContext& context);
void check_signature_notice(CheckContext& context);
void check_unreferenced_descriptors(CheckContext& context);

// The expected channel count of a soundfield group symbol; 0 for symbols without one.
std::uint32_t expected_channel_count(const types::McaTagSymbol& symbol);

}  // namespace pelvane::constraints
