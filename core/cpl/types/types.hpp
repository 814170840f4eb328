// IMF value types and their lenient text readers, in namespace pelvane::cpl.
//
// Usage:
//   auto id = pelvane::cpl::ImfUuid::parse("urn:uuid:0f3c4a52-...");   // expected<ImfUuid,
//   ImfTypeError> if (!id) return fail(id.error().message());                          // exact
//   user-facing text auto rate = pelvane::cpl::de_optional_edit_rate("24000/1001");     //
//   expected<optional<EditRate>> auto codec = pelvane::cpl::de_optional_ul_type<VideoCodec>(text);
//   // optional<VideoCodec> fmt::format("{}", *id); nlohmann::ordered_json j = *codec;           //
//   text and JSON forms
// Enumerations with a free text (MarkerLabel, ContentKind, McaTagSymbol, VideoCodec, ...) are a
// `kind` plus a `text` that only the Other/Unknown kind fills.
#pragma once

#include "core/cpl/types/edit_rate.hpp"
#include "core/cpl/types/imf_type_error.hpp"
#include "core/cpl/types/labels.hpp"
#include "core/cpl/types/language.hpp"
#include "core/cpl/types/readers.hpp"
#include "core/cpl/types/text.hpp"
#include "core/cpl/types/ul.hpp"
#include "core/cpl/types/uuid.hpp"
