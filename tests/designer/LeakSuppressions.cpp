// Fontconfig keeps a cache for the whole process, which Qt never releases: not our leak.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
