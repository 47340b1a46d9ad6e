/*
 * Runs DynamicLibrary against the real Windows loader, so it needs no DLLs of its own. Each test
 * loads by name or path and then compares the result with what Windows itself reports for the
 * module.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cctype>
#include <string>

#include "os/dynamic_library.h"

namespace halvo::os {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) {
    // Going through unsigned char keeps tolower defined for bytes above 0x7F, which are negative
    // in a signed char.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

TEST(Win32DynamicLibrary, FindsSystemLibrariesByName) {
  const DynamicLibrary version = DynamicLibrary::LoadFromFolderOrSystem(nullptr, "version.dll");
  ASSERT_TRUE(version.IsLoaded());
  EXPECT_NE(version.FindSymbol("GetFileVersionInfoSizeW"), nullptr);

  char name[MAX_PATH];
  ASSERT_TRUE(ModuleFileName(version.Module(), name, sizeof name));
  EXPECT_NE(Lower(name).find("\\system32\\version.dll"), std::string::npos) << name;
}

TEST(Win32DynamicLibrary, ModuleHandleIsTheHmodule) {
  const DynamicLibrary kernel = DynamicLibrary::LoadFromFolderOrSystem(nullptr, "kernel32.dll");
  ASSERT_TRUE(kernel.IsLoaded());
  EXPECT_EQ(kernel.Module(), GetModuleHandleW(L"kernel32.dll"));
  const ProcAddress tick = kernel.FindSymbol("GetTickCount");
  ASSERT_NE(tick, nullptr);
  EXPECT_EQ(ModuleOfAddress(reinterpret_cast<const void*>(tick)), kernel.Module());
  // A function linked into the test belongs to the executable, whose module is what
  // GetModuleHandleW(nullptr) returns.
  EXPECT_EQ(ModuleOfAddress(reinterpret_cast<const void*>(&ModuleOfAddress)),
            GetModuleHandleW(nullptr));
}

TEST(Win32DynamicLibrary, MissingLibraryIsNotLoaded) {
  EXPECT_FALSE(
      DynamicLibrary::LoadFromFolderOrSystem("C:\\nonexistent", "halvo_none.dll").IsLoaded());
  EXPECT_FALSE(DynamicLibrary::LoadFromPath("C:\\nonexistent\\halvo_none.dll").IsLoaded());
  // This name has a drive but no backslash, so looking for separators alone would take it for a
  // bare file name.
  EXPECT_FALSE(DynamicLibrary::LoadFromFolderOrSystem(nullptr, "C:halvo_none.dll").IsLoaded());
}

}  // namespace
}  // namespace halvo::os
