#include "Conversion.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "Convert.h"
#include "FormData.h"
#include "SysUtils.h"

namespace Conversion {

bool IsFormFile(std::string_view Source) { return SysUtils::SameText(SysUtils::ExtractFileExt(Source), ".dfm"); }

std::string ProposeDestName(std::string_view Source) {
  std::string ext = SysUtils::ExtractFileExt(Source);
  std::string dest(Source.substr(0, Source.size() - ext.size()));
  dest += '_';
  if (!ext.empty()) dest += ext.substr(1, 3);
  dest += ".HTM";
  return dest;
}

namespace {

// Reads a file in large blocks for the tokenizer, which asks for a few kilobytes at a time:
// one system call per block instead of one per window.
class TReadAheadStream : public Classes::TStream {
public:
  explicit TReadAheadStream(Classes::TStream& ASource) : FSource(ASource), FBlock(new char[BlockSize]) {}

  std::int64_t Read(void* Buffer, std::int64_t Count) override {
    char* target = static_cast<char*>(Buffer);
    std::int64_t done = 0;
    while (done < Count) {
      if (FStart == FEnd) {
        if (Count - done >= BlockSize) {
          std::int64_t got = FSource.Read(target + done, Count - done);
          return done + std::max<std::int64_t>(got, 0);
        }
        std::int64_t got = FSource.Read(FBlock.get(), BlockSize);
        if (got <= 0) break;
        FStart = 0;
        FEnd = got;
      }
      std::int64_t n = std::min(Count - done, FEnd - FStart);
      std::memcpy(target + done, FBlock.get() + FStart, static_cast<std::size_t>(n));
      FStart += n;
      done += n;
    }
    return done;
  }

  std::int64_t Write(const void*, std::int64_t) override { return 0; }

