// The substitute shell module against a fake control library: its export table, the
// initialisation text it takes, the preset files it applies and refuses, and its instances.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "Platform/CEmbedded/Application/OrvasonicIntelHaswell/HalvoFX.h"
#include "presets_support.h"
#include "support/temp_directory.h"

namespace halvo::presets {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The end of the shell's message when a fault in the file kept all of its changes back. A refusal
// by the control library ends differently, see RefusedChangeStopsTheRest.
constexpr char kNothingApplied[] = "; nothing applied";

// One parameter change as the fake control library recorded it. Values are compared exactly, so
// expected numbers should be ones that a double holds exactly, such as -12.5.
struct Change {
  uint32_t id;
  double value;
  bool operator==(const Change&) const = default;
};

// GoogleTest finds this by its name and argument type, and a failed comparison then shows "3 = 20"
// instead of raw bytes.
void PrintTo(const Change& c, std::ostream* os) {
  *os << c.id << " = " << c.value;
}

// Drives the real shell with the fake control library behind it. The shell loads the fake by the
// same path as m_Control, and the tests rely on both sharing one loaded module: what the shell
// calls there shows up in m_Control.Record(). Each test has a new fixture, and so a cleared
// record.
class ShellTest : public ::testing::Test {
 protected:
  std::string ExternalModuleText() const { return "ExternalModule;" + Narrow(m_Control.File()); }

  uintptr_t Open() {
    const uintptr_t instance = m_Shell.Initialize(ExternalModuleText());
    // Remembered for TearDown. A test that closes an instance itself has to clear the list, or it
    // would be closed a second time.
    if (instance != 0) m_Instances.push_back(instance);
    return instance;
  }

  // Runs before the members are destroyed, so the shell and the fake are still loaded when the
  // instances close.
  void TearDown() override {
    for (const uintptr_t instance : m_Instances) m_Shell.Uninitialize(instance);
  }

  // A file of its own for each text.
  std::string WritePreset(std::string_view text) {
    // The counter gives p1.preset, p2.preset and so on, so a table of cases can hold several files
    // at once.
    return Narrow(m_Folder.WriteFile("p" + std::to_string(++m_nFiles) + ".preset", text));
  }

  // The result of registering file on a new instance, with what the shell wrote on standard error.
  uint8_t Register(const std::string& file, const char* section, std::string& errors) {
    // Instances pile up until TearDown, and all of them write to the same record. Calling this
    // twice adds the second file's changes to the first's unless the caller resets changeCount.
    const uintptr_t instance = Open();
    EXPECT_NE(instance, 0u);
    ::testing::internal::CaptureStderr();
    const uint8_t result = m_Shell.RegisterFile(instance, file.c_str(), section);
    errors = ::testing::internal::GetCapturedStderr();
    return result;
  }

  std::vector<Change> Applied() const {
    const FakeControlRecord& record = m_Control.Record();
    EXPECT_LE(record.changeCount, kFakeControlMaxChanges);
    std::vector<Change> changes;
    // The count is checked against the array's size as well, so that a count beyond it fails the
    // expectation above without reading past the recorded changes.
    for (uint32_t i = 0; i < record.changeCount && i < kFakeControlMaxChanges; ++i) {
      changes.push_back({record.changes[i].id, record.changes[i].value});
    }
    return changes;
  }

