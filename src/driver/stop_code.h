// How a step of a run ends it: the exit code, once the step has printed
// why (on standard output, with the reasons on standard error); empty when
// the run goes on.
#pragma once

#include <optional>

namespace triemill {

using StopCode = std::optional<int>;

}  // namespace triemill
