#include "SourceTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <optional>
#include <memory>
#include <utility>

#include "Conversion.h"
#include "Convert.h"
#include "PendingFile.h"
#include "SysUtils.h"

namespace SourceTree {

const char* const SourceExtensions = ".pas .dpr .dpk .dfm .pp .inc .lpr .lfm";

bool IsSourceName(std::string_view Name) {
  std::string ext = SysUtils::ExtractFileExt(Name);
  for (std::string_view known : {".pas", ".dpr", ".dpk", ".dfm", ".pp", ".inc", ".lpr", ".lfm"})
    if (SysUtils::SameText(ext, known)) return true;
  return false;
}

namespace {

char32_t LowerLetter(char32_t C) {
  // A fixed distance of 0x20 separates capital and small here, so U+0420 becomes U+0440. The two
  // codes left out lie inside the ranges but are no letters: 0xD7 is the multiplication sign and
  // 0x3A2 is unassigned.
  if ((C >= 0xC0 && C <= 0xDE && C != 0xD7) || (C >= 0x391 && C <= 0x3AB && C != 0x3A2) || (C >= 0x410 && C <= 0x42F))
    return C + 0x20;
  if (C >= 0x400 && C <= 0x40F) return C + 0x50;
  // The small form of this letter lies back in Latin-1, so the pairing rule for its neighbours,
  // which stops at 0x177, cannot serve it.
  if (C == 0x178) return 0xFF;
  // Latin Extended-A pairs its letters, capital first; the run from 0x139 to 0x148 and the
  // one from 0x179 on start on an odd code.
  if ((C >= 0x100 && C <= 0x137) || (C >= 0x14A && C <= 0x177)) return C % 2 == 0 ? C + 1 : C;
  if ((C >= 0x139 && C <= 0x148) || (C >= 0x179 && C <= 0x17E)) return C % 2 == 1 ? C + 1 : C;
  return C;
}

}  // namespace

std::string FoldCase(std::string_view Name) {
  std::string out;
  out.reserve(Name.size());
  for (std::size_t i = 0; i < Name.size();) {
    unsigned char lead = static_cast<unsigned char>(Name[i]);
    if (lead < 0x80) {
      out += lead >= 'A' && lead <= 'Z' ? static_cast<char>(lead + 32) : static_cast<char>(lead);
      ++i;
      continue;
    }
    // Two-byte sequences cover every letter folded here; anything else passes as it is.
    if (lead >= 0xC2 && lead < 0xE0 && i + 1 < Name.size() && (static_cast<unsigned char>(Name[i + 1]) & 0xC0) == 0x80) {
      // Five bits come from the lead byte and six from the next: D0 A0 gives 0x420, which folds to
      // 0x440 and is written as D1 80. The lead byte can change, so both are rebuilt. No folded
      // letter reaches 0x800, so two bytes are enough and the length of the name stays the same.
      char32_t c = (char32_t{lead} & 0x1F) << 6 | (static_cast<unsigned char>(Name[i + 1]) & 0x3F);
      c = LowerLetter(c);
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
      i += 2;
      continue;
    }
    out += Name[i++];
  }
  return out;
}

namespace {

std::string Join(std::string_view Folder, std::string_view Name) {
  std::string path(Folder);
  if (!path.empty() && path.back() != '/') path += '/';
  path += Name;
  return path;
}

// An inode number is unique only within its device, so both are needed to recognise a folder
// reached by different paths or through links.
struct TFileId {
  dev_t Device;
  ino_t Inode;
  bool operator==(const TFileId&) const = default;
};

class TPlanner {
public:
  TPlanner(const TPlanSettings& Settings, const TPageSink& Sink) : FSettings(Settings), FSink(Sink) {
    struct stat info;
    // If the output folder does not exist yet, FOutputDir stays empty and Walk has nothing to
    // compare with.
    if (!Settings.OutputDir.empty() && ::stat(Settings.OutputDir.c_str(), &info) == 0)
      FOutputDir = TFileId{info.st_dev, info.st_ino};
  }

