// The driver's way out under Wine: the system removes its device nodes (IRP_MN_REMOVE_DEVICE) and
// stops its service (DriverUnload), as an uninstall does. Runs in a prefix boot of its own, after
// the other device tests, because the nodes are gone afterwards; it puts the install fixture back
// into the registry, so that the next boot starts the driver again.
#include <windows.h>

#include <setupapi.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "adspsim/driver/adspsim_driver_protocol.h"
#include "device/AdspDevice.h"
#include "support/win32/raw_device.h"
#include "support/win32/wine_device.h"

namespace halvo::wine_device {
namespace {

constexpr wchar_t kFirstNode[] = L"ROOT\\ADSPSIM\\0000";
constexpr wchar_t kSecondNode[] = L"ROOT\\ADSPSIM\\0001";
constexpr DWORD kStopWaitMs = 20000;
constexpr DWORD kPollMs = 50;

// Removes a device node as Device Manager's uninstall does. The system error, 0 on success.
DWORD RemoveNode(const wchar_t* instance) {
  HDEVINFO set = SetupDiCreateDeviceInfoList(nullptr, nullptr);
  if (set == INVALID_HANDLE_VALUE) return GetLastError();
  SP_DEVINFO_DATA node{};
  node.cbSize = sizeof node;
  DWORD error = 0;
  if (!SetupDiOpenDeviceInfoW(set, instance, nullptr, 0, &node) ||
      !SetupDiCallClassInstaller(DIF_REMOVE, set, &node))
    error = GetLastError();
  SetupDiDestroyDeviceInfoList(set);
  return error;
}

// Stops the driver's service and waits until it stopped. The system error, 0 on success.
DWORD StopService() {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (manager == nullptr) return GetLastError();
  SC_HANDLE service =
      OpenServiceW(manager, L"" ADSPSIM_DRIVER_SERVICE, SERVICE_STOP | SERVICE_QUERY_STATUS);
  DWORD error = service == nullptr ? GetLastError() : 0;
  SERVICE_STATUS status{};
  if (error == 0 && !ControlService(service, SERVICE_CONTROL_STOP, &status)) error = GetLastError();
  for (DWORD waited = 0; error == 0 && status.dwCurrentState != SERVICE_STOPPED;
       waited += kPollMs) {
    if (waited >= kStopWaitMs) {
      error = ERROR_TIMEOUT;
    } else {
      Sleep(kPollMs);
      if (!QueryServiceStatus(service, &status)) error = GetLastError();
    }
  }
  if (service != nullptr) CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return error;
}

class DeviceRemovalTest : public ::testing::Test {
 protected:
  // The install fixture back in the registry, whatever the test reached.
  void TearDown() override {
    const char* fixture = std::getenv("HALVO_ADSPSIM_INSTALL_REG");
    ASSERT_NE(fixture, nullptr) << "HALVO_ADSPSIM_INSTALL_REG names the install fixture";
    const std::string command = "regedit.exe /S \"" + std::string(fixture) + "\"";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
};

TEST_F(DeviceRemovalTest, TheSystemRemovesTheDevicesThenUnloadsTheDriver) {
  {
    Driver driver;
    driver.Restart({"--interfaces", "2"});
  }
  std::vector<std::wstring> paths = InterfacePaths();
  ASSERT_EQ(paths.size(), 2u);
  RawDevice first(paths[0]);
  RawDevice second(paths[1]);
  std::vector<uint8_t> status(6);
  ASSERT_EQ(second.Query(ADSPSIM_COMMAND_GET_STATUS, &status).error, 0u);

  // The second node goes: its interface with it, and its open handle no longer reaches the driver.
  ASSERT_EQ(RemoveNode(kSecondNode), 0u);
  adspsim_driver_info info{};
  {
    Driver driver;
    ASSERT_EQ(driver.Control().Info(&info), 0u);
    EXPECT_EQ(info.interfaces_attached, 1u);
    EXPECT_EQ(info.interfaces_published, 1u);
    EXPECT_EQ(InterfacePaths(), std::vector<std::wstring>{paths[0]});
    EXPECT_NE(second.Query(ADSPSIM_COMMAND_GET_STATUS, &status).error, 0u);
    EXPECT_EQ(first.Query(ADSPSIM_COMMAND_GET_STATUS, &status).error, 0u) << "the first serves on";
    EXPECT_EQ(driver.Module(5).counts.at("GetStatus"), 2u);
  }

  // The last node goes: nothing is listed, and the channel finds no device.
  ASSERT_EQ(RemoveNode(kFirstNode), 0u);
  {
    Driver driver;
    ASSERT_EQ(driver.Control().Info(&info), 0u);
    EXPECT_EQ(info.interfaces_attached, 0u);
  }
  EXPECT_TRUE(InterfacePaths().empty());
  AdspDevice channel;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(channel.Open(), kAdspDeviceNotOpened);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ERROR: Failed to find the device\n");

  // Stopping the service unloads the driver: its worker ends and its control device goes.
  ASSERT_EQ(StopService(), 0u);
  adspsim::DriverControl control;
  EXPECT_FALSE(control.IsOpen());
  EXPECT_EQ(control.OpenError(), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
}  // namespace halvo::wine_device
