// Placeholder until the form data codecs land: every reader refuses its input.
#include "FormData.h"

namespace FormData {

TFormObject ReadBinary(Classes::TStream&) { throw Classes::EInvalidImage(); }
void WriteBinary(const TFormObject&, Classes::TStream&) { throw Classes::EInvalidImage(); }
TFormObject ReadText(Classes::TStream&) { throw Classes::EInvalidImage(); }
void WriteText(const TFormObject&, Classes::TStream&) { throw Classes::EInvalidImage(); }
void ObjectBinaryToText(Classes::TStream&, Classes::TStream&) { throw Classes::EInvalidImage(); }
void ObjectTextToBinary(Classes::TStream&, Classes::TStream&) { throw Classes::EInvalidImage(); }
void ObjectResourceToText(Classes::TStream&, Classes::TStream&) { throw Classes::EInvalidImage(); }
void ObjectTextToResource(Classes::TStream&, Classes::TStream&) { throw Classes::EInvalidImage(); }

}  // namespace FormData
