// The IMF value types and their lenient field readers in one include. Enumerations with a free
// text (MarkerLabel, VideoCodec, ...) are a `kind` plus a `text` that only Other/Unknown fills.
#pragma once

#include "core/types/edit_rate.hpp"
#include "core/types/imf_type_error.hpp"
#include "core/types/labels.hpp"
#include "core/types/language.hpp"
#include "core/types/readers.hpp"
#include "core/types/text.hpp"
#include "core/types/ul.hpp"
#include "core/types/uuid.hpp"