  std::vector<std::string> Run(const std::vector<std::string>& Sources) {
    for (const std::string& source : Sources) AddSource(source);
    if (FLinksSkipped > 0)
      FNotes.push_back(std::to_string(FLinksSkipped) + (FLinksSkipped == 1 ? " link" : " links") +
                       " in the folders not followed (-R follows them)");
    return std::move(FNotes);
  }

private:
  void AddSource(const std::string& Source) {
    if (Source == "-") {
      // Without an output folder the page of standard input goes to standard output.
      std::string name = FSettings.Name.empty() ? "stdin" : SysUtils::ExtractFileName(FSettings.Name);
      AddPage(Source, Source, FSettings.OutputDir.empty() ? "-" : Conversion::ProposeDestName(name), nullptr);
      return;
    }
    struct stat info;
    bool exists = ::stat(Source.c_str(), &info) == 0;
    if (!exists || !S_ISDIR(info.st_mode)) {
      // Not a folder: a file source, taken whatever its extension; if it cannot be opened,
      // the conversion says so.
      if (exists && S_ISREG(info.st_mode) && !TakeOnce(FolderOf(Source), SysUtils::ExtractFileName(Source))) return;
      std::string page = FSettings.OutputDir.empty() ? Conversion::ProposeDestName(Source)
                                                     : Conversion::ProposeDestName(SysUtils::ExtractFileName(Source));
      AddPage(Source, Source, page, exists && S_ISREG(info.st_mode) ? &info : nullptr);
      return;
    }
    if (!FSettings.Recursive) {
      AddProblem(Source, "is a folder; use -r to convert the sources in it");
      return;
    }
    std::size_t before = FFound;
    std::vector<TFileId> ancestors;
    Walk(Source, "", TFileId{info.st_dev, info.st_ino}, ancestors);
    if (FFound == before) AddProblem(Source, std::string("no sources in this folder (") + SourceExtensions + ")");
  }

  // Folder is the path to open, Relative its path below the folder source.
  void Walk(const std::string& Folder, const std::string& Relative, TFileId Id, std::vector<TFileId>& Ancestors) {
    if (FOutputDir && Id == *FOutputDir) {
      FNotes.push_back(Folder + ": the output folder, not walked");
      return;
    }
    if (std::find(Ancestors.begin(), Ancestors.end(), Id) != Ancestors.end()) {
      AddProblem(Folder, "a link that loops: the folder holds itself");
      return;
    }
    DIR* dir = ::opendir(Folder.c_str());
    if (dir == nullptr) {
      AddProblem(Folder, std::strerror(errno));
      return;
    }
    std::vector<std::pair<std::string, unsigned char>> entries;
    errno = 0;
    while (dirent* entry = ::readdir(dir)) {
      std::string_view name = entry->d_name;
      if (name != "." && name != "..") entries.emplace_back(std::string(name), entry->d_type);
    }
    int readError = errno;
    int handle = ::dirfd(dir);
    std::sort(entries.begin(), entries.end());
    Ancestors.push_back(Id);
    // Like grep -r, a link met on the way is not followed unless asked to: it could lead
    // anywhere, out of the tree given.
    const int follow = FSettings.FollowLinks ? 0 : AT_SYMLINK_NOFOLLOW;
    for (auto& [name, type] : entries) {
      std::string path = Join(Folder, name);
      std::string relative = Relative.empty() ? name : Relative + "/" + name;
      bool source = IsSourceName(name);
      if (type == DT_REG && !source) continue;
      if (type == DT_LNK && follow != 0) {
        ++FLinksSkipped;
        continue;
      }
      if (type == DT_REG) {
        // A source as the folder lists it: the threads that convert look at it, not the walk.
        ++FFound;
        if (TakeOnce(Id, name))
          AddPage(path, path, Conversion::ProposeDestName(FSettings.OutputDir.empty() ? path : relative), nullptr, true);
        continue;
      }
      struct stat info;
      if (::fstatat(handle, name.c_str(), &info, follow) != 0) {
        // A link to nothing, or one that loops: a message where it could have been a source.
        if (source || errno == ELOOP) AddProblem(path, std::strerror(errno));
        continue;
      }
      if (S_ISLNK(info.st_mode)) {
        ++FLinksSkipped;
      } else if (S_ISDIR(info.st_mode)) {
        Walk(path, relative, TFileId{info.st_dev, info.st_ino}, Ancestors);
      } else if (source && S_ISREG(info.st_mode)) {
        ++FFound;
        if (!TakeOnce(Id, name)) continue;
        AddPage(path, path, Conversion::ProposeDestName(FSettings.OutputDir.empty() ? path : relative), &info);
      }
    }
    Ancestors.pop_back();
    ::closedir(dir);
    if (readError != 0) AddProblem(Folder, std::strerror(readError));
  }

  // The folder that holds the file Path, as the file system knows it.
  static std::optional<TFileId> FolderOf(const std::string& Path) {
    std::string folder = SysUtils::ExtractFilePath(Path);
    struct stat info;
    if (::stat(folder.empty() ? "." : folder.c_str(), &info) != 0) return std::nullopt;
    return TFileId{info.st_dev, info.st_ino};
  }

  // Whether the entry Name of Folder is met for the first time. A file is the same source
  // by whichever path its folder was reached; hard links stay sources of their own.
  bool TakeOnce(std::optional<TFileId> Folder, const std::string& Name) {
    if (!Folder) return true;
    std::string key = std::to_string(Folder->Device) + ":" + std::to_string(Folder->Inode) + "/" + Name;
    return FSeen.insert(std::move(key)).second;
  }

