#include "PendingFile.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>

#include "SysUtils.h"

namespace PendingFile {

namespace {

void CloseHandle(int& Handle) noexcept {
  if (Handle >= 0) ::close(Handle);
  Handle = -1;
}

// ---- Hidden names removed when the process is told to stop

// A fixed table, so that the handler touches nothing a signal may have interrupted.
struct TSignalSlot {
  volatile sig_atomic_t Used;
  int Folder;
  char Name[NAME_MAX + 1];
};
constexpr int SignalSlots = 8;
TSignalSlot Slots[SignalSlots];
constexpr int CleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction PreviousActions[3];
bool HandlerInstalled = false;

void RemovePendingNames(int Signal) {
  for (TSignalSlot& slot : Slots)
    if (slot.Used) ::unlinkat(slot.Folder, slot.Name, 0);
  for (int i = 0; i < 3; ++i)
    if (CleanedSignals[i] == Signal) ::sigaction(Signal, &PreviousActions[i], nullptr);
  ::raise(Signal);
}

int RegisterName(int Folder, const std::string& Name) {
  if (Name.size() > NAME_MAX) return -1;
  if (!HandlerInstalled) {
    HandlerInstalled = true;
    struct sigaction action {};
    action.sa_handler = RemovePendingNames;
    sigemptyset(&action.sa_mask);
    for (int signal : CleanedSignals) sigaddset(&action.sa_mask, signal);
    for (int i = 0; i < 3; ++i) {
      ::sigaction(CleanedSignals[i], nullptr, &PreviousActions[i]);
      // A signal the process ignores (a job started with nohup) stays ignored.
      if (PreviousActions[i].sa_handler != SIG_IGN) ::sigaction(CleanedSignals[i], &action, nullptr);
    }
  }
  for (int i = 0; i < SignalSlots; ++i) {
    if (Slots[i].Used) continue;
    std::memcpy(Slots[i].Name, Name.c_str(), Name.size() + 1);
    Slots[i].Folder = Folder;
    Slots[i].Used = 1;
    return i;
  }
  return -1;
}

void UnregisterName(int& Slot) noexcept {
  if (Slot >= 0) Slots[Slot].Used = 0;
  Slot = -1;
}

// ---- Finding the destination

// The kernel's rule for protected links: in a sticky folder that everyone may write, a
// link planted by someone else must not steer what we write.
bool MayFollow(int Folder, const struct stat& Link) {
  struct stat folder;
  if (::fstat(Folder, &folder) != 0) return false;
  bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
  return !shared || Link.st_uid == ::geteuid() || Link.st_uid == folder.st_uid;
}

void SplitPath(std::string_view Path, std::deque<std::string>& Parts) {
  std::deque<std::string> parts;
  for (std::size_t at = 0; at <= Path.size();) {
    std::size_t slash = std::min(Path.find('/', at), Path.size());
    if (slash > at) parts.emplace_back(Path.substr(at, slash - at));
    at = slash + 1;
  }
  Parts.insert(Parts.begin(), parts.begin(), parts.end());
}

// Walks Path one name at a time through folder descriptors, following each link itself, so
// that what was checked is what is opened. Returns 0 with the folder and the last name, and
// whether something other than a link stands there; otherwise an errno value.
// A relative Path is walked from Base where one is given (its handle stays the caller's).
int Resolve(const std::string& Path, int& Folder, std::string& Name, struct stat& Found, bool& Exists, int Base = -1) {
  if (Path.empty()) return ENOENT;
  if (Path.back() == '/') return EISDIR;
  Folder = Path[0] != '/' && Base >= 0 ? ::fcntl(Base, F_DUPFD_CLOEXEC, 0)
                                       : ::open(Path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (Folder < 0) return errno;
  std::deque<std::string> parts;
  SplitPath(Path, parts);
  int links = 0;
  while (!parts.empty()) {
    std::string part = std::move(parts.front());
    parts.pop_front();
    bool last = parts.empty();
    if (::fstatat(Folder, part.c_str(), &Found, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT || !last) return errno;
      Name = std::move(part);
      Exists = false;
      return 0;
    }
    if (S_ISLNK(Found.st_mode)) {
      if (!MayFollow(Folder, Found)) return EACCES;
      if (++links > 40) return ELOOP;
      char target[PATH_MAX];
      ssize_t length = ::readlinkat(Folder, part.c_str(), target, sizeof target);
      if (length <= 0 || length >= static_cast<ssize_t>(sizeof target)) return length == 0 ? ENOENT : ENAMETOOLONG;
      std::string_view link(target, static_cast<std::size_t>(length));
      if (last && link.back() == '/') return EISDIR;
      SplitPath(link, parts);
      if (link[0] == '/') {
        CloseHandle(Folder);
        Folder = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (Folder < 0) return errno;
      }
      if (parts.empty()) return EISDIR;  // a link to "/"
      continue;
    }
    if (last) {
      Name = std::move(part);
      Exists = true;
      return 0;
    }
    if (!S_ISDIR(Found.st_mode)) return ENOTDIR;
    int next = ::openat(Folder, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return errno;
    CloseHandle(Folder);
    Folder = next;
  }
  return EISDIR;  // nothing but "/" and empty names
}

std::string RandomSuffix(int Attempt) {
  static constexpr char characters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::uint64_t random = 0;
  if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != sizeof random)
    random = static_cast<std::uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(::time(nullptr)) ^
             static_cast<std::uint64_t>(Attempt) << 40;
  std::string suffix;
  for (int i = 0; i < 6; ++i, random /= 62) suffix += characters[random % 62];
  return suffix;
}

// A hidden name beside Name for the new file; a long name is cut so that it still fits.
std::string HiddenName(const std::string& Name, int Attempt) {
  return "." + Name.substr(0, NAME_MAX - 8) + "." + RandomSuffix(Attempt);
}

std::string ProcName(int Handle) { return "/proc/self/fd/" + std::to_string(Handle); }

// Whether an unnamed file can be linked in through /proc: asked once it has worked, since
// /proc stays where it is while the process runs.
bool CanLinkThroughProc(int Handle) {
  static std::atomic<bool> works{false};
  if (works.load(std::memory_order_relaxed)) return true;
  if (::access(ProcName(Handle).c_str(), F_OK) != 0) return false;
  works.store(true, std::memory_order_relaxed);
  return true;
}

// ---- Writing in place

// Reserves the room of each write and locks the file before the first, so that neither a
// full disk nor a second writer can leave a page that is part old, part new.
class TReservingStream : public Classes::THandleStream {
public:
  using THandleStream::THandleStream;

  std::int64_t Write(const void* Buffer, std::int64_t Count) override {
    if (Count <= 0) return 0;
    if (!FLocked) {
      int locked;
      do locked = ::flock(FHandle, LOCK_EX);
      while (locked != 0 && errno == EINTR);
      FLocked = true;  // a file system without locks is written as before
    }
    off_t at = ::lseek(FHandle, 0, SEEK_CUR);
    if (at < 0) return 0;
    // The reservation keeps the file's size, so the file-size limit is checked here.
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<std::uint64_t>(at) + static_cast<std::uint64_t>(Count) > limit.rlim_cur) {
      errno = EFBIG;
      return 0;
    }
    if (::fallocate(FHandle, FALLOC_FL_KEEP_SIZE, at, Count) != 0 && errno != EOPNOTSUPP && errno != ENOSYS) return 0;
    return THandleStream::Write(Buffer, Count);
  }

private:
  bool FLocked = false;
};

}  // namespace

namespace {
bool UnnamedFiles = true;
}

void SetUnnamedFiles(bool Allowed) { UnnamedFiles = Allowed; }

bool IsDanglingLink(const std::string& Name) {
  struct stat info;
  return ::lstat(Name.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && ::stat(Name.c_str(), &info) != 0 &&
         errno == ENOENT;
}

TFolder::TFolder(const std::string& Path) { Open(-1, Path); }

TFolder::TFolder(const TFolder& Base, const std::string& Path) { Open(Base.FHandle, Path); }

void TFolder::Open(int Base, const std::string& Path) {
  int folder = -1;
  std::string name;
  struct stat info;
  bool exists = false;
  // The folder as the "." inside it, so that a link to it may end in a slash.
  int error = Path.empty() ? ENOENT : Resolve(Path + "/.", folder, name, info, exists, Base);
  if (error == 0 && !exists) error = ENOENT;
  if (error == 0 && !S_ISDIR(info.st_mode)) error = ENOTDIR;
  if (error == 0) {
    FHandle = ::openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (FHandle < 0) error = errno;
  }
  CloseHandle(folder);
  if (error != 0) throw Classes::EFOpenError(SysUtils::Format("Cannot open file %s", {Path}), error);
}

TFolder::~TFolder() { CloseHandle(FHandle); }

TPendingFile::TPendingFile(const std::string& Dest, TDestKinds Kinds) : TPendingFile(Dest, -1, Dest, Kinds) {}

TPendingFile::TPendingFile(const std::string& Dest, const TFolder& Folder, const std::string& Path, TDestKinds Kinds)
    : TPendingFile(Dest, Folder.Handle(), Path, Kinds) {}

TPendingFile::TPendingFile(const std::string& Dest, const TFolder& Folder, const std::string& Name, TNewName)
    : TPendingFile(Dest, Folder.Handle(), Name, dkRegularFile, true) {}

TPendingFile::TPendingFile(const std::string& Dest, int Base, const std::string& Path, TDestKinds Kinds, bool NewName)
    : FDest(Dest) {
  struct stat info {};
  bool exists = false;
  if (NewName) {
    FFolder = Base;
    FFolderBorrowed = FNewName = true;
    FName = Path;
  } else if (int error = Resolve(Path, FFolder, FName, info, exists, Base)) {
    CloseHandle(FFolder);
    RaiseCreateError(error);
  }
  const bool regularOnly = Kinds == dkRegularFile;
  try {
    if (exists && S_ISDIR(info.st_mode)) RaiseCreateError(EISDIR);
    if (exists && !S_ISREG(info.st_mode) && regularOnly) RaiseNotAFile(info.st_mode);
    if (exists && !S_ISREG(info.st_mode)) {
      FHandle = ::openat(FFolder, FName.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
      if (FHandle < 0) RaiseCreateError(errno);
      FInPlace = true;
      FStream = std::make_unique<Classes::THandleStream>(FHandle);
      return;
    }
    // A file that we may not write is not replaced behind its back.
    if (exists && ::faccessat(FFolder, FName.c_str(), W_OK, AT_EACCESS) != 0) RaiseCreateError(errno);
    FHandle = UnnamedFiles ? ::openat(FFolder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666) : -1;
    int error = UnnamedFiles ? errno : EOPNOTSUPP;
    if (FHandle >= 0 && !CanLinkThroughProc(FHandle)) {
      CloseHandle(FHandle);  // no /proc to link it in through
      error = ENOENT;
    }
    if (FHandle >= 0) {
      FUnnamed = true;
    } else if (error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT) {
      // A file system without unnamed files.
      for (int attempt = 0; attempt < 100 && FHandle < 0; ++attempt) {
        FTempName = HiddenName(FName, attempt);
        do FHandle = ::openat(FFolder, FTempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        while (FHandle < 0 && errno == EINTR);
        error = errno;
        if (FHandle < 0 && error != EEXIST) break;
      }
      if (FHandle >= 0)
        FSignalSlot = RegisterName(FFolder, FTempName);
      else
        FTempName.clear();
    }
    if (FHandle < 0 && exists) {
      // Without blocking, so that a pipe put there since it was looked at fails here.
      FHandle = ::openat(FFolder, FName.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | (regularOnly ? O_NONBLOCK : 0));
      error = errno;
      struct stat opened;
      if (FHandle >= 0 && regularOnly && (::fstat(FHandle, &opened) != 0 || !S_ISREG(opened.st_mode))) {
        CloseHandle(FHandle);
        RaiseNotAFile(opened.st_mode);
      }
      if (FHandle >= 0 && regularOnly) ::fcntl(FHandle, F_SETFL, ::fcntl(FHandle, F_GETFL) & ~O_NONBLOCK);
      if (FHandle >= 0) FInPlace = FCutAtClose = true;
    }
    if (FHandle < 0) RaiseCreateError(error);
    FReplaces = exists;
    if (exists && !FInPlace) {
      // The new file takes the place of the old one, with its permissions and, where we may, its owner.
      [[maybe_unused]] int owned = ::fchown(FHandle, info.st_uid, info.st_gid);
      ::fchmod(FHandle, info.st_mode & 07777);
    }
    if (FInPlace)
      FStream = std::make_unique<TReservingStream>(FHandle);
    else
      FStream = std::make_unique<Classes::THandleStream>(FHandle);
  } catch (...) {
    Discard();
    throw;
  }
}

TPendingFile::~TPendingFile() { Discard(); }

void TPendingFile::Close() {
  if (FHandle < 0 || FFinished) return;
  // An unnamed file stays open: closing it would lose it. Its data is written all the same.
  if (FUnnamed) {
    FFinished = true;
    return;
  }
  int handle = FHandle;
  FHandle = -1;
  int error = 0;
  if (FCutAtClose && ::ftruncate(handle, ::lseek(handle, 0, SEEK_CUR)) != 0) error = errno;
  if (::close(handle) != 0 && error == 0) error = errno;
  if (error != 0) throw Classes::EWriteError(error);
  FFinished = true;
}

void TPendingFile::CloseQuietly() noexcept {
  if (!FFinished) CloseHandle(FHandle);
}

void TPendingFile::NameNewFile(std::string& Name) {
  std::string source = ProcName(FHandle);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = HiddenName(FName, attempt);
    if (::linkat(AT_FDCWD, source.c_str(), FFolder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      Name = std::move(name);
      return;
    }
    if (errno != EEXIST) break;
  }
  RaiseCreateError(errno);
}

void TPendingFile::Commit() {
  Close();
  if (FInPlace) {
    FCommitted = true;
    return;
  }
  if (FUnnamed) {
    // A new page takes its name at once; one that replaces a page gets a hidden name first.
    if (!FReplaces &&
        ::linkat(AT_FDCWD, ProcName(FHandle).c_str(), FFolder, FName.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      FCommitted = true;
      int error = ::close(FHandle) == 0 ? 0 : errno;
      FHandle = -1;
      if (error != 0) {
        ::unlinkat(FFolder, FName.c_str(), 0);
        throw Classes::EWriteError(error);
      }
      return;
    }
    if (FNewName && errno == EEXIST) RaiseNameTaken();
    NameNewFile(FTempName);
    FSignalSlot = RegisterName(FFolder, FTempName);
    int error = ::close(FHandle) == 0 ? 0 : errno;
    FHandle = -1;
    if (error != 0) throw Classes::EWriteError(error);
  }
  // Swapping the new file with the old one, then removing the old one, replaces it as
  // atomically as renaming over it, but without the flush that ext4 forces on a file
  // renamed over another (which costs more than a whole conversion); the new file is then
  // written back like any other.
  if (FReplaces && ::renameat2(FFolder, FTempName.c_str(), FFolder, FName.c_str(), RENAME_EXCHANGE) == 0) {
    FCommitted = true;
    ::unlinkat(FFolder, FTempName.c_str(), 0);
    UnregisterName(FSignalSlot);
    return;
  }
  if (FNewName) {
    if (::renameat2(FFolder, FTempName.c_str(), FFolder, FName.c_str(), RENAME_NOREPLACE) == 0) {
      FCommitted = true;
      UnregisterName(FSignalSlot);
      return;
    }
    if (errno == EEXIST) RaiseNameTaken();
  }
  if (::renameat(FFolder, FTempName.c_str(), FFolder, FName.c_str()) != 0) RaiseCreateError(errno);
  FCommitted = true;
  UnregisterName(FSignalSlot);
}

void TPendingFile::Discard() noexcept {
  CloseHandle(FHandle);
  if (!FCommitted && !FTempName.empty()) ::unlinkat(FFolder, FTempName.c_str(), 0);
  UnregisterName(FSignalSlot);
  if (!FFolderBorrowed) CloseHandle(FFolder);
}

void TPendingFile::RaiseNameTaken() {
  // What was written goes at once: the name stays the other file's.
  Discard();
  FTempName.clear();
  throw ENameTaken(SysUtils::Format("Cannot create file %s", {FDest}), EEXIST);
}

void TPendingFile::RaiseCreateError(int ErrorCode) const {
  throw Classes::EFCreateError(SysUtils::Format("Cannot create file %s", {FDest}), ErrorCode);
}

void TPendingFile::RaiseNotAFile(mode_t Mode) const {
  std::string kind = S_ISFIFO(Mode) ? "a named pipe" : S_ISSOCK(Mode) ? "a socket"
                     : S_ISCHR(Mode) || S_ISBLK(Mode) ? "a device" : "not a regular file";
  throw Classes::EFCreateError(SysUtils::Format("Cannot create file %s", {FDest}) + ": " + kind + ", not a file for a page",
                               0);
}

}  // namespace PendingFile
