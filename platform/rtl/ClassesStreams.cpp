// Unit Classes: the streams.
#include "Classes.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Classes {

// errno is cleared first, so that what it holds afterwards is the reason of this transfer.
void TStream::ReadBuffer(void* Buffer, std::int64_t Count) {
  errno = 0;
  // Read may return less than Count; here anything short of the full count is an error.
  if (Count != 0 && Read(Buffer, Count) != Count) throw EReadError(errno);
}

void TStream::WriteBuffer(const void* Buffer, std::int64_t Count) {
  errno = 0;
  if (Count != 0 && Write(Buffer, Count) != Count) throw EWriteError(errno);
}

// Found by seeking to the end and back, so the stream must be able to seek. The position is the
// same afterwards.
std::int64_t TStream::Size() {
  std::int64_t position = Seek(0, soCurrent);
  std::int64_t size = Seek(0, soEnd);
  Seek(position, soBeginning);
  return size;
}

// A Count of 0 copies everything from the source's current position to its end, without rewinding
// first. Any other Count must be met in full: 100000 takes a block of 65536 and one of 34464, and
// a short read throws, though earlier blocks are already written.
std::int64_t TStream::CopyFrom(TStream& Source, std::int64_t Count) {
  char block[65536];
  std::int64_t copied = 0;
  bool all = Count == 0;
  while (all || copied < Count) {
    std::int64_t want = all ? static_cast<std::int64_t>(sizeof block)
                            : std::min<std::int64_t>(sizeof block, Count - copied);
    std::int64_t got = Source.Read(block, want);
    if (!all && got != want) throw EReadError();
    WriteBuffer(block, got);
    copied += got;
    // Without a Count, a short block marks the end. If the data is an exact multiple of the block
    // size, one more read returns 0 and ends the loop here.
    if (got < want) break;
  }
  return copied;
}

std::int64_t THandleStream::Read(void* Buffer, std::int64_t Count) {
  // Pipes and terminals deliver data in pieces: only the end of the data may cut a read short.
  char* target = static_cast<char*>(Buffer);
  std::int64_t done = 0;
  while (done < Count) {
    ssize_t got = ::read(FHandle, target + done, static_cast<std::size_t>(Count - done));
    if (got < 0 && errno == EINTR) continue;
    // A failing device is not the end of its data: a short read would pass for one.
    if (got < 0) throw EReadError(errno);
    if (got == 0) break;
    done += got;
  }
  return done;
}

// Goes on after partial writes. Unlike Read it does not throw on failure but returns the shorter
// count, leaving errno for WriteBuffer to report.
std::int64_t THandleStream::Write(const void* Buffer, std::int64_t Count) {
  const char* source = static_cast<const char*>(Buffer);
  std::int64_t done = 0;
  while (done < Count) {
    ssize_t put = ::write(FHandle, source + done, static_cast<std::size_t>(Count - done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += put;
  }
  return done;
}

std::int64_t THandleStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  int whence = Origin == soBeginning ? SEEK_SET : (Origin == soCurrent ? SEEK_CUR : SEEK_END);
  return ::lseek(FHandle, Offset, whence);
}

namespace {
// fmCreate is compared as a whole before the low two bits are looked at; those choose the access,
// and other bits of Mode have no effect here.
int OpenFile(const std::string& FileName, unsigned Mode) {
  int flags = O_CLOEXEC;
  if (Mode == fmCreate)
    flags |= O_RDWR | O_CREAT | O_TRUNC;
  else if ((Mode & 3) == fmOpenWrite)
    flags |= O_WRONLY;
  else if ((Mode & 3) == fmOpenReadWrite)
    flags |= O_RDWR;
  else
    flags |= O_RDONLY;
  int handle;
  do handle = ::open(FileName.c_str(), flags, 0666);
  while (handle < 0 && errno == EINTR);
  return handle;
}
}  // namespace

TFileStream::TFileStream(std::string_view AFileName, unsigned Mode)
    : THandleStream(-1), FFileName(AFileName) {
  // The base class is built before FFileName, so it starts with -1 and the file is opened only
  // here.
  FHandle = OpenFile(FFileName, Mode);
  if (FHandle < 0) {
    // Saved at once, since building the message may change errno.
    int error = errno;
    if (Mode == fmCreate) throw EFCreateError(SysUtils::Format("Cannot create file %s", {FFileName}), error);
    throw EFOpenError(SysUtils::Format("Cannot open file %s", {FFileName}), error);
  }
}

// A constructor that throws never gets here, so a failed open is not closed.
TFileStream::~TFileStream() { ::close(FHandle); }

std::int64_t TMemoryStream::Read(void* Buffer, std::int64_t Count) {
  std::int64_t available = Size() - FPosition;
  if (Count <= 0 || available <= 0) return 0;
  std::int64_t n = std::min(Count, available);
  std::memcpy(Buffer, FData.data() + FPosition, static_cast<std::size_t>(n));
  FPosition += n;
  return n;
}

// Writing past the end fills the gap with zeros: with 4 bytes of data and the position at 10,
// writing 2 bytes gives a size of 12.
std::int64_t TMemoryStream::Write(const void* Buffer, std::int64_t Count) {
  if (Count <= 0 || FPosition < 0) return 0;
  std::int64_t end = FPosition + Count;
  if (end > Size()) FData.resize(static_cast<std::size_t>(end));
  std::memcpy(FData.data() + FPosition, Buffer, static_cast<std::size_t>(Count));
  FPosition = end;
  return Count;
}

// A position past the end is allowed. One before the start returns -1 and leaves the position as
// it was.
std::int64_t TMemoryStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  std::int64_t base = Origin == soBeginning ? 0 : (Origin == soCurrent ? FPosition : Size());
  std::int64_t target = base + Offset;
  if (target < 0) return -1;
  FPosition = target;
  return FPosition;
}

void TMemoryStream::SetSize(std::int64_t NewSize) {
  FData.resize(static_cast<std::size_t>(std::max<std::int64_t>(NewSize, 0)));
  if (FPosition > Size()) FPosition = Size();
}

void TMemoryStream::Clear() {
  FData.clear();
  FPosition = 0;
}

// Takes the rest of Source from where it stands, and leaves this stream at its start, ready for
// reading.
void TMemoryStream::LoadFromStream(TStream& Source) {
  Clear();
  CopyFrom(Source, 0);
  FPosition = 0;
}

// Leaves the position at the end, unlike LoadFromStream, so a reader has to seek back first.
void TMemoryStream::TakeData(std::string Data) {
  FData = std::move(Data);
  FPosition = Size();
}

// Writes all the data, whatever the position, and does not move it.
void TMemoryStream::SaveToStream(TStream& Destination) const {
  Destination.WriteBuffer(FData);
}

}  // namespace Classes
