// The first source of the package, so that its description opens the read-only data.
#include "Verr400.h"

namespace Verr400 {

const char Description[] = "VerrTools Components Package by Tomas Verr\xE8";

}  // namespace Verr400
