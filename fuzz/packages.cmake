# The readers of library files: the section finder on whole files, the resource directory
# (also as a language module), and the package information.
verr_add_fuzzer(fuzz_elf_section SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ElfSectionFuzz.cpp LIBS rtl)
verr_add_fuzzer(fuzz_resource_section SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/ResourceSectionFuzz.cpp LIBS rtl)
verr_add_fuzzer(fuzz_package_info SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/PackageInfoFuzz.cpp LIBS rtl)
# What the package lister reads out of the resources (its source is the tool's own).
verr_add_fuzzer(fuzz_package_listing SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/PackageListingFuzz.cpp
                ${PROJECT_SOURCE_DIR}/tools/PackageListing.cpp LIBS rtl)
target_include_directories(fuzz_package_listing PRIVATE ${PROJECT_SOURCE_DIR}/tools)
