#include "Conversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include "Convert.h"
#include "FormData.h"
#include "PendingFile.h"
#include "SysUtils.h"

namespace Conversion {

bool IsFormFile(std::string_view Source) { return SysUtils::SameText(SysUtils::ExtractFileExt(Source), ".dfm"); }

namespace {

// The length in bytes of the first Count characters of Text: characters of UTF-8 where the
// text is well-formed UTF-8 (as Linux file names are), bytes otherwise.
std::size_t LeadingCharacters(std::string_view Text, std::size_t Count) {
  std::size_t end = 0, characters = 0;
  while (end < Text.size() && characters < Count) {
    unsigned char lead = static_cast<unsigned char>(Text[end]);
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                                           : lead >= 0xF0 && lead < 0xF5 ? 4 : 0;
    if (length == 0 || end + length > Text.size()) return std::min(Count, Text.size());
    for (std::size_t i = 1; i < length; ++i)
      if ((static_cast<unsigned char>(Text[end + i]) & 0xC0) != 0x80) return std::min(Count, Text.size());
    end += length;
    ++characters;
  }
  return end;
}

}  // namespace

std::string ProposeDestName(std::string_view Source) {
  std::string ext = SysUtils::ExtractFileExt(Source);
  std::string dest(Source.substr(0, Source.size() - ext.size()));
  dest += '_';
  if (!ext.empty()) dest += ext.substr(1, LeadingCharacters(std::string_view(ext).substr(1), 3));
  dest += ".HTM";
  return dest;
}

namespace {

// Whether Bytes hold a byte other than zero.
bool HasNonZero(const char* Bytes, std::size_t Count) {
  for (std::size_t i = 0; i < Count; ++i)
    if (Bytes[i] != 0) return true;
  return false;
}

// How far past a zero byte the rest of a source is read to see whether anything follows;
// an endless source of zero bytes (a device) ends there.
constexpr std::int64_t ZeroTailLimit = std::int64_t{256} << 20;

// Reads a file in large blocks for the tokenizer, which asks for a few kilobytes at a time:
// one system call per block instead of one per window. Notes the first zero byte that
// passes, since the tokens end there, and whether anything but zero bytes passed after it.
class TReadAheadStream : public Classes::TStream {
public:
  explicit TReadAheadStream(Classes::TStream& ASource) : FSource(ASource), FBlock(new char[BlockSize]) {}

