// The desktop's clipboard, in its text form: what a control copies for another program and
// takes back from one. Text is in the system's code page here and converted at the Qt side.
#pragma once

#include <string>

namespace Clipbrd {

class TClipboard {
public:
  // Empty when the clipboard holds no text.
  std::string AsText() const;
  void SetAsText(const std::string& Value);
  bool HasText() const;
};

// The one clipboard of the process.
TClipboard& Clipboard();

}  // namespace Clipbrd
