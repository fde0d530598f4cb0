// A file written under a new name beside its destination and moved over it only once it
// is complete, so that a failed writer leaves the destination as it was. Knows nothing of
// what is written.
#pragma once

#include <memory>
#include <string>

#include "Classes.h"

namespace PendingFile {

// Made before anything is written; a destination that cannot be made fails here with
// "Cannot create file %s". A destination that is a device or a pipe cannot be replaced and
// is written in place; so is a file in a folder that takes no new file, cut to the new
// length once that is written. A link is followed: the file it names is replaced.
class TPendingFile {
public:
  explicit TPendingFile(const std::string& Dest);
  ~TPendingFile();  // removes the new file unless it was committed
  TPendingFile(const TPendingFile&) = delete;
  TPendingFile& operator=(const TPendingFile&) = delete;

  Classes::TStream& Stream() { return *FStream; }
  // Closes the file; a failure here means the data may not be on disk ("Stream write error").
  void Close();
  void CloseQuietly() noexcept;
  // Closes the file if still open and puts it in the destination's place.
  void Commit();

private:
  void Discard() noexcept;
  [[noreturn]] void RaiseCreateError() const;

  std::string FDest;
  std::string FTarget;
  std::string FTempName;
  int FHandle = -1;
  bool FInPlace = false;
  bool FCutAtClose = false;  // written over an old file that may be longer
  bool FReplaces = false;    // a file stood at FTarget when the new one was made
  bool FCommitted = false;
  std::unique_ptr<Classes::THandleStream> FStream;
};

}  // namespace PendingFile