  std::int64_t Read(void* Buffer, std::int64_t Count) override {
    char* target = static_cast<char*>(Buffer);
    std::int64_t done = 0;
    while (done < Count) {
      if (FStart == FEnd) {
        if (Count - done >= BlockSize) {
          std::int64_t got = std::max<std::int64_t>(FSource.Read(target + done, Count - done), 0);
          Watch(target + done, got);
          return done + got;
        }
        std::int64_t got = FSource.Read(FBlock.get(), BlockSize);
        if (got <= 0) break;
        Watch(FBlock.get(), got);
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

  // Bytes other than zero after the first zero byte, in what has passed or what remains.
  bool MoreAfterZeroByte() {
    if (!FZeroSeen || FMoreAfterZero) return FMoreAfterZero;
    for (std::int64_t read = 0; read < ZeroTailLimit && !FMoreAfterZero;) {
      std::int64_t got = FSource.Read(FBlock.get(), BlockSize);
      if (got <= 0) break;
      FStart = FEnd = 0;
      Watch(FBlock.get(), got);
      read += got;
    }
    return FMoreAfterZero;
  }

private:
  void Watch(const char* Bytes, std::int64_t Count) {
    if (FMoreAfterZero || Count <= 0) return;
    std::size_t count = static_cast<std::size_t>(Count), from = 0;
    if (!FZeroSeen) {
      const void* zero = std::memchr(Bytes, 0, count);
      if (!zero) return;
      FZeroSeen = true;
      from = static_cast<std::size_t>(static_cast<const char*>(zero) - Bytes) + 1;
    }
    FMoreAfterZero = HasNonZero(Bytes + from, count - from);
  }

  static constexpr std::int64_t BlockSize = 1 << 16;
  Classes::TStream& FSource;
  std::unique_ptr<char[]> FBlock;
  std::int64_t FStart = 0;
  std::int64_t FEnd = 0;
  bool FZeroSeen = false;
  bool FMoreAfterZero = false;
};

// Passes the converter's one write on only after Check has approved the page.
class TCheckedOutput : public Classes::TStream {
public:
  TCheckedOutput(Classes::TStream& ATarget, std::function<void()> ACheck) : FTarget(ATarget), FCheck(std::move(ACheck)) {}
  std::int64_t Read(void*, std::int64_t) override { return 0; }
  std::int64_t Write(const void* Buffer, std::int64_t Count) override {
    if (FCheck) {
      FCheck();
      FCheck = nullptr;
    }
    return FTarget.Write(Buffer, Count);
  }
  std::int64_t Seek(std::int64_t Offset, Classes::TSeekOrigin Origin) override { return FTarget.Seek(Offset, Origin); }

private:
  Classes::TStream& FTarget;
  std::function<void()> FCheck;
};

}  // namespace

TSourceInput::TSourceInput(std::string_view Source) {
  FFile = std::make_unique<Classes::TFileStream>(Source, Classes::fmOpenRead);
  // A folder opens like a file but reads as empty: refuse it rather than write an empty page.
  struct stat info;
  if (::fstat(FFile->Handle(), &info) == 0 && S_ISDIR(info.st_mode))
    throw Classes::EFOpenError(SysUtils::Format("Cannot open file %s", {Source}), EISDIR);
  if (IsFormFile(Source)) {
    FFormText = std::make_unique<Classes::TMemoryStream>();
    FormData::ObjectResourceToText(*FFile, *FFormText);
    FFormText->SetPosition(0);
  } else {
    FReadAhead = std::make_unique<TReadAheadStream>(*FFile);
  }
}

TSourceInput::~TSourceInput() = default;

bool TSourceInput::MoreAfterZeroByte() {
  if (FReadAhead) return static_cast<TReadAheadStream&>(*FReadAhead).MoreAfterZeroByte();
  std::string_view text = FFormText->DataString();
  std::size_t zero = text.find('\0');
  return zero != std::string_view::npos && HasNonZero(text.data() + zero + 1, text.size() - zero - 1);
}

void CheckNotSource(const std::string& Source, const std::string& Dest) {
  struct stat source, dest;
  if (::stat(Source.c_str(), &source) == 0 && ::stat(Dest.c_str(), &dest) == 0 && source.st_dev == dest.st_dev &&
      source.st_ino == dest.st_ino)
    throw EDestIsSource(SysUtils::Format("The destination %s is the source file itself", {Dest}));
}

void CheckTokensEnd(TSourceInput& Input, std::int32_t Line) {
  if (Input.MoreAfterZeroByte())
    throw Classes::EParserError(SysUtils::Format("Zero byte before the end of the source on line %d", {Line}));
}

namespace {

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

// The tokens end at a zero byte: a source with more after one would lose that from its page.
void RunConverter(const TConversionJob& Job, TSourceInput& Input, Classes::TStream& Output) {
  Convert::THtmlParser* running = nullptr;
  TCheckedOutput checked(Output, [&] { CheckTokensEnd(Input, running->CurrentLine()); });
  std::unique_ptr<Convert::THtmlParser> converter = MakeConverter(Job, Input.Stream(), checked);
  running = converter.get();
  converter->ConvertSource();
}

}  // namespace

void ConvertFile(const TConversionJob& Job) {
  CheckNotSource(Job.Source, Job.Dest);
  PendingFile::TPendingFile page(Job.Dest);
  {
    // Released in this order on every path: the converter, the page's file, the input
    // (for a form file the memory stream, then the file beneath it).
    std::unique_ptr<TSourceInput> input;
    struct TCloseOutput {
      PendingFile::TPendingFile& Page;
      ~TCloseOutput() { Page.CloseQuietly(); }
    } closeOutput{page};

    input = std::make_unique<TSourceInput>(Job.Source);
    RunConverter(Job, *input, page.Stream());
    page.Close();
  }
  page.Commit();
}

void ConvertToStream(const TConversionJob& Job, Classes::TStream& Output) {
  std::unique_ptr<TSourceInput> input = std::make_unique<TSourceInput>(Job.Source);
  RunConverter(Job, *input, Output);
}

}  // namespace Conversion
