// Durations as kovrelctl's options take them: seconds, tenths allowed.
#ifndef KOVREL_CTL_SECONDS_TEXT_H_
#define KOVREL_CTL_SECONDS_TEXT_H_

#include <chrono>
#include <optional>
#include <string>

namespace kovrel {

/// "2", "0.5", "1.2" as a duration; nothing for any other text: no sign, no
/// exponent, no NaN or infinity, at most one digit after the point, and
/// nothing beyond 10^8 seconds.
std::optional<std::chrono::milliseconds> ParseSeconds(const std::string& text);

/// A duration of whole tenths as ParseSeconds reads it back: "30", "0.5".
std::string SecondsText(std::chrono::milliseconds duration);

}  // namespace kovrel

#endif  // KOVREL_CTL_SECONDS_TEXT_H_
