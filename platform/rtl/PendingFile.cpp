#include "PendingFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "SysUtils.h"

namespace PendingFile {

namespace {

// A new file named Prefix and six random characters, made with the permissions a new file
// gets (the process's umask applies, as for any other file it creates).
int CreateUnique(const std::string& Prefix, std::string& Name) {
  static constexpr char characters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::uint64_t random = 0;
    if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != sizeof random)
      random = static_cast<std::uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(::time(nullptr)) ^
               static_cast<std::uint64_t>(attempt) << 40;
    Name = Prefix;
    for (int i = 0; i < 6; ++i, random /= 62) Name += characters[random % 62];
    int handle;
    do handle = ::open(Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    while (handle < 0 && errno == EINTR);
    if (handle >= 0 || errno != EEXIST) return handle;
  }
  return -1;
}

}  // namespace

TPendingFile::TPendingFile(const std::string& Dest) : FDest(Dest) {
  if (Dest.empty()) RaiseCreateError();
  FTarget = Dest;
  struct stat info;
  if (::lstat(Dest.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    // Replace what the link points to, not the link; a link to nothing yet makes its file.
    if (char* resolved = ::realpath(Dest.c_str(), nullptr)) {
      FTarget = resolved;
      std::free(resolved);
    } else if (errno == ENOENT) {
      char link[PATH_MAX];
      ssize_t length = ::readlink(Dest.c_str(), link, sizeof link);
      if (length > 0 && length < static_cast<ssize_t>(sizeof link)) {
        FTarget.assign(link, static_cast<std::size_t>(length));
        std::size_t slash = Dest.rfind('/');
        if (FTarget[0] != '/' && slash != std::string::npos) FTarget.insert(0, Dest, 0, slash + 1);
      }
    }
  }
  bool exists = ::stat(FTarget.c_str(), &info) == 0;
  if (exists && S_ISDIR(info.st_mode)) RaiseCreateError();
  if (exists && !S_ISREG(info.st_mode)) {
    FHandle = ::open(FTarget.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (FHandle < 0) RaiseCreateError();
    FInPlace = true;
  } else {
    // A file that we may not write is not replaced behind its back.
    if (exists && ::faccessat(AT_FDCWD, FTarget.c_str(), W_OK, AT_EACCESS) != 0) RaiseCreateError();
    std::size_t slash = FTarget.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : FTarget.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? FTarget : FTarget.substr(slash + 1);
    FHandle = CreateUnique(folder + "." + name + ".", FTempName);
    if (FHandle < 0 && exists) {
      FTempName.clear();
      FHandle = ::open(FTarget.c_str(), O_WRONLY | O_CLOEXEC);
      FInPlace = FCutAtClose = true;
    }
    if (FHandle < 0) RaiseCreateError();
    FReplaces = exists;
    if (exists && !FInPlace) {
      // The new file takes the place of the old one, with its permissions and, where we may, its owner.
      [[maybe_unused]] int owned = ::fchown(FHandle, info.st_uid, info.st_gid);
      ::fchmod(FHandle, info.st_mode & 07777);
    }
  }
  try {
    FStream = std::make_unique<Classes::THandleStream>(FHandle);
  } catch (...) {
    Discard();
    throw;
  }
}

TPendingFile::~TPendingFile() { Discard(); }

void TPendingFile::Close() {
  if (FHandle < 0) return;
  int handle = FHandle;
  FHandle = -1;
  bool cut = !FCutAtClose || ::ftruncate(handle, ::lseek(handle, 0, SEEK_CUR)) == 0;
  if (::close(handle) != 0 || !cut) throw Classes::EWriteError();
}

void TPendingFile::CloseQuietly() noexcept {
  if (FHandle >= 0) ::close(FHandle);
  FHandle = -1;
}

void TPendingFile::Commit() {
  Close();
  if (!FInPlace) {
    // Swapping the new file with the old one, then removing the old one, replaces it as
    // atomically as renaming over it, but without the flush that ext4 forces on a file
    // renamed over another (which costs more than a whole conversion); the new file is then
    // written back like any other.
    if (FReplaces && ::renameat2(AT_FDCWD, FTempName.c_str(), AT_FDCWD, FTarget.c_str(), RENAME_EXCHANGE) == 0) {
      FCommitted = true;
      ::unlink(FTempName.c_str());
      return;
    }
    if (::rename(FTempName.c_str(), FTarget.c_str()) != 0) RaiseCreateError();
  }
  FCommitted = true;
}

void TPendingFile::Discard() noexcept {
  CloseQuietly();
  if (!FCommitted && !FTempName.empty()) ::unlink(FTempName.c_str());
}

void TPendingFile::RaiseCreateError() const {
  throw Classes::EFCreateError(SysUtils::Format("Cannot create file %s", {FDest}));
}

}  // namespace PendingFile
