// Leaks that are not ours, for the sanitizer builds: fontconfig keeps part
// of its parsed configuration unreachable (fontconfig 2.14).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