  halvo::testing::TempDirectory m_Folder;
  FakeControl m_Control;
  Shell m_Shell;
  std::vector<uintptr_t> m_Instances;
  int m_nFiles = 0;
};

// Every name of the table is there; those the shell does not implement answer 0.
TEST_F(ShellTest, ExportsTheWholeTable) {
  for (size_t position = 0; position < CHalvoFX::kFunctionCount; ++position) {
    const char* const name = CHalvoFX::kFunctionNames[position];
    SCOPED_TRACE(name);
    const auto function = m_Shell.Module().Find<uintptr_t (*)()>(name);
    ASSERT_NE(function, nullptr);
    // These three take arguments, so they must not be called through the argumentless type used
    // here. For them it is enough that the export exists.
    if (position != CHalvoFX::kInitialize && position != CHalvoFX::kUninitialize &&
        position != CHalvoFX::kPresetRegisterFile) {
      EXPECT_EQ(function(), 0u);
    }
  }
}

TEST_F(ShellTest, InitializeOpensOneHandleOfTheNamedLibrary) {
  const uintptr_t instance = Open();
  EXPECT_NE(instance, 0u);
  EXPECT_EQ(m_Control.Record().initializeCalls, 1u);
  m_Shell.Uninitialize(instance);
  // The instance is closed already, so TearDown must not close it again and the count below stays
  // at one.
  m_Instances.clear();
  EXPECT_EQ(m_Control.Record().uninitializeCalls, 1u);
  // The fake's handle is the address of its own record, so equality shows that the shell gave back
  // the handle it had received.
  EXPECT_EQ(m_Control.Record().lastUninitialized, &m_Control.Record());
}

// Only "ExternalModule;" with the full path of a library that gives a handle makes an instance.
TEST_F(ShellTest, InitializeRefusesOtherTexts) {
  const std::string control = Narrow(m_Control.File());
  const std::string missing = Narrow(m_Folder.Path() / "missing-library");
  // A file that exists but holds text, so that loading fails for another reason than a missing
  // file.
  const std::string notALibrary = WritePreset("3 = 1\n");
  const struct {
    const char* what;
    // Keeps a null pointer apart from an empty text: nullopt is passed as null, "" as a pointer to
    // an empty string.
    std::optional<std::string> text;
  } cases[] = {
      {"null", std::nullopt},
      {"empty", ""},
      {"no path", "ExternalModule;"},
      {"no separator", "ExternalModule" + control},
      {"other case", "externalmodule;" + control},
      {"other key", "Module;" + control},
      {"relative path", "ExternalModule;" + m_Control.File().filename().string()},
      {"missing file", "ExternalModule;" + missing},
      {"not a library", "ExternalModule;" + notALibrary},
      {"a library without the functions",
       "ExternalModule;" + Narrow(FakeModule("fake_shell_accepts"))},
  };
  using InitializeFn = uintptr_t (*)(const char*, uint32_t, const char*);
  // Called directly because Shell::Initialize takes a std::string and could not pass null.
  const auto initialize = m_Shell.Module().Find<InitializeFn>("HalvoFX_Initialize");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(initialize(c.text ? c.text->c_str() : nullptr, 0, nullptr), 0u);
  }
  // Checked once after the loop, as the count would keep a call made by any of the cases.
  EXPECT_EQ(m_Control.Record().initializeCalls, 0u);
}

TEST_F(ShellTest, InitializeAnswersZeroWithoutAHandle) {
  m_Control.Record().giveNoHandle = true;
  EXPECT_EQ(Open(), 0u);
  EXPECT_EQ(m_Control.Record().initializeCalls, 1u);
  // There was no handle, so there is nothing to give back.
  EXPECT_EQ(m_Control.Record().uninitializeCalls, 0u);
}

