/*
 * Tests the viewer at two levels. The command-line split, the decoding and the line ends are
 * called directly with literal input. The rest starts the real dbgview.exe, mostly on a helper
 * program whose mode argument picks what it emits, and compares both captured streams and the exit
 * code. Those tests need both programs in this test's own folder, and all go through RunDbgview,
 * which returns only after both pipes are drained and the process has ended.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "command_line.h"
#include "debug_string.h"
#include "unique_handle.h"

namespace halvo::dbgview {
namespace {

// --- The command line after the program name -----------------------------------------------

struct CommandLineCase {
  std::wstring_view commandLine;
  std::wstring_view arguments;
};

class ArgumentsAfterProgramNameTest : public testing::TestWithParam<CommandLineCase> {};

TEST_P(ArgumentsAfterProgramNameTest, KeepsTheRestAsWritten) {
  EXPECT_EQ(ArgumentsAfterProgramName(GetParam().commandLine), GetParam().arguments);
}

// The rows cover quoted and bare names, runs of blanks, a quote that ends the name with no blank
// after it, and lines with nothing after the name. Trailing blanks behind the arguments must
// survive.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, ArgumentsAfterProgramNameTest,
    testing::Values(CommandLineCase{L"dbgview.exe prog.exe a b", L"prog.exe a b"},
                    CommandLineCase{L"\"C:\\a b\\dbgview.exe\" \"p q.exe\" \"x y\"",
                                    L"\"p q.exe\" \"x y\""},
                    CommandLineCase{L"dbgview.exe \t  prog.exe  \"\" ", L"prog.exe  \"\" "},
                    CommandLineCase{L"\"dbgview\"prog.exe", L"prog.exe"},
                    CommandLineCase{L"dbgview.exe", L""}, CommandLineCase{L"dbgview.exe  \t", L""},
                    CommandLineCase{L"\"unterminated quote prog.exe", L""},
                    CommandLineCase{L"", L""}));

// --- Decoding and line ends --------------------------------------------------------------

std::vector<std::byte> Bytes(std::string_view text) {
  std::vector<std::byte> bytes;
  for (const char c : text) {
    bytes.push_back(static_cast<std::byte>(c));
  }
  return bytes;
}

// Low byte first, as UTF-16LE has it: 0x20AC becomes AC 20.
std::vector<std::byte> Bytes(std::wstring_view text) {
  std::vector<std::byte> bytes;
  for (const wchar_t c : text) {
    bytes.push_back(static_cast<std::byte>(c & 0xFF));
    bytes.push_back(static_cast<std::byte>(c >> 8));
  }
  return bytes;
}

TEST(DebugStringToUtf8, EndsAtTheTerminatingZeroOrTheEnd) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the embedded zero and the text behind it; a view built from a plain
  // literal would stop at the zero and test nothing.
  EXPECT_EQ(DebugStringToUtf8(Bytes("abc\0junk"sv), DebugStringEncoding::Ansi), "abc");
  EXPECT_EQ(DebugStringToUtf8(Bytes("abc"sv), DebugStringEncoding::Ansi), "abc");
  EXPECT_EQ(DebugStringToUtf8(Bytes(L"abc\0junk"sv), DebugStringEncoding::Utf16), "abc");
  EXPECT_EQ(DebugStringToUtf8(Bytes(L"abc"sv), DebugStringEncoding::Utf16), "abc");
  EXPECT_EQ(DebugStringToUtf8({}, DebugStringEncoding::Utf16), "");
  EXPECT_EQ(DebugStringToUtf8(Bytes("\0"sv), DebugStringEncoding::Ansi), "");
}

TEST(DebugStringToUtf8, DecodesUtf16BeyondTheBasicPlane) {
  // The three characters take two, three and four UTF-8 bytes; the last is a surrogate pair in
  // UTF-16.
  EXPECT_EQ(DebugStringToUtf8(Bytes(std::wstring_view(L"\u00e9\u20ac\U0001F600")),
                              DebugStringEncoding::Utf16),
            "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
}

TEST(DebugStringToUtf8, ReplacesWhatCannotBeDecoded) {
  std::vector<std::byte> loneSurrogate = Bytes(std::wstring_view(L"a\xD800"));
  // Makes five bytes, which hold two whole units; the fifth is dropped, while the lone surrogate
  // turns into U+FFFD, the bytes EF BF BD.
  loneSurrogate.push_back(std::byte{'b'});  // odd trailing byte
  EXPECT_EQ(DebugStringToUtf8(loneSurrogate, DebugStringEncoding::Utf16), "a\xEF\xBF\xBD");
}

TEST(AsOutputLine, AddsALineFeedOnlyWhenMissing) {
  EXPECT_EQ(AsOutputLine("text"), "text\n");
  EXPECT_EQ(AsOutputLine("text\n"), "text\n");
  EXPECT_EQ(AsOutputLine("text\r\n"), "text\r\n");
  EXPECT_EQ(AsOutputLine(""), "\n");
  EXPECT_EQ(AsOutputLine("a\nb"), "a\nb\n");
}

// --- dbgview.exe on a helper program -------------------------------------------------------

struct Outcome {
  std::string standardOutput;
  std::string standardError;
  DWORD exitCode = 0;
};

// Every program of the Windows build sits in one folder, this test's.
std::wstring ProgramPath(std::wstring_view fileName) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A path that does not fit is cut and the buffer size returned, so only a smaller length
    // proves the path whole. Otherwise the buffer doubles, from 260 to 520 and so on, and the call
    // is repeated.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  // Keeps the last separator, so that the file name can be appended directly.
  path.resize(path.find_last_of(L"\\/") + 1);
  return path + std::wstring(fileName);
}

std::wstring Quoted(const std::wstring& text) {
  return L"\"" + text + L"\"";
}

// Ends when ReadFile fails or returns nothing, which for a pipe happens once every copy of its
// write end is closed. Callers must therefore close their own copy first.
std::string ReadAll(HANDLE pipe) {
  std::string data;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(pipe, buffer, sizeof(buffer), &read, nullptr) && read > 0) {
    data.append(buffer, read);
  }
  return data;
}

struct Pipe {
  UniqueHandle read;
  UniqueHandle write;  // inheritable
};

Pipe MakePipe() {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  EXPECT_TRUE(CreatePipe(&read, &write, &inheritable, 0));
  // CreatePipe made both ends inheritable; the child is to get only the write end.
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  return {UniqueHandle(read), UniqueHandle(write)};
}

// Runs dbgview.exe with `arguments` and collects both its output streams.
Outcome RunDbgview(const std::wstring& arguments) {
  Pipe output = MakePipe();
  Pipe error = MakePipe();
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = output.write.Get();
  startup.hStdError = error.write.Get();
  // CreateProcessW may write into its command line, so it gets a mutable string. The name is
  // quoted because the folder may contain blanks.
  std::wstring commandLine = Quoted(ProgramPath(L"dbgview.exe")) + L" " + arguments;
  PROCESS_INFORMATION started{};
  Outcome run;
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &started)) {
    ADD_FAILURE() << "dbgview.exe did not start, error " << GetLastError();
    return run;
  }
  const UniqueHandle process(started.hProcess);
  const UniqueHandle thread(started.hThread);
  // The child holds its own copies by now. If these stayed open, ReadAll would wait forever for
  // the end of the data.
  output.write.Reset();
  error.write.Reset();
  // Both streams are read at the same time: read one after the other, a child blocked on a full
  // error pipe would never finish its standard output.
  std::thread errorReader([&] { run.standardError = ReadAll(error.read.Get()); });
  run.standardOutput = ReadAll(output.read.Get());
  // The thread writes into run, so it must have ended before run is returned.
  errorReader.join();
  WaitForSingleObject(process.Get(), INFINITE);
  GetExitCodeProcess(process.Get(), &run.exitCode);
  return run;
}

// The helper takes its exit code first, then the mode, then whatever that mode uses.
Outcome RunHelper(const std::wstring& exitCode, const std::wstring& modeAndArguments) {
  return RunDbgview(Quoted(ProgramPath(L"dbgview_test_helper.exe")) + L" " + exitCode + L" " +
                    modeAndArguments);
}

TEST(Dbgview, PrintsEachDebugStringAsOneUtf8Line) {
  // The mode also emits an empty string, which still gives a line, and one with a line feed
  // inside, which stays as it is.
  const Outcome run = RunHelper(L"0", L"mixed");
  EXPECT_EQ(run.standardOutput,
            "plain line\n"
            "ends in a line feed\n"
            "narrow line\n"
            "Gr\xC3\xBC\xC3\x9F"
            "e \xC3\xA0 l'\xC3\xA9t\xC3\xA9 \xE2\x82\xAC\n"
            "\n"
            "two\nlines\n");
  EXPECT_EQ(run.standardError, "");
  EXPECT_EQ(run.exitCode, 0U);
}

TEST(Dbgview, ExitsWithTheProgramsExitCode) {
  // The last value needs more than 16 bits, so it shows that the exit code is not cut on its way
  // through dbgview.
  for (const DWORD exitCode : {0UL, 1UL, 42UL, 255UL, 0x12345678UL}) {
    const Outcome run = RunHelper(std::to_wstring(exitCode), L"none");
    EXPECT_EQ(run.exitCode, exitCode);
    EXPECT_EQ(run.standardOutput, "");
  }
}

TEST(Dbgview, PassesTheArgumentsOnAsWritten) {
  // The helper joins its arguments with bars, so the empty third one shows as two bars in a row.
  const Outcome run = RunHelper(L"0", L"args \"a b\" c \"\" \"d\\\"e\"");
  EXPECT_EQ(run.standardOutput, "a b|c||d\"e\n");
}

TEST(Dbgview, LeavesHandledExceptionsToTheProgram) {
  // The line comes from the helper's own catch block, so it appears only if the debugger passes
  // the exception back unhandled.
  const Outcome run = RunHelper(L"3", L"exception");
  EXPECT_EQ(run.standardOutput, "caught\n");
  EXPECT_EQ(run.exitCode, 3U);
}

TEST(Dbgview, AnUnhandledExceptionEndsTheProgramWithItsCode) {
  // The 0 is never used: the helper dies before it reaches its return, and the exception code
  // becomes the exit code.
  const Outcome run = RunHelper(L"0", L"crash");
  EXPECT_EQ(run.exitCode, static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));
  EXPECT_EQ(run.standardOutput, "");
}

TEST(Dbgview, KeepsEveryLineInOrder) {
  const Outcome run = RunHelper(L"0", L"many");
  std::string expected;
  for (int i = 0; i < 500; ++i) {
    expected += "line " + std::to_string(i) + "\n";
  }
  EXPECT_EQ(run.standardOutput, expected);
}

TEST(Dbgview, ReadsALongStringWhole) {
  const Outcome run = RunHelper(L"0", L"long");
  // At 4096 bytes a read, ReadAll needs at least eight passes to put this line together.
  EXPECT_EQ(run.standardOutput, std::string(30000, 'x') + "\n");
}

TEST(Dbgview, TheProgramWritesToTheSameStandardOutput) {
  // This mode emits no debug string; the text arrives only because the helper inherits dbgview's
  // output handle.
  const Outcome run = RunHelper(L"0", L"stdout");
  EXPECT_EQ(run.standardOutput, "own output\n");
}

TEST(Dbgview, AMissingProgramIsReported) {
  const Outcome run = RunDbgview(Quoted(ProgramPath(L"no_such_program.exe")));
  EXPECT_EQ(run.exitCode, 127U);
  EXPECT_EQ(run.standardOutput, "");
  // Only the fixed start is compared, since the system's message text depends on its language.
  EXPECT_NE(run.standardError.find("dbgview: cannot start"), std::string::npos)
      << run.standardError;
}

TEST(Dbgview, WithoutAProgramPrintsItsUsage) {
  // The command line is then the quoted name and one blank, which dbgview must treat as no
  // arguments.
  const Outcome run = RunDbgview(L"");
  EXPECT_EQ(run.exitCode, 125U);
  EXPECT_EQ(run.standardOutput, "");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(run.standardError.rfind("usage: dbgview PROGRAM", 0), 0U) << run.standardError;
}

TEST(Dbgview, NamesItsVersion) {
  const Outcome run = RunDbgview(L"--version");
  EXPECT_EQ(run.exitCode, 0U);
  EXPECT_EQ(run.standardOutput, std::string("dbgview ") + HALVO_VERSION + "\n");
}

}  // namespace
}  // namespace halvo::dbgview
