// The DLL's image as the loader sees it: exactly the six exports by name, imports from system DLLs
// only (the C and C++ runtimes are linked in), a version record and a manifest, no string table.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;

// Loads the DLL for each test and reads its tables straight from the mapped image, where every
// table position is an offset from the load address. The export and import tests find their table
// through the directory in the image's headers, while the resource test asks the Windows version
// and resource functions. Import names are folded to lower case before they are compared, because
// their spelling varies in case.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

class DllImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The search covers the program's own directory and System32, not the current directory or
    // PATH, so a copy elsewhere is not picked up. This is a full load with imports resolved, which
    // GetProcAddress relies on.
    m_Module = LoadLibraryExW(L"OrvasonicIntelHaswell.dll", nullptr,
                              LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    ASSERT_NE(m_Module, nullptr) << GetLastError();
  }
  void TearDown() override {
    // GoogleTest calls TearDown even when the assertion in SetUp failed, so the handle can still
    // be null here.
    if (m_Module != nullptr) FreeLibrary(m_Module);
  }

  const uint8_t* Base() const { return reinterpret_cast<const uint8_t*>(m_Module); }
  // The DOS header's e_lfanew leads to the NT headers, read here in their 64-bit layout. The
  // reference points into the mapped image and is valid only while the DLL is loaded.
  const IMAGE_DATA_DIRECTORY& Directory(int index) const {
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(Base());
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(Base() + dos->e_lfanew);
    return nt->OptionalHeader.DataDirectory[index];
  }

  HMODULE m_Module = nullptr;
};

TEST_F(DllImageTest, ExportsExactlyTheSixFunctionsByName) {
  const IMAGE_DATA_DIRECTORY& directory = Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
  ASSERT_NE(directory.VirtualAddress, 0u);
  const auto* exports =
      reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(Base() + directory.VirtualAddress);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Base() + exports->Name)),
            "OrvasonicIntelHaswell.dll");
  // This count includes functions exported by ordinal alone. With the six names checked below, it
  // rules out a nameless seventh.
  EXPECT_EQ(exports->NumberOfFunctions, 6u);
  const auto* names = reinterpret_cast<const DWORD*>(Base() + exports->AddressOfNames);
  std::set<std::string> exported;
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
    exported.insert(reinterpret_cast<const char*>(Base() + names[i]));
  }
  EXPECT_THAT(exported, ElementsAre("HalvoFX_GetParameter", "HalvoFX_Initialize",
                                    "HalvoFX_IsConnectionActive", "HalvoFX_SetParameter",
                                    "HalvoFX_Uninitialize", "LoadParametersFromFile"));
  for (const std::string& name : exported) {
    EXPECT_NE(GetProcAddress(m_Module, name.c_str()), nullptr) << name;
  }
}

TEST_F(DllImageTest, ImportsSystemDllsOnly) {
  const IMAGE_DATA_DIRECTORY& directory = Directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
  ASSERT_NE(directory.VirtualAddress, 0u);
  std::vector<std::string> imported;
  // The descriptor array carries no count; an entry whose name offset is 0 ends it.
  for (const auto* d =
           reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(Base() + directory.VirtualAddress);
       d->Name != 0; ++d) {
    imported.push_back(Lower(reinterpret_cast<const char*>(Base() + d->Name)));
  }
  ASSERT_FALSE(imported.empty());
  const std::set<std::string> system = {"kernel32.dll", "advapi32.dll", "ole32.dll",
                                        "setupapi.dll", "user32.dll",   "msvcrt.dll",
                                        "ntdll.dll",    "ucrtbase.dll"};
  for (const std::string& name : imported) {
    // API set names are redirected to system DLLs by Windows, so the prefix is accepted instead of
    // listing each one.
    const bool apiSet = name.rfind("api-ms-win-", 0) == 0;
    EXPECT_TRUE(system.count(name) == 1 || apiSet) << name << " is not a system DLL";
    // A name such as libstdc++-6.dll already fails the check above; this one adds a message that
    // names the likely cause.
    EXPECT_EQ(name.rfind("lib", 0), std::string::npos) << name << ": a MinGW runtime DLL";
  }
}

TEST_F(DllImageTest, CarriesVersionRecordAndManifestButNoStringTable) {
  wchar_t path[MAX_PATH];
  ASSERT_NE(GetModuleFileNameW(m_Module, path, MAX_PATH), 0u);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  ASSERT_GT(size, 0u);
  std::vector<uint8_t> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedSize = 0;
  // The queried pointers lead into the info buffer, which must outlive their use.
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
  wchar_t* text = nullptr;
  UINT textSize = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\StringFileInfo\\040904b0\\OriginalFilename",
                             reinterpret_cast<void**>(&text), &textSize));
  EXPECT_EQ(std::wstring(text), L"OrvasonicIntelHaswell.dll");

  // Type 24 is a manifest, and 2 is the resource identifier used for the manifest of a DLL.
  EXPECT_NE(FindResourceW(m_Module, MAKEINTRESOURCEW(2), MAKEINTRESOURCEW(24)), nullptr);
  // Type 6 is a string table, stored in blocks of 16 strings numbered identifier / 16 + 1: string
  // 20 would lie in block 2. Blocks 1 to 16 cover identifiers 0 to 255.
  for (WORD block = 1; block <= 16; ++block) {
    EXPECT_EQ(FindResourceW(m_Module, MAKEINTRESOURCEW(block), MAKEINTRESOURCEW(6)), nullptr);
  }
}

}  // namespace
