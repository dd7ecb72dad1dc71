// Outside input quoted in a message: a key script, a machine profile or a
// drive event may hold anything, megabytes of it or binary bytes, and the
// message that names the fault must stay one short, readable line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace common {

/// The characters of a message excerpt at most (before "...").
constexpr size_t kExcerptLength = 40;

/// At most kExcerptLength characters of text, cut with "..." after them;
/// a byte outside printable ASCII is shown as \xNN (and counts as one).
std::string Excerpt(std::string_view text);

}  // namespace common
