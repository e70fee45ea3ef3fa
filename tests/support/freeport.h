#pragma once

#include <QtGlobal>

namespace korva::test
{

// A TCP port on 127.0.0.1 that was free a moment ago (the system picked it for a
// socket that is closed again), or 0 if none could be had. Another process may take
// it before the caller binds it, so servers started on it should retry on failure.
quint16 findFreePort();

} // namespace korva::test
