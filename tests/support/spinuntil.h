// Runs the event loop (a nested one inside a callback) until done() or the
// limit; false at the limit.
#pragma once

#include <functional>

namespace korva::test
{

bool spinUntil(const std::function<bool()>& done, int limitMs = 10000);

} // namespace korva::test
