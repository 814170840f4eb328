// The IMF value types and their lenient field readers in one include. Enumerations with a free
// text (MarkerLabel, VideoCodec, ...) are a `kind` plus a `text` that only Other/Unknown fills.
#pragma once

#include "core/cpl/types/edit_rate.hpp"
#include "core/cpl/types/imf_type_error.hpp"
#include "core/cpl/types/labels.hpp"
#include "core/cpl/types/language.hpp"
#include "core/cpl/types/readers.hpp"
#include "core/cpl/types/text.hpp"
#include "core/cpl/types/ul.hpp"
#include "core/cpl/types/uuid.hpp"
