// The desktop's clipboard, for text: what a program copies there any other program may paste,
// and the other way round. Text goes through the system's code page both ways.
#pragma once

#include <string>

namespace Clipbrd {

class TClipboard {
public:
  // The text on the clipboard; "" when it holds none.
  std::string AsText() const;
  void SetAsText(const std::string& Value);
  bool HasText() const;
  void Clear();
};

// The one clipboard of the program; needs the application.
TClipboard& Clipboard();

}  // namespace Clipbrd
