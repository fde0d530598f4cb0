// A library with resources but no package information, whose code would leave a trace if
// it ran: the loader must refuse it before opening it.
#include <cstdlib>

namespace {
__attribute__((constructor)) void LeaveATrace() { ::setenv("NOTAPACKAGE_RAN", "1", 1); }
}  // namespace
