// hvterminfo's -d: a session is shown when its display text begins with
// the filter, so ":1" also selects ":10" to ":19" and ":1 (name)".
#pragma once

#include <optional>
#include <string>

#include "records/session_record.h"

// No filter selects every record; the text is never read past its field.
bool display_selected(const SessionRecord& record, const std::optional<std::string>& filter);
