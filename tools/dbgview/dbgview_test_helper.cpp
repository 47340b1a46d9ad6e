// The debuggee of dbgview_test: dbgview_test_helper EXIT_CODE MODE [ARGS...] emits the debug
// strings of MODE and exits with EXIT_CODE.

#include <windows.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

// The non-ASCII text stays within code page 1252: Wine 8 delivers OutputDebugStringW text in the
// ANSI code page only (see debuggee.cpp), and 1252 is the test prefix's.
void EmitMixedStrings() {
  OutputDebugStringW(L"plain line");
  OutputDebugStringW(L"ends in a line feed\n");
  OutputDebugStringA("narrow line");
  OutputDebugStringW(L"Gr\u00fc\u00dfe \u00e0 l'\u00e9t\u00e9 \u20ac");
  OutputDebugStringW(L"");
  OutputDebugStringW(L"two\nlines");
}

void EmitArguments(int argc, char** argv) {
  std::string joined;
  for (int i = 3; i < argc; ++i) {
    if (i > 3) joined += '|';
    joined += argv[i];
  }
  OutputDebugStringA(joined.c_str());
}

void EmitAfterCaughtException() {
  try {
    throw std::runtime_error("thrown inside the debuggee");
  } catch (const std::runtime_error&) {
    OutputDebugStringW(L"caught");
  }
}

void EmitManyLines() {
  for (int i = 0; i < 500; ++i) {
    OutputDebugStringW((L"line " + std::to_wstring(i)).c_str());
  }
}

void EmitLongString() {
  OutputDebugStringW(std::wstring(30000, L'x').c_str());
}

// Straight to the handle: the C runtime's text mode would turn the line feed into CR LF.
void WriteOwnOutput() {
  constexpr std::string_view kText = "own output\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), kText.data(), static_cast<DWORD>(kText.size()),
            &written, nullptr);
}

[[noreturn]] void Crash() {
  RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    return 2;
  }
  const std::string_view mode = argv[2];
  if (mode == "mixed") {
    EmitMixedStrings();
  } else if (mode == "args") {
    EmitArguments(argc, argv);
  } else if (mode == "exception") {
    EmitAfterCaughtException();
  } else if (mode == "many") {
    EmitManyLines();
  } else if (mode == "long") {
    EmitLongString();
  } else if (mode == "stdout") {
    WriteOwnOutput();
  } else if (mode == "crash") {
    Crash();
  }
  return static_cast<int>(std::strtoul(argv[1], nullptr, 0));
}
