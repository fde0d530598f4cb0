// Helpers of the fuzz targets that read library files: a small ELF file image holding one
// section, and a file in memory that the readers open by its name.
#pragma once

#include <elf.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace FuzzElf {

// A 64-bit little-endian ELF file with the section headers null, Name (holding Bytes) and
// .shstrtab, as a linker would write a shared library's, less everything else.
inline std::string ImageWithSection(std::string_view Name, std::string_view Bytes) {
  std::string names = std::string(1, '\0') + std::string(Name) + '\0' + ".shstrtab" + '\0';
  Elf64_Ehdr header{};
  std::memcpy(header.e_ident, ELFMAG, SELFMAG);
  header.e_ident[EI_CLASS] = ELFCLASS64;
  header.e_ident[EI_DATA] = ELFDATA2LSB;
  header.e_ident[EI_VERSION] = EV_CURRENT;
  header.e_type = ET_DYN;
  header.e_machine = EM_X86_64;
  header.e_version = EV_CURRENT;
  header.e_ehsize = sizeof header;
  header.e_shentsize = sizeof(Elf64_Shdr);
  header.e_shnum = 3;
  header.e_shstrndx = 2;
  std::size_t data = sizeof header, table = data + Bytes.size(), sections = (table + names.size() + 7) & ~std::size_t{7};
  header.e_shoff = sections;
  Elf64_Shdr shdr[3]{};
  shdr[1].sh_name = 1;
  shdr[1].sh_type = SHT_PROGBITS;
  shdr[1].sh_flags = SHF_ALLOC;
  shdr[1].sh_offset = data;
  shdr[1].sh_size = Bytes.size();
  shdr[1].sh_addralign = 8;
  shdr[2].sh_name = static_cast<Elf64_Word>(Name.size() + 2);
  shdr[2].sh_type = SHT_STRTAB;
  shdr[2].sh_offset = table;
  shdr[2].sh_size = names.size();
  std::string image(reinterpret_cast<const char*>(&header), sizeof header);
  image += Bytes;
  image += names;
  image.resize(sections, '\0');
  image.append(reinterpret_cast<const char*>(shdr), sizeof shdr);
  return image;
}

// A file in memory, rewritten for each input, opened by the readers as /proc/self/fd/N.
class TMemoryFile {
public:
  TMemoryFile() : Fd(::memfd_create("fuzz-input", 0)) {
    if (Fd < 0) std::abort();
    Path = "/proc/self/fd/" + std::to_string(Fd);
  }
  const std::string& Write(std::string_view Bytes) {
    if (::ftruncate(Fd, 0) != 0) std::abort();
    std::size_t done = 0;
    while (done < Bytes.size()) {
      ssize_t n = ::pwrite(Fd, Bytes.data() + done, Bytes.size() - done, static_cast<off_t>(done));
      if (n <= 0) std::abort();
      done += static_cast<std::size_t>(n);
    }
    return Path;
  }

private:
  int Fd;
  std::string Path;
};

}  // namespace FuzzElf
