// A preset file end to end: LoadParametersFromFile of the real library loads the substitute shell
// from the library's folder, the shell opens a handle of the same library and applies the file,
// and the simulated DSP driver receives the blocks. The outcome must be exactly that of the same
// HalvoFX_SetParameter calls made by a host: the same shared engine state, the same requests, the
// same words held by the module.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/state_blocks.h"
#include "os/shared_memory.h"
#include "presets_support.h"
#include "profile_import/profile_import.h"
#include "support/posix/library_fixture.h"

namespace halvo::e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

constexpr char16_t kSectionName[] = u"Local\\HalvoIntelHaswell";

// The evening preset: its Music section, and the same changes as SetParameter calls.
constexpr char kEveningPreset[] =
    "# evening listening\n"
    "RNDR_IVOLUME_GAIN = -6\n"
    "\n"
    "[Movie]\n"
    "RNDR_BAND1_GAIN = 4.5\n"
    "\n"
    "[Music]\n"
    "rndr_band1_freq = 250\n"
    "RNDR_BAND1_GAIN = -3.25   # a little less\n"
    "3 = -12.5\n"
    "RNDR_ZEVO_BASS_EFFECT = 40\n"
    "RNDR_MUTE = 1\n";
const std::vector<std::pair<uint32_t, double>> kEveningMusic = {
    {14, -6.0}, {41, 250.0}, {42, -3.25}, {3, -12.5}, {4, 40.0}, {2, 1.0}};

struct Outcome {
  std::vector<uint8_t> engineState;   // the shared section, all of it
  std::vector<std::string> requests;  // the SetParameter data the driver received, in order
  nlohmann::json moduleBlocks;        // the words the effect module holds
};

