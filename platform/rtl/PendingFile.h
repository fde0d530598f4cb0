// A file written beside its destination and moved over it only once it is complete, so that
// a failed or interrupted writer leaves the destination as it was. Knows nothing of what is
// written.
#pragma once

#include <memory>
#include <string>

#include <sys/types.h>

#include "Classes.h"

namespace PendingFile {

// Made before anything is written; a destination that cannot be made fails here with
// "Cannot create file %s" and the system's reason.
//
// The new file has no name until Commit where the file system allows that, so that a
// process killed while writing leaves nothing behind; elsewhere it has a hidden name beside
// the destination, removed on SIGINT, SIGTERM and SIGHUP.
//
// A destination that is a device or a pipe cannot be replaced and is written in place. So
// is a regular file in a folder that takes no new file: the write then first reserves the
// page's room and locks the file, so that a full disk or a second writer leaves the old
// page as it was; only a kill during that write can leave part of each.
//
// Links on the way to the destination are followed by the kernel's rule for protected
// links, whatever the system's setting: in a sticky folder that everyone may write, only a
// link of our own or of the folder's owner. The file a link names is replaced, not the link.
class TFolder;

// What a destination may be: any file (a device or a pipe written in place, as for a page
// the user names), or only a regular file, for files that a run places into a folder of its
// own, where a pipe would stop the run until someone reads it.
enum TDestKinds : unsigned char { dkAnyFile, dkRegularFile };

class TPendingFile {
public:
  explicit TPendingFile(const std::string& Dest, TDestKinds Kinds = dkAnyFile);
  // The same for a destination inside a folder already found (many pages in one folder tree):
  // Path, relative to Folder, is walked from it; Dest names the page in messages.
  TPendingFile(const std::string& Dest, const TFolder& Folder, const std::string& Path,
               TDestKinds Kinds = dkRegularFile);
  // The same for a destination that the caller knows is not there (a folder it made holds
  // nothing but what it put there): Name, a name in Folder, is not looked for, and the new
  // file is given it at Commit, which raises ENameTaken, leaving nothing behind, where
  // something has taken the name since. Folder must stay open until the file is committed
  // or given up.
  struct TNewName {};
  TPendingFile(const std::string& Dest, const TFolder& Folder, const std::string& Name, TNewName);
  ~TPendingFile();  // gives the new file up unless it was committed
  TPendingFile(const TPendingFile&) = delete;
  TPendingFile& operator=(const TPendingFile&) = delete;

  Classes::TStream& Stream() { return *FStream; }
  // Ends the writing; a failure here means the data may not be on disk ("Stream write
  // error"). The new file stays pending until Commit.
  void Close();
  // Gives up writing, on a path that is failing anyway.
  void CloseQuietly() noexcept;
  // Ends the writing if that has not happened and puts the file in the destination's place.
  void Commit();
  bool InPlace() const { return FInPlace; }

private:
  TPendingFile(const std::string& Dest, int Base, const std::string& Path, TDestKinds Kinds, bool NewName = false);
  void Discard() noexcept;
  [[noreturn]] void RaiseCreateError(int ErrorCode) const;
  [[noreturn]] void RaiseNameTaken();
  [[noreturn]] void RaiseNotAFile(mode_t Mode) const;
  void NameNewFile(std::string& Name);

  std::string FDest;
  std::string FName;       // the destination's name in FFolder
  std::string FTempName;   // the new file's hidden name in FFolder, once it has one
  int FFolder = -1;
  bool FFolderBorrowed = false;  // FFolder is the caller's, not closed here
  bool FNewName = false;         // made for a name known not to be there
  int FHandle = -1;
  bool FUnnamed = false;   // made with O_TMPFILE: linked into FFolder only at Commit
  bool FInPlace = false;
  bool FCutAtClose = false;  // written over an old file that may be longer
  bool FReplaces = false;    // a file stood at the destination when the new one was made
  bool FFinished = false;    // Close succeeded
  bool FCommitted = false;
  int FSignalSlot = -1;
  std::unique_ptr<Classes::THandleStream> FStream;
};

// A folder found by the same rule for links, held open so that the pages inside it are found
// from it rather than by walking its path again for each. "Cannot open file %s" with the
// system's reason when it cannot be had.
class TFolder {
public:
  explicit TFolder(const std::string& Path);
  // A folder inside Base: a relative Path is walked from it.
  TFolder(const TFolder& Base, const std::string& Path);
  ~TFolder();
  TFolder(const TFolder&) = delete;
  TFolder& operator=(const TFolder&) = delete;
  int Handle() const { return FHandle; }

private:
  void Open(int Base, const std::string& Path);
  int FHandle = -1;
};

// Raised by Commit of a page made for a name known not to be there, when something has taken
// the name since.
class ENameTaken : public Classes::EFCreateError {
public:
  using EFCreateError::EFCreateError;
};

// A link whose target does not exist; it stands for an existing destination all the same.
bool IsDanglingLink(const std::string& Name);

// Off: new files are named at once, as on a file system without unnamed files (for tests).
void SetUnnamedFiles(bool Allowed);

}  // namespace PendingFile