  std::int64_t Seek(std::int64_t Offset, Classes::TSeekOrigin Origin) override {
    if (Origin == Classes::soCurrent && Offset >= -FStart && Offset <= FEnd - FStart) {
      FStart += Offset;
      std::int64_t position = FSource.Seek(0, Classes::soCurrent);
      return position < 0 ? position : position - (FEnd - FStart);
    }
    std::int64_t unread = FEnd - FStart;
    FStart = FEnd = 0;
    if (Origin == Classes::soCurrent) Offset -= unread;
    return FSource.Seek(Offset, Origin);
  }

private:
  static constexpr std::int64_t BlockSize = 1 << 16;
  Classes::TStream& FSource;
  std::unique_ptr<char[]> FBlock;
  std::int64_t FStart = 0;
  std::int64_t FEnd = 0;
};

}  // namespace

TSourceInput::TSourceInput(std::string_view Source) {
  FFile = std::make_unique<Classes::TFileStream>(Source, Classes::fmOpenRead);
  // A folder opens like a file but reads as empty: refuse it rather than write an empty page.
  struct stat info;
  if (::fstat(FFile->Handle(), &info) == 0 && S_ISDIR(info.st_mode))
    throw Classes::EFOpenError(SysUtils::Format("Cannot open file %s", {Source}));
  if (IsFormFile(Source)) {
    FFormText = std::make_unique<Classes::TMemoryStream>();
    FormData::ObjectResourceToText(*FFile, *FFormText);
    FFormText->SetPosition(0);
  } else {
    FReadAhead = std::make_unique<TReadAheadStream>(*FFile);
  }
}

TSourceInput::~TSourceInput() = default;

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

// The page's new file, made beside the destination and moved over it once the page is
// complete. Removed if it never gets that far. A destination that is a device or a pipe
// cannot be replaced and is written in place instead; so is a page in a folder that takes
// no new file, cut to the new page's length once that is written.
class TPendingFile {
public:
  explicit TPendingFile(const std::string& Dest) : FDest(Dest) {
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
      // A page that we may not write is not replaced behind its back.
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
        // The page takes the place of the old file, with its permissions and, where we may, its owner.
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

  ~TPendingFile() { Discard(); }

  TPendingFile(const TPendingFile&) = delete;
  TPendingFile& operator=(const TPendingFile&) = delete;

  Classes::TStream& Stream() { return *FStream; }

  // Closes the file; a failure here means the page may not be on disk.
  void Close() {
    if (FHandle < 0) return;
    int handle = FHandle;
    FHandle = -1;
    bool cut = !FCutAtClose || ::ftruncate(handle, ::lseek(handle, 0, SEEK_CUR)) == 0;
    if (::close(handle) != 0 || !cut) throw Classes::EWriteError();
  }

  void CloseQuietly() noexcept {
    if (FHandle >= 0) ::close(FHandle);
    FHandle = -1;
  }

  void Commit() {
    Close();
    if (!FInPlace) {
      // Swapping the new page with the old one, then removing the old one, replaces the page
      // as atomically as renaming over it, but without the flush that ext4 forces on a file
      // renamed over another (which costs more than the whole conversion); the page is then
      // written back like any other new file.
      if (FReplaces && ::renameat2(AT_FDCWD, FTempName.c_str(), AT_FDCWD, FTarget.c_str(), RENAME_EXCHANGE) == 0) {
        FCommitted = true;
        ::unlink(FTempName.c_str());
        return;
      }
      if (::rename(FTempName.c_str(), FTarget.c_str()) != 0) RaiseCreateError();
    }
    FCommitted = true;
  }

private:
  void Discard() noexcept {
    CloseQuietly();
    if (!FCommitted && !FTempName.empty()) ::unlink(FTempName.c_str());
  }

  [[noreturn]] void RaiseCreateError() const {
    throw Classes::EFCreateError(SysUtils::Format("Cannot create file %s", {FDest}));
  }

  std::string FDest;
  std::string FTarget;
  std::string FTempName;
  int FHandle = -1;
  bool FInPlace = false;
  bool FCutAtClose = false;  // written over an old page that may be longer
  bool FReplaces = false;  // a page stood at FTarget when the new one was made
  bool FCommitted = false;
  std::unique_ptr<Classes::THandleStream> FStream;
};

// The converter as the window sets it up: a whole page titled with the source as given.
std::unique_ptr<Convert::THtmlParser> MakeConverter(const TConversionJob& Job, Classes::TStream& Input,
                                                    Classes::TStream& Output) {
  auto converter = std::make_unique<Convert::THtmlParser>(Input, Output);
  converter->FFullPage = Job.FullPage;
  converter->FFileName = Job.Source;
  converter->FNotice = Job.Notice;
  int keywords = Job.Keywords.value_or(IsFormFile(Job.Source) ? 1 : 0);
  if (keywords < 0 || keywords > 255) throw SysUtils::Exception("Undefined keywords type");
  converter->SetKeywords(static_cast<std::uint8_t>(keywords));
  return converter;
}

}  // namespace

void ConvertFile(const TConversionJob& Job) {
  TPendingFile page(Job.Dest);
  {
    // Released in this order on every path: the converter, the page's file, the input
    // (for a form file the memory stream, then the file beneath it).
    std::unique_ptr<TSourceInput> input;
    struct TCloseOutput {
      TPendingFile& Page;
      ~TCloseOutput() { Page.CloseQuietly(); }
    } closeOutput{page};
    std::unique_ptr<Convert::THtmlParser> converter;

    input = std::make_unique<TSourceInput>(Job.Source);
    converter = MakeConverter(Job, input->Stream(), page.Stream());
    converter->ConvertSource();
    converter.reset();
    page.Close();
  }
  page.Commit();
}

void ConvertToStream(const TConversionJob& Job, Classes::TStream& Output) {
  std::unique_ptr<TSourceInput> input = std::make_unique<TSourceInput>(Job.Source);
  std::unique_ptr<Convert::THtmlParser> converter = MakeConverter(Job, input->Stream(), Output);
  converter->ConvertSource();
}

}  // namespace Conversion