  // Info: the source's file, where it is a regular file.
  void AddPage(const std::string& Shown, const std::string& Source, const std::string& Page, const struct stat* Info,
               bool Unexamined = false) {
    TPlannedPage page;
    page.Shown = Shown;
    page.Source = Source;
    page.Page = Page;
    page.Unexamined = Unexamined;
    page.Dest = FSettings.OutputDir.empty() ? Page : Join(FSettings.OutputDir, Page);
    if (Info) {
      page.Size = Info->st_size;
      page.Device = Info->st_dev;
      page.Inode = Info->st_ino;
      page.Modified = std::int64_t{Info->st_mtim.tv_sec} * 1000000000 + Info->st_mtim.tv_nsec;
    }
    auto [there, added] = FTaken.emplace(KeyOf(page), Shown);
    if (!added) page.Problem = "its page " + page.Dest + " is the page of " + there->second;
    FSink(std::move(page));
  }

  void AddProblem(const std::string& Shown, const std::string& Message) {
    TPlannedPage page;
    page.Shown = Shown;
    page.Problem = Message;
    FSink(std::move(page));
  }

  // Two pages are one where their names differ only in case; beside their sources, the
  // folder is compared as the file system resolves it.
  std::string KeyOf(const TPlannedPage& Page) const {
    if (!FSettings.OutputDir.empty() || Page.Dest == "-") return FoldCase(Page.Page);
    std::string folder = SysUtils::ExtractFilePath(Page.Dest);
    // realpath allocates its result with malloc, hence the free. If the folder cannot be resolved,
    // the unresolved path serves as the key.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(folder.empty() ? "." : folder.c_str(), nullptr),
                                                         &std::free);
    std::string name = SysUtils::ExtractFileName(Page.Dest);
    return FoldCase(resolved ? Join(resolved.get(), name) : Page.Dest);
  }

  const TPlanSettings& FSettings;
  std::optional<TFileId> FOutputDir;
  const TPageSink& FSink;
  std::vector<std::string> FNotes;
  std::unordered_map<std::string, std::string> FTaken;  // a page's key -> the source that has it
  std::unordered_set<std::string> FSeen;                // the sources taken, by folder and name
  std::size_t FFound = 0;
  std::size_t FLinksSkipped = 0;
};

// An absolute path without . and .. steps, taken as the path's words, not resolved.
std::vector<std::string> Steps(std::string_view Path) {
  std::string absolute(Path);
  if (absolute.empty() || absolute[0] != '/') {
    char cwd[PATH_MAX];
    absolute = std::string(::getcwd(cwd, sizeof cwd) ? cwd : "") + "/" + absolute;
  }
  std::vector<std::string> steps;
  std::size_t start = 0;
  // "/a/./b/../c" gives a, c. Empty steps from doubled slashes are dropped, and ".." at the root
  // has no effect.
  while (start <= absolute.size()) {
    std::size_t end = absolute.find('/', start);
    if (end == std::string::npos) end = absolute.size();
    std::string step = absolute.substr(start, end - start);
    if (step == "..") {
      if (!steps.empty()) steps.pop_back();
    } else if (!step.empty() && step != ".") {
      steps.push_back(step);
    }
    start = end + 1;
  }
  return steps;
}

}  // namespace

std::vector<std::string> PlanPages(const std::vector<std::string>& Sources, const TPlanSettings& Settings,
                                   const TPageSink& Sink) {
  return TPlanner(Settings, Sink).Run(Sources);
}

TPlan PlanPages(const std::vector<std::string>& Sources, const TPlanSettings& Settings) {
  TPlan plan;
  // The sink fills Pages during the call, so the pages are complete when the notes are assigned.
  plan.Notes = PlanPages(Sources, Settings, [&](TPlannedPage&& Page) { plan.Pages.push_back(std::move(Page)); });
  return plan;
}

bool IsUrl(std::string_view File) { return File.find("://") != std::string_view::npos || File.starts_with("//"); }

std::string StyleSheetHref(std::string_view Page, std::string_view File) {
  if (Page == "-" || IsUrl(File)) return std::string(File);
  std::vector<std::string> from = Steps(Page), to = Steps(File);
  if (!from.empty()) from.pop_back();  // the page's own name
  // For page /w/out/sub/p.htm and file /w/out/s.css the common steps are w and out, giving
  // "../s.css". The last step of the file is never counted as common, so its name always remains
  // in the link.
  std::size_t common = 0;
  while (common < from.size() && common + 1 < to.size() && from[common] == to[common]) ++common;
  std::string href;
  for (std::size_t i = common; i < from.size(); ++i) href += "../";
  for (std::size_t i = common; i < to.size(); ++i) href += to[i] + (i + 1 < to.size() ? "/" : "");
  return href;
}

void WriteStyleSheet(const std::string& File) {
  struct stat info;
  // lstat looks at a link itself, so even a link to nothing counts as present and is left alone.
  if (IsUrl(File) || ::lstat(File.c_str(), &info) == 0) return;
  PendingFile::TPendingFile sheet(File);
  sheet.Stream().WriteBuffer(Convert::TStyledHtmlParser::StyleSheet());
  sheet.Commit();
}

}  // namespace SourceTree