TEST_F(ShellTest, RegisterFileAppliesTheLinesThatApplyInFileOrder) {
  // Lines ahead of the first section header belong to each section, and names match without regard
  // to case. For "Music" the mute line (2 = 0) applies, Movie's 3 = 20 is skipped, then 3 = -12.5
  // and 14 = -6 follow. A null or empty section takes the whole file, so identifier 3 is sent
  // twice and the later value wins.
  const std::string file = WritePreset(
      "# evening\n"
      "RNDR_MUTE = 0\n"
      "[Movie]\n"
      "RNDR_BALANCE = 20\n"
      "[Music]\n"
      "rndr_balance = -12.5\n"
      "14 = -6   # gain\n");
  const struct {
    const char* section;
    std::vector<Change> changes;
  } cases[] = {
      {nullptr, {{2, 0.0}, {3, 20.0}, {3, -12.5}, {14, -6.0}}},
      {"", {{2, 0.0}, {3, 20.0}, {3, -12.5}, {14, -6.0}}},
      {"Music", {{2, 0.0}, {3, -12.5}, {14, -6.0}}},
      {"MOVIE", {{2, 0.0}, {3, 20.0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section != nullptr ? c.section : "(null)");
    // The record gathers changes across instances, so each case starts its own count.
    m_Control.Record().changeCount = 0;
    std::string errors;
    EXPECT_EQ(Register(file, c.section, errors), 1);
    EXPECT_THAT(errors, IsEmpty());
    EXPECT_THAT(Applied(), ElementsAreArray(c.changes));
  }
}

// Each fault is one line naming the file, the line and the reason, and nothing reaches the
// control library.
TEST_F(ShellTest, FaultyFilesChangeNothing) {
  const std::string good = "RNDR_MUTE = 1\n";
  // The first line's 14 bytes come on top of 1,048,576 bytes of comment, which puts the file 14
  // bytes over the limit.
  const std::string large = WritePreset(good + std::string(1024 * 1024, '#'));
  // The second line has 16 bytes of text and 4,096 spaces, 4,112 in all, so it exceeds the limit
  // through its trailing blanks.
  const std::string longLine =
      WritePreset(good + "RNDR_BALANCE = 1" + std::string(4096, ' ') + "\n");
  const std::string missing = Narrow(m_Folder.Path() / "missing.preset");
  const struct {
    const char* what;
    std::string file;
    const char* section;
    std::string message;  // after "FILE"
  } cases[] = {
      {"unknown name", WritePreset(good + "RNDR_LOUDER = 1\n"), nullptr,
       ":2: unknown parameter \"RNDR_LOUDER\""},
      {"unknown identifier", WritePreset(good + "31 = 1\n"), nullptr,
       ":2: unknown parameter identifier 31"},
      {"malformed number", WritePreset(good + "RNDR_BALANCE = 1,5\n"), nullptr,
       ":2: malformed number \"1,5\" for RNDR_BALANCE"},
      {"NaN", WritePreset(good + "RNDR_BALANCE = NaN\n"), nullptr,
       ":2: NaN or infinity \"NaN\" is no value for RNDR_BALANCE"},
      {"infinity", WritePreset(good + "RNDR_BALANCE = -inf\n"), nullptr,
       ":2: NaN or infinity \"-inf\" is no value for RNDR_BALANCE"},
      {"line too long", longLine, nullptr, ":2: line longer than 4096 bytes"},
      {"file too large", large, nullptr, ": larger than 1048576 bytes"},
      {"missing file", missing, nullptr, ": cannot open: "},
      {"missing section", WritePreset(good + "[Movie]\n3 = 1\n"), "Music", ": no section [Music]"},
      {"fault in another section", WritePreset(good + "[Movie]\n3 = 1\n[Music]\n3 = x\n"), "Movie",
       ":5: malformed number \"x\" for RNDR_BALANCE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string errors;
    EXPECT_EQ(Register(c.file, c.section, errors), 0);
    const std::string start = "OrvasonicAPOShell64: " + c.file + c.message;
    EXPECT_THAT(errors, ::testing::StartsWith(start));
    EXPECT_THAT(errors, ::testing::EndsWith(std::string(kNothingApplied) + "\n"));
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1);
    // The record is not reset between cases, so a change sent by an earlier case would still show
    // here.
    EXPECT_THAT(Applied(), IsEmpty());
  }
}

// A change the control library does not take stops the file there: the changes before it stay,
// none after it is sent.
TEST_F(ShellTest, RefusedChangeStopsTheRest) {
  // The fake notes a change before refusing it, which is why 3 = 5 is expected among the recorded
  // changes below.
  m_Control.Record().refuseOneId = true;
  m_Control.Record().refusedId = 3;
  const std::string file = WritePreset("2 = 1\n\nRNDR_BALANCE = 5\n14 = 2\n20 = 1\n");
  std::string errors;
  EXPECT_EQ(Register(file, nullptr, errors), 0);
  EXPECT_EQ(errors, "OrvasonicAPOShell64: " + file +
                        ":3: the control library did not take RNDR_BALANCE = 5; 2 later changes "
                        "not applied\n");
  EXPECT_THAT(Applied(), ElementsAreArray(std::vector<Change>{{2, 1.0}, {3, 5.0}}));
}

TEST_F(ShellTest, RegisterFileRefusesBadArguments) {
  const uintptr_t instance = Open();
  ASSERT_NE(instance, 0u);
  // Has to outlive the table, which keeps pointers into this string.
  const std::string file = WritePreset("RNDR_MUTE = 1\n");
  const struct {
    const char* what;
    uintptr_t instance;
    const char* file;
    uint32_t flags;
    const char* message;
  } cases[] = {
      {"no instance", 0, file.c_str(), 0, "no open instance 0"},
      {"unknown instance", instance + 1000, file.c_str(), 0, "no open instance"},
      {"flags", instance, file.c_str(), 1, "flags 1 not supported"},
      {"no file", instance, nullptr, 0, "no preset file named"},
      {"empty file name", instance, "", 0, "no preset file named"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(m_Shell.RegisterFile(c.instance, c.file, nullptr, c.flags), 0);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), ::testing::HasSubstr(c.message));
  }
  EXPECT_THAT(Applied(), IsEmpty());
}

// Instances are numbers handed out once: a closed one is refused, and closing it again (or
// closing one never opened) does nothing.
TEST_F(ShellTest, InstancesCloseOnce) {
  const uintptr_t first = Open();
  const uintptr_t second = Open();
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  EXPECT_NE(first, second);
  // Cleared ahead of the explicit closes, so that TearDown adds no further ones.
  m_Instances.clear();
  m_Shell.Uninitialize(first);
  m_Shell.Uninitialize(first);
  m_Shell.Uninitialize(0);
  m_Shell.Uninitialize(second + 1000);
  // Four closes reached the shell, but just the first concerned an open instance. The repeat, 0
  // and the unknown number did not get through to the control library.
  EXPECT_EQ(m_Control.Record().uninitializeCalls, 1u);
  const std::string file = WritePreset("RNDR_MUTE = 1\n");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(m_Shell.RegisterFile(first, file.c_str(), nullptr), 0);
  static_cast<void>(::testing::internal::GetCapturedStderr());
  // Closing the first instance leaves the second one working.
  EXPECT_EQ(m_Shell.RegisterFile(second, file.c_str(), nullptr), 1);
  EXPECT_THAT(Applied(), ElementsAreArray(std::vector<Change>{{2, 1.0}}));
  m_Shell.Uninitialize(second);
  EXPECT_EQ(m_Control.Record().uninitializeCalls, 2u);
}

// Outside text in the shell's messages is tamed: a line feed in a file name cannot start a second
// line, and a 100,000-byte section name is cut.
TEST_F(ShellTest, MessagesQuoteOutsideTextTamed) {
  std::string errors;
  // The file does not exist, so its name comes back in the error message. The line feed has to
  // appear there as "?", which keeps the message to one line.
  EXPECT_EQ(Register("missing\nOrvasonicAPOShell64: forged.preset", nullptr, errors), 0);
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  EXPECT_THAT(errors, ::testing::HasSubstr("missing?OrvasonicAPOShell64: forged"));

  const std::string file = WritePreset("[Movie]\nRNDR_MUTE = 1\n");
  const std::string longSection(100000, 'S');
  EXPECT_EQ(Register(file, longSection.c_str(), errors), 0);
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1);
  // Far below the 100,000 bytes passed in: the message keeps the start of the name and marks the
  // cut with "...".
  EXPECT_LT(errors.size(), 1000u) << "the name is cut";
  EXPECT_THAT(errors, ::testing::HasSubstr("no section [SSSS"));
  EXPECT_THAT(errors, ::testing::HasSubstr("...]"));
  EXPECT_THAT(Applied(), IsEmpty());
}

}  // namespace
}  // namespace halvo::presets
