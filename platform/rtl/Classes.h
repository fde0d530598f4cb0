// The platform's streams, string list and their errors. Knows nothing of Qt or windows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "SysUtils.h"

namespace Classes {

class EStreamError : public SysUtils::Exception {
public:
  using Exception::Exception;
};
class EFCreateError : public EStreamError {
public:
  using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
public:
  using EStreamError::EStreamError;
};
class EReadError : public EStreamError {
public:
  EReadError() : EStreamError("Stream read error") {}
  using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
public:
  EWriteError() : EStreamError("Stream write error") {}
  using EStreamError::EStreamError;
};
// Data that is not the binary form data or resource the reader expects.
class EInvalidImage : public SysUtils::Exception {
public:
  EInvalidImage() : Exception("Invalid stream format") {}
  using Exception::Exception;
};
class EParserError : public SysUtils::Exception {
public:
  using Exception::Exception;
};

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

// A byte stream. Read returns fewer bytes than asked only at the end of the data.
class TStream {
public:
  virtual ~TStream() = default;
  virtual std::int64_t Read(void* Buffer, std::int64_t Count) = 0;
  virtual std::int64_t Write(const void* Buffer, std::int64_t Count) = 0;
  // Returns the new position, or -1 when the stream cannot move (a pipe).
  virtual std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) = 0;

  // Raise EReadError or EWriteError unless all Count bytes pass.
  void ReadBuffer(void* Buffer, std::int64_t Count);
  void WriteBuffer(const void* Buffer, std::int64_t Count);
  void WriteBuffer(std::string_view Bytes) { WriteBuffer(Bytes.data(), static_cast<std::int64_t>(Bytes.size())); }

  std::int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(std::int64_t Value) { Seek(Value, soBeginning); }
  virtual std::int64_t Size();
  // Copies Count bytes from Source, or all that remains of it when Count is 0.
  std::int64_t CopyFrom(TStream& Source, std::int64_t Count);
};

// A stream over an open file descriptor, which it does not close.
class THandleStream : public TStream {
public:
  explicit THandleStream(int AHandle) : FHandle(AHandle) {}
  int Handle() const { return FHandle; }
  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;

protected:
  int FHandle;
};

constexpr unsigned fmCreate = 0xFF00;
constexpr unsigned fmOpenRead = 0x0000;
constexpr unsigned fmOpenWrite = 0x0001;
constexpr unsigned fmOpenReadWrite = 0x0002;

// A file opened by name; closed when the stream is destroyed.
class TFileStream : public THandleStream {
public:
  // fmCreate creates the file or empties it ("Cannot create file %s");
  // the open modes need an existing file ("Cannot open file %s").
  TFileStream(std::string_view AFileName, unsigned Mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;
  const std::string& FileName() const { return FFileName; }

private:
  std::string FFileName;
};

// A stream over a growing block of memory that it owns.
class TMemoryStream : public TStream {
public:
  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(FData.size()); }
  void SetSize(std::int64_t NewSize);
  void Clear();
  const char* Memory() const { return FData.data(); }
  std::string_view DataString() const { return FData; }
  void LoadFromStream(TStream& Source);
  void SaveToStream(TStream& Destination) const;

private:
  std::string FData;
  std::int64_t FPosition = 0;
};

// A list of byte strings whose IndexOf ignores case, as the platform's does.
class TStringList {
public:
  int Count() const { return static_cast<int>(FStrings.size()); }
  const std::string& operator[](int Index) const { return FStrings.at(static_cast<std::size_t>(Index)); }
  int Add(std::string S);
  void Insert(int Index, std::string S);
  void Delete(int Index);
  void Clear() { FStrings.clear(); }
  // The first entry equal to S ignoring case (AnsiCompareText), or -1.
  int IndexOf(std::string_view S) const;
  // The entries, each followed by CR LF.
  std::string Text() const;
  auto begin() const { return FStrings.begin(); }
  auto end() const { return FStrings.end(); }

private:
  std::vector<std::string> FStrings;
};

}  // namespace Classes