class PresetEndToEndTest : public SessionFixture {
 protected:
  std::string WritePreset(std::string_view text, const std::string& name = "evening.preset") {
    const std::string path = m_Dir.File(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // What `apply` leaves, on a fresh simulator and a fresh shared engine state kept alive by one
  // handle of the test.
  template <typename Apply>
  Outcome Run(Apply apply) {
    StartSimulator();
    const HalvoFxHandle handle = Open();
    EXPECT_NE(handle, nullptr);
    apply(handle);
    Outcome outcome;
    {
      os::SharedMemory section;
      bool existed = false;
      EXPECT_TRUE(section.Open(kSectionName, orvasonic::kEngineStateBytes, &existed));
      EXPECT_TRUE(existed);
      if (section.IsOpen()) {
        const auto* bytes = static_cast<const uint8_t*>(section.View());
        outcome.engineState.assign(bytes, bytes + orvasonic::kEngineStateBytes);
      }
    }  // closed before the handle, so that the next run starts from a new section
    for (const nlohmann::json& request : ParameterRequests()) {
      outcome.requests.push_back(request["data"]);
    }
    outcome.moduleBlocks = Sim().Module(5)["blocks"];
    EXPECT_TRUE(Close(handle));
    return outcome;
  }

  Outcome RunSetParameter(const std::vector<std::pair<uint32_t, double>>& changes) {
    return Run([&](HalvoFxHandle handle) {
      for (const auto& [id, value] : changes) EXPECT_EQ(Lib().SetParameter(handle, id, value), 1);
    });
  }

  Outcome RunLoad(const std::string& file, const char16_t* section, int32_t expected) {
    return Run([&](HalvoFxHandle) {
      const std::u16string wideFile = presets::Wide(file);
      EXPECT_EQ(Lib().LoadParametersFromFile(wideFile.c_str(), 0, section), expected);
    });
  }
};

TEST_F(PresetEndToEndTest, PresetDoesWhatTheSameSetParameterCallsDo) {
  const std::string file = WritePreset(kEveningPreset);
  const Outcome untouched = RunSetParameter({});
  const Outcome loaded = RunLoad(file, u"Music", HALVOFX_S_OK);
  const Outcome set = RunSetParameter(kEveningMusic);
  EXPECT_EQ(loaded.requests.size(), kEveningMusic.size());
  EXPECT_TRUE(loaded.engineState == set.engineState);
  EXPECT_FALSE(loaded.engineState == untouched.engineState);
  EXPECT_TRUE(loaded.requests == set.requests);  // 64017 bytes each: not printed
  EXPECT_EQ(loaded.moduleBlocks, set.moduleBlocks);
  EXPECT_NE(loaded.moduleBlocks, untouched.moduleBlocks);
}

// The shell's own handle shows in the trace between the entry and exit lines of
// LoadParametersFromFile; it is closed after the exit line, when the shell instance goes.
TEST_F(PresetEndToEndTest, TraceShowsTheShellsHandle) {
  const std::string file = WritePreset("RNDR_MUTE = 1\n");
  StartSimulator();
  ASSERT_NE(Open(), nullptr);  // sets the trace level
  ClearTrace();
  const std::u16string wideFile = presets::Wide(file);
  ASSERT_EQ(Lib().LoadParametersFromFile(wideFile.c_str(), 3, nullptr), HALVOFX_S_OK);
  std::vector<std::string> calls;  // LoadParametersFromFile's lines, and the exports entered
  for (const TraceLine& line : Trace()) {
    if (line.source != "OrvasonicIntelHaswell.cpp") continue;
    if (line.message.rfind("LoadParametersFromFile", 0) == 0) {
      calls.push_back(line.message);
    } else if (line.level == 3) {
      calls.push_back(line.message.substr(0, line.message.find('(')));
    }
  }
  EXPECT_THAT(calls, ElementsAre("LoadParametersFromFile(\"" + file + "\", 3, \"(null)\")",
                                 "HalvoFX_Initialize", "HalvoFX_SetParameter",
                                 "LoadParametersFromFile(...)=0x0", "HalvoFX_Uninitialize"));
  const std::vector<std::string> opened = MessagesOf(Trace(), "OrvasonicIntelHaswell.cpp");
  EXPECT_THAT(opened, ::testing::Contains("HalvoFX_Initialize(\"OrvasonicAPOShell64\", 0, \"\")"));
}

// Every fault of the file: one line from the shell naming the file, the line and the reason;
// E_FAIL; not one request to the driver and not one changed byte of the engine state.
TEST_F(PresetEndToEndTest, FaultyPresetsChangeNothing) {
  const std::string good = "RNDR_MUTE = 1\n";
  const struct {
    const char* what;
    std::string file;
    const char16_t* section;
    std::string message;  // after the file name
  } cases[] = {
      {"unknown name", WritePreset(good + "RNDR_LOUDNESS = 3\n", "a.preset"), nullptr,
       ":2: unknown parameter \"RNDR_LOUDNESS\""},
      {"malformed number", WritePreset(good + "RNDR_BALANCE = 12dB\n", "b.preset"), nullptr,
       ":2: malformed number \"12dB\" for RNDR_BALANCE"},
      {"NaN", WritePreset(good + "RNDR_BALANCE = nan\n", "c.preset"), nullptr,
       ":2: NaN or infinity \"nan\" is no value for RNDR_BALANCE"},
      {"infinity", WritePreset(good + "RNDR_BALANCE = INF\n", "d.preset"), nullptr,
       ":2: NaN or infinity \"INF\" is no value for RNDR_BALANCE"},
      {"line too long", WritePreset(good + "#" + std::string(4096, '-') + "\n", "e.preset"),
       nullptr, ":2: line longer than 4096 bytes"},
      {"file too large", WritePreset(good + std::string(1024 * 1024, '\n'), "f.preset"), nullptr,
       ": larger than 1048576 bytes"},
      {"missing file", m_Dir.File("missing.preset"), nullptr,
       ": cannot open: No such file or directory"},
      {"missing section", WritePreset(good + "[Movie]\n3 = 1\n", "g.preset"), u"Music",
       ": no section [Music]"},
  };
  const Outcome untouched = RunSetParameter({});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ::testing::internal::CaptureStderr();
    const Outcome loaded = RunLoad(c.file, c.section, HALVOFX_E_FAIL);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors, "OrvasonicAPOShell64: " + c.file + c.message + "; nothing applied\n");
    EXPECT_EQ(loaded.requests.size(), 0u);
    EXPECT_TRUE(loaded.engineState == untouched.engineState);
  }
}

