#include "Conversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "Convert.h"
#include "FormData.h"
#include "FormText.h"
#include "PendingFile.h"
#include "SysUtils.h"

namespace Conversion {

bool IsFormFile(std::string_view Source) {
  std::string ext = SysUtils::ExtractFileExt(Source);
  return SysUtils::SameText(ext, ".dfm") || SysUtils::SameText(ext, ".lfm");
}

std::string TitleOf(const TConversionJob& Job) {
  if (!Job.Name.empty()) return Job.Name;
  return Job.Source == "-" ? "stdin" : Job.Source;
}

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
  // Preloaded: bytes already taken from ASource, read first.
  explicit TReadAheadStream(Classes::TStream& ASource, std::string_view Preloaded = {})
      : FSource(ASource), FBlock(new char[std::max<std::int64_t>(BlockSize, static_cast<std::int64_t>(Preloaded.size()))]) {
    if (!Preloaded.empty()) std::memcpy(FBlock.get(), Preloaded.data(), Preloaded.size());
    FEnd = static_cast<std::int64_t>(Preloaded.size());
  }

  std::int64_t Read(void* Buffer, std::int64_t Count) override {
    char* target = static_cast<char*>(Buffer);
    std::int64_t done = 0;
    while (done < Count) {
      if (FStart == FEnd) {
        // A source that has ended is not asked again, though the tokenizer asks more than once:
        // a terminal would otherwise want its end typed once for each time. The sources read
        // here (files and standard input) cut a read short only at their end.
        if (FEnded) break;
        if (Count - done >= BlockSize) {
          std::int64_t got = std::max<std::int64_t>(FSource.Read(target + done, Count - done), 0);
          FEnded = got < Count - done;
          Watch(target + done, got);
          return done + got;
        }
        std::int64_t got = FSource.Read(FBlock.get(), BlockSize);
        FEnded = got < BlockSize;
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
    FEnded = false;
    if (Origin == Classes::soCurrent) Offset -= unread;
    return FSource.Seek(Offset, Origin);
  }

  // Bytes other than zero after the first zero byte, in what has passed or what remains.
  bool MoreAfterZeroByte() {
    if (!FZeroSeen || FMoreAfterZero) return FMoreAfterZero;
    for (std::int64_t read = 0; read < ZeroTailLimit && !FMoreAfterZero && !FEnded;) {
      std::int64_t got = FSource.Read(FBlock.get(), BlockSize);
      FEnded = got < BlockSize;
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
  bool FEnded = false;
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

namespace {

// The first bytes of a text form: blanks (and a UTF-8 byte order mark), then the word that
// opens the root object.
bool IsTextFormHead(std::string_view Head) {
  if (Head.starts_with("\xEF\xBB\xBF")) Head.remove_prefix(3);
  while (!Head.empty() && static_cast<unsigned char>(Head[0]) <= 32 && Head[0] != 0) Head.remove_prefix(1);
  for (std::string_view word : {"object", "inherited", "inline"}) {
    if (Head.size() > word.size() && SysUtils::SameText(Head.substr(0, word.size()), word) &&
        static_cast<unsigned char>(Head[word.size()]) <= 32)
      return true;
  }
  return false;
}

constexpr std::int64_t HeadSize = 512;

}  // namespace

TSourceInput::TSourceInput(std::string_view Source, std::string_view Name) {
  bool formName = IsFormFile(Name.empty() ? Source : Name);
  Classes::TStream* source;
  if (Source == "-") {
    FStandardInput = std::make_unique<Classes::THandleStream>(STDIN_FILENO);
    source = FStandardInput.get();
  } else {
    FFile = std::make_unique<Classes::TFileStream>(Source, Classes::fmOpenRead);
    // A folder opens like a file but reads as empty: refuse it rather than write an empty page.
    struct stat info;
    if (::fstat(FFile->Handle(), &info) == 0) {
      if (S_ISDIR(info.st_mode)) throw Classes::EFOpenError(SysUtils::Format("Cannot open file %s", {Source}), EISDIR);
      if (S_ISREG(info.st_mode)) FFileSize = info.st_size;
    }
    if (!formName) {
      FReadAhead = std::make_unique<TReadAheadStream>(*FFile);
      return;
    }
    source = FFile.get();
  }
  // A form file, or standard input, which may hold a binary form: told by the first bytes.
  std::string head(HeadSize, '\0');
  head.resize(static_cast<std::size_t>(std::max<std::int64_t>(source->Read(head.data(), HeadSize), 0)));
  FormData::TFormKind kind = FormData::DetectFormKind(head);
  if (kind == FormData::fkText) {
    if (formName && !IsTextFormHead(head)) throw Classes::EInvalidImage();
    FIsForm = formName;
    FReadAhead = std::make_unique<TReadAheadStream>(*source, head);
    return;
  }
  FIsForm = true;
  FormData::TFormObject form;
  {
    // The file's bytes go once the model holds what they say, before its text is made.
    Classes::TMemoryStream data;
    std::string bytes = head;
    struct stat info;
    if (FFile && ::fstat(FFile->Handle(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
        info.st_size <= FormData::MaxFormSize)
      bytes.reserve(static_cast<std::size_t>(info.st_size) + 1);
    data.TakeData(std::move(bytes));
    data.CopyFrom(*source, 0);
    data.SetPosition(0);
    form = FormData::ReadForm(data);
  }
  // Its text is made as the tokenizer reads it: the model is held, not the whole text.
  FFormText = std::make_unique<FormText::TTextStream>(std::move(form));
  FReadAhead = std::make_unique<TReadAheadStream>(*FFormText);
}

TSourceInput::~TSourceInput() = default;

std::int64_t TSourceInput::FileSize() const { return FFormText ? -1 : FFileSize; }

bool TSourceInput::MoreAfterZeroByte() {
  return static_cast<TReadAheadStream&>(*FReadAhead).MoreAfterZeroByte();
}

void CheckNotSource(const std::string& Source, const std::string& Dest) {
  struct stat source, dest;
  if (::stat(Source.c_str(), &source) == 0 && ::stat(Dest.c_str(), &dest) == 0 && source.st_dev == dest.st_dev &&
      source.st_ino == dest.st_ino)
    throw EDestIsSource(SysUtils::Format("The destination %s is the source file itself", {Dest}));
}

std::string Printable(std::string_view Text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(Text.size());
  for (std::size_t i = 0; i < Text.size();) {
    unsigned char lead = static_cast<unsigned char>(Text[i]);
    std::size_t length = lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3 : lead >= 0xF0 && lead < 0xF5 ? 4 : 1;
    for (std::size_t k = 1; k < length; ++k)
      if (i + k >= Text.size() || (static_cast<unsigned char>(Text[i + k]) & 0xC0) != 0x80) length = 1;
    // A byte that is no part of a UTF-8 character stands for itself, as in an 8-bit code page.
    bool control = length == 1 ? lead < 0x20 || lead == 0x7F || (lead >= 0x80 && lead < 0xA0)
                               : lead == 0xC2 && static_cast<unsigned char>(Text[i + 1]) < 0xA0;
    for (std::size_t k = 0; k < length; ++k, ++i) {
      unsigned char c = static_cast<unsigned char>(Text[i]);
      if (control) {
        out += "\\x";
        out += hex[c >> 4];
        out += hex[c & 15];
      } else {
        out += static_cast<char>(c);
      }
    }
  }
  return out;
}

std::string FailureReason(const SysUtils::Exception& E) {
  std::string text = E.Message();
  if (auto* stream = dynamic_cast<const Classes::EStreamError*>(&E); stream && stream->ErrorCode() != 0)
    text += std::string(": ") + std::strerror(stream->ErrorCode());
  return text;
}

bool ConcernsPage(const SysUtils::Exception& E) {
  return dynamic_cast<const Classes::EFCreateError*>(&E) || dynamic_cast<const Classes::EWriteError*>(&E) ||
         dynamic_cast<const EDestIsSource*>(&E);
}

void CheckTokensEnd(TSourceInput& Input, std::int32_t Line) {
  if (Input.MoreAfterZeroByte())
    throw Classes::EParserError(SysUtils::Format("Zero byte before the end of the source on line %d", {Line}));
}

namespace {

// The keyword set of a job: as asked, or by the source.
std::uint8_t KeywordsOf(const TConversionJob& Job, const TSourceInput& Source) {
  int keywords = Job.Keywords.value_or(Source.IsForm() ? 1 : 0);
  if (keywords < 0 || keywords > 255) throw SysUtils::Exception("Undefined keywords type");
  return static_cast<std::uint8_t>(keywords);
}

// The converter as the window sets it up: a whole page titled with the source as given.
template <class TParser>
std::unique_ptr<TParser> MakeConverter(const TConversionJob& Job, const TSourceInput& Source, Classes::TStream& Input,
                                       Classes::TStream& Output) {
  std::unique_ptr<TParser> converter;
  if constexpr (std::is_same_v<TParser, Convert::TStyledHtmlParser>)
    converter = std::make_unique<TParser>(Input, Output, Job.Options);
  else
    converter = std::make_unique<TParser>(Input, Output);
  converter->FFullPage = Job.FullPage;
  converter->FFileName = TitleOf(Job);
  converter->FNotice = Job.Notice;
  converter->SetKeywords(KeywordsOf(Job, Source));
  return converter;
}

// Runs one converter. The tokens end at a zero byte: a source with more after one would lose
// that from its page. A page in one write is checked before that write; a page in pieces
// (PieceSize above zero) after its last piece, before it takes the destination's place.
template <class TParser>
void RunConverter(const TConversionJob& Job, TSourceInput& Source, Classes::TStream& Input, Classes::TStream& Output,
                  const Convert::TPageOptions* Options, std::size_t PieceSize,
                  const Convert::TCrossReferences* References = nullptr,
                  const std::function<std::string(std::string_view)>* UnitLink = nullptr) {
  TParser* running = nullptr;
  // A verbatim page shows the zero bytes and all that follows them.
  const bool verbatim = Options && Options->Verbatim;
  TCheckedOutput checked(Output, [&] {
    if (!verbatim) CheckTokensEnd(Source, running->SourceLine());
  });
  std::unique_ptr<TParser> converter = MakeConverter<TParser>(Job, Source, Input, PieceSize > 0 ? Output : checked);

  converter->PieceSize = PieceSize;
  converter->References = References;
  if constexpr (std::is_same_v<TParser, Convert::THtmlParser>)
    if (UnitLink) converter->UnitLink = *UnitLink;
  running = converter.get();
  converter->ConvertSource();
  if (PieceSize > 0) CheckTokensEnd(Source, converter->SourceLine());
}

// Converts the whole input; the page with options only where an option is on.
void Render(const TConversionJob& Job, TSourceInput& Source, Classes::TStream& Output, std::size_t PieceSize = 0) {
  Convert::TPageOptions others = Job.Options;
  others.UnitLink = nullptr;
  if (Job.Options.UnitLink && !others.Any()) {
    // The plain page with cross-references: found as it is made, and written whole.
    RunConverter<Convert::THtmlParser>(Job, Source, Source.Stream(), Output, nullptr, 0, nullptr, &Job.Options.UnitLink);
    return;
  }
  if (Job.Options.UnitLink) {
    // With other options, the cross-references are read from the tokens before the page is
    // made: a file is opened again for them, standard input kept in memory for both readings.
    std::optional<TSourceInput> again;
    Classes::TMemoryStream kept;
    Classes::TStream* input = &Source.Stream();
    if (Job.Source != "-") {
      again.emplace(Job.Source, Job.Name);
    } else {
      kept.CopyFrom(Source.Stream(), 0);
      kept.SetPosition(0);
      input = &kept;
    }
    Convert::TCrossReferences references =
        Convert::ReadCrossReferences(again ? again->Stream() : kept, KeywordsOf(Job, Source), Job.Options.UnitLink,
                                     NewParse::TParserOptions{Job.Options.Verbatim}, !Job.Options.LineNumbers);
    again.reset();
    kept.SetPosition(0);
    RunConverter<Convert::TStyledHtmlParser>(Job, Source, *input, Output, &Job.Options, 0, &references);
    return;
  }
  if (Job.Options.Any())
    RunConverter<Convert::TStyledHtmlParser>(Job, Source, Source.Stream(), Output, &Job.Options, 0);
  else
    RunConverter<Convert::THtmlParser>(Job, Source, Source.Stream(), Output, nullptr, PieceSize);
}

// A new file beside the destination is written as the page grows, in pieces of this size:
// small enough to be written while the processor's caches still hold them.
constexpr std::size_t PagePieceSize = std::size_t{256} << 10;

// From this size on, a source's page is written by a thread of its own.
constexpr std::int64_t BackgroundWriteSize = std::int64_t{2} << 20;

// Writes the pieces of a page on a thread of its own, so that the system's copying of a large
// page into its file goes on while the rest of it is made. Each piece is copied, since the
// converter reuses its text; at most two wait to be written. What the writing raises is
// raised again by the next Write, or by Finish.
class TBackgroundWriter : public Classes::TStream {
public:
  explicit TBackgroundWriter(Classes::TStream& ATarget) : FTarget(ATarget), FThread([this] { Run(); }) {}
  ~TBackgroundWriter() override {
    {
      std::lock_guard<std::mutex> guard(FLock);
      FStopping = true;
    }
    FChanged.notify_all();
    FThread.join();
  }
  TBackgroundWriter(const TBackgroundWriter&) = delete;
  TBackgroundWriter& operator=(const TBackgroundWriter&) = delete;

  std::int64_t Read(void*, std::int64_t) override { return 0; }
  std::int64_t Write(const void* Buffer, std::int64_t Count) override {
    std::string piece;
    {
      std::unique_lock<std::mutex> guard(FLock);
      FChanged.wait(guard, [&] { return FWaiting.size() < 2 || FError; });
      RaiseError();
      if (!FSpare.empty()) {
        piece = std::move(FSpare.back());
        FSpare.pop_back();
      }
    }
    piece.assign(static_cast<const char*>(Buffer), static_cast<std::size_t>(Count));
    {
      std::lock_guard<std::mutex> guard(FLock);
      FWaiting.push_back(std::move(piece));
    }
    FChanged.notify_all();
    return Count;
  }
  std::int64_t Seek(std::int64_t Offset, Classes::TSeekOrigin Origin) override {
    Finish();
    return FTarget.Seek(Offset, Origin);
  }
  // Waits until every piece is written.
  void Finish() {
    std::unique_lock<std::mutex> guard(FLock);
    FChanged.wait(guard, [&] { return (FWaiting.empty() && !FWriting) || FError; });
    RaiseError();
  }

private:
  void RaiseError() {
    if (FError) std::rethrow_exception(FError);
  }
  void Run() {
    std::unique_lock<std::mutex> guard(FLock);
    for (;;) {
      FChanged.wait(guard, [&] { return !FWaiting.empty() || FStopping; });
      if (FStopping || FError) return;
      std::string piece = std::move(FWaiting.front());
      FWaiting.pop_front();
      FWriting = true;
      guard.unlock();
      std::exception_ptr error;
      try {
        FTarget.WriteBuffer(piece);
      } catch (...) {
        error = std::current_exception();
      }
      guard.lock();
      FWriting = false;
      FError = error;
      FSpare.push_back(std::move(piece));
      FChanged.notify_all();
      if (FError) return;
    }
  }

  Classes::TStream& FTarget;
  std::mutex FLock;
  std::condition_variable FChanged;
  std::deque<std::string> FWaiting;
  std::vector<std::string> FSpare;
  bool FWriting = false;
  bool FStopping = false;
  std::exception_ptr FError;
  std::thread FThread;  // last, so that it starts once the rest is there
};

}  // namespace

void ConvertFile(const TConversionJob& Job, std::int64_t* SourceSize) {
  if (!Job.DestNotSource) CheckNotSource(Job.Source, Job.Dest);
  std::unique_ptr<PendingFile::TPendingFile> pending =
      Job.DestFolder && Job.DestNew
          ? std::make_unique<PendingFile::TPendingFile>(Job.Dest, *Job.DestFolder, Job.DestInFolder,
                                                        PendingFile::TPendingFile::TNewName{})
      : Job.DestFolder ? std::make_unique<PendingFile::TPendingFile>(Job.Dest, *Job.DestFolder, Job.DestInFolder)
                       : std::make_unique<PendingFile::TPendingFile>(Job.Dest);
  PendingFile::TPendingFile& page = *pending;
  {
    // Released in this order on every path: the converter, the page's file, the input
    // (for a form file the memory stream, then the file beneath it).
    std::unique_ptr<TSourceInput> input;
    struct TCloseOutput {
      PendingFile::TPendingFile& Page;
      ~TCloseOutput() { Page.CloseQuietly(); }
    } closeOutput{page};
    input = std::make_unique<TSourceInput>(Job.Source, Job.Name);
    if (SourceSize) *SourceSize = input->FileSize();
    // A page written in place is written once, complete; a new file may take it in pieces,
    // since it takes the destination's place only once complete.
    // The converter is freed before the page is closed.
    if (!page.InPlace() && input->FileSize() >= BackgroundWriteSize) {
      TBackgroundWriter writer(page.Stream());
      Render(Job, *input, writer, PagePieceSize);
      writer.Finish();
    } else {
      Render(Job, *input, page.Stream(), page.InPlace() ? 0 : PagePieceSize);
    }
    page.Close();
  }
  page.Commit();
}

void ConvertToStream(const TConversionJob& Job, Classes::TStream& Output) {
  std::unique_ptr<TSourceInput> input = std::make_unique<TSourceInput>(Job.Source, Job.Name);
  Render(Job, *input, Output);
}

}  // namespace Conversion
