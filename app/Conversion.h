// The conversion command that the main window and the command line share: one Pascal
// source or form file into one HTML page. Knows nothing of windows or Qt.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Classes.h"
#include "Convert.h"
#include "PendingFile.h"

namespace Conversion {

struct TConversionJob {
  std::string Source;             // as the user gave it; the page is titled with its file name part
  std::string Dest;               // the page; replaced only once the page is complete
  std::string Notice = "Copyright 1997 ...";
  bool FullPage = true;           // false: the heading, the code block and a rule only
  std::optional<int> Keywords;    // 0 Pascal, 1 form; unset: chosen by the source's extension
  std::string Name;               // if set, titles the page and chooses the keywords instead of Source
  Convert::TPageOptions Options;  // all off: the original's page
  // If set, the page is DestInFolder inside this folder, which Dest names; many pages of one
  // output folder are so found without walking its path for each.
  const PendingFile::TFolder* DestFolder = nullptr;
  std::string DestInFolder;
  bool DestNotSource = false;  // the caller has made sure that Dest is not the source (CheckNotSource)
  // With DestFolder, a folder that the caller made and that holds nothing by the name
  // DestInFolder: the page is not looked for, and PendingFile::ENameTaken is raised where
  // something has taken its name meanwhile (nothing is written then).
  bool DestNew = false;
};

// The name that titles the page: Name, or else the source; standard input ("-") is "stdin".
std::string TitleOf(const TConversionJob& Job);

// A form file by its extension, ".dfm" or ".lfm" in any case.
bool IsFormFile(std::string_view Source);
// The destination the window proposes: unit1.pas gives unit1_pas.HTM beside it.
std::string ProposeDestName(std::string_view Source);

// A destination that is the source file itself, through whatever path or link.
class EDestIsSource : public SysUtils::Exception {
public:
  using Exception::Exception;
};
// Raises EDestIsSource when Dest names the file that Source names.
void CheckNotSource(const std::string& Source, const std::string& Dest);

// Text for a message on a terminal: control characters (C0, DEL and C1, also as UTF-8) as
// \xNN, so that a file's name cannot move the cursor, recolour or retitle the terminal.
std::string Printable(std::string_view Text);

// How a failure is told: its message, and the system's reason after a colon where there is one.
std::string FailureReason(const SysUtils::Exception& E);
// Whether a failure concerns the page (making or writing it, or the page being the source)
// rather than the source.
bool ConcernsPage(const SysUtils::Exception& E);

// Converts Job.Source into Job.Dest. The destination is created (as a new file beside it)
// before the source is opened; it is moved over Dest only when the page is complete,
// so a failure leaves Dest as it was. Raises SysUtils::Exception with the system's messages;
// a source whose tokens end at a zero byte with more than zero bytes after it fails too.
// A Dest that exists and is not a regular file (a device, a pipe) is written in place, and
// so is a page in a folder that takes no new file; a page that may not be written is not
// replaced ("Cannot create file").
// SourceSize, if given, is set to the size of a source read as it is from a regular file.
void ConvertFile(const TConversionJob& Job, std::int64_t* SourceSize = nullptr);
// The same conversion, written to an open stream (standard output).
void ConvertToStream(const TConversionJob& Job, Classes::TStream& Output);

// What the tokenizer reads for a source: the file itself, or for a binary form file its text
// form, made from the form as it is read. Released in that order: the text, then the file
// beneath it.
// Source "-" is standard input, where a binary form is told by its first bytes; Name, if
// given, stands for the source's name in telling a form file by its extension.
class TSourceInput {
public:
  // "Cannot open file %s"; for a form file also the form conversion's errors, and "Invalid
  // stream format" for a form file that holds neither a binary nor a text form.
  explicit TSourceInput(std::string_view Source, std::string_view Name = {});
  ~TSourceInput();
  TSourceInput(const TSourceInput&) = delete;
  TSourceInput& operator=(const TSourceInput&) = delete;
  Classes::TStream& Stream() { return *FReadAhead; }
  // A form, binary or text: read with the form keywords unless told otherwise.
  bool IsForm() const { return FIsForm; }
  // The size of a source read from a regular file as it is, or -1.
  std::int64_t FileSize() const;
  // After the tokens have ended at a zero byte: whether bytes other than zero bytes follow
  // it. Reads what remains of the source, up to a limit.
  bool MoreAfterZeroByte();

private:
  bool FIsForm = false;
  std::unique_ptr<Classes::THandleStream> FStandardInput;
  std::unique_ptr<Classes::TFileStream> FFile;
  std::unique_ptr<Classes::TStream> FFormText;   // a binary form's text, made as it is read
  std::unique_ptr<Classes::TStream> FReadAhead;  // over FFile, or over the form's text
  std::int64_t FFileSize = -1;  // of a regular file, as it was opened
};

// Raises EParserError, naming Line, when the source's tokens ended at a zero byte that more
// than zero bytes follow.
void CheckTokensEnd(TSourceInput& Input, std::int32_t Line);

}  // namespace Conversion