// halvofx load: the same outcome from the command line; a faulty file is refused by the tool's own
// check of it (the shell's rules) with a non-zero exit, and nothing reaches the driver.
TEST_F(PresetEndToEndTest, HalvofxLoadAppliesAPreset) {
  const std::string file = WritePreset(kEveningPreset);
  const Outcome set = RunSetParameter(kEveningMusic);
  StartSimulator();
  const ProgramResult loaded = RunProgram({HalvofxPath(), "load", file, "Music"});
  EXPECT_EQ(loaded.exitCode, 0) << loaded.err;
  EXPECT_EQ(loaded.out, "loaded " + file + " [Music]\n");
  std::vector<std::string> requests;
  for (const nlohmann::json& request : ParameterRequests()) requests.push_back(request["data"]);
  EXPECT_EQ(requests.size(), set.requests.size());
  EXPECT_TRUE(requests == set.requests);
  EXPECT_EQ(Sim().Module(5)["blocks"], set.moduleBlocks);

  const std::string faulty = WritePreset("RNDR_MUTE = 1\nRNDR_BALANCE = loud\n", "faulty.preset");
  const ProgramResult refused = RunProgram({HalvofxPath(), "load", faulty});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err, "halvofx: " + faulty + ":2: malformed number \"loud\" for RNDR_BALANCE\n");
  EXPECT_EQ(ParameterRequests().size(), requests.size());
}

// halvofx import: the preset it writes, applied through halvofx load, reaches the module exactly as
// the changes the import reported would as SetParameter calls.
TEST_F(PresetEndToEndTest, ImportedProfileReachesTheModuleAsReported) {
  constexpr char kProfile[] =
      "Preamp: -6.5 dB\n"
      "Filter 1: ON PK Fc 105 Hz Gain -3.2 dB Q 0.70\n"
      "Filter 2: ON LSC Fc 60 Hz Gain 25 dB Q 0.3\n"  // past the limits: fitted
      "Filter 3: OFF PK Fc 2000 Hz Gain 3 dB Q 2\n"
      "Channel: L\n";  // reported and skipped
  const std::string profile = WritePreset(kProfile, "headphone.txt");
  const std::string preset = m_Dir.File("headphone.preset");
  const ProgramResult imported = RunProgram({HalvofxPath(), "import", profile, "-o", preset});
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  EXPECT_THAT(imported.out, HasSubstr("3: warning: band 2: LS Fc 60 Hz Gain 25 dB Q 0.3"));
  EXPECT_THAT(imported.out, HasSubstr("5: warning: command \"Channel\""));

  profile_import::ImportOptions options;
  options.source = profile;
  const profile_import::ImportResult reported = profile_import::ImportProfile(kProfile, options);
  ASSERT_TRUE(reported.ok);
  std::vector<std::pair<uint32_t, double>> changes;
  for (const profile_import::PresetChange& change : reported.changes) {
    changes.emplace_back(change.id, change.value);
  }
  const Outcome set = RunSetParameter(changes);

  StartSimulator();
  const ProgramResult loaded = RunProgram({HalvofxPath(), "load", preset});
  ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
  std::vector<std::string> requests;
  for (const nlohmann::json& request : ParameterRequests()) requests.push_back(request["data"]);
  EXPECT_EQ(requests.size(), set.requests.size());
  EXPECT_TRUE(requests == set.requests);
  EXPECT_EQ(Sim().Module(5)["blocks"], set.moduleBlocks);
}

}  // namespace
}  // namespace halvo::e2e
