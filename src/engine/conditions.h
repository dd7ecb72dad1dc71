// The IF conditions: a machine or installation-state keyword, or a comparison
// of a variable or a measurement with a value.
#pragma once

#include <span>
#include <string>

namespace engine {

/// Answers the condition of an IF line. `words` are the line's words as the
/// line executor split them after marking and substitution: words[0] is "IF",
/// words[1] the subject, words[2] the operator code or argument. A condition
/// that cannot be made sense of is a fatal script error.
bool EvaluateIf(std::span<const std::string> words);

}  // namespace engine
