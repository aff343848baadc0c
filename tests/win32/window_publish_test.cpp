// SPDX-License-Identifier: GPL-3.0-or-later
// The publishing panel of movra.exe driven from this process by the
// operator's input, publishing to a mosquitto broker on Linux loopback
// (mqtt_window_test.sh starts it and a subscriber, run through
// with_com_port): 发布 from the context menu, the broker and a prefix typed,
// 发布(&O) ticked and 应用 clicked; the readings arrive in order, and the
// status goes offline when the box is unticked and applied.
#include <vector>

#include "window_sensor_fixture.h"

namespace movra::test {
namespace {

constexpr int kPublishUrl = 1201, kPublishPrefix = 1202, kPublishOn = 1206, kPublishApply = 1207,
              kPublishState = 1208;
constexpr const wchar_t* kPublishCaption = L"\u53d1\u5e03";  // 发布
constexpr const char* kPrefix = "movra-win32-window";

// What the panel keeps under HKEY_CURRENT_USER\Software\Movra, removed
// before and after: a later window on this wineserver must not publish to
// a broker that is gone.
class NoPublishingKept {
 public:
  NoPublishingKept() { Remove(); }
  ~NoPublishingKept() { Remove(); }
  NoPublishingKept(const NoPublishingKept&) = delete;
  NoPublishingKept& operator=(const NoPublishingKept&) = delete;

 private:
  static void Remove() {
    for (const wchar_t* name : {L"PublishUrl", L"PublishPrefix", L"PublishCaFile", L"PublishUser", L"PublishOn"})
      RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Movra", name);
  }
};

// The subscriber's "topic payload" lines (mosquitto_sub -v) on topic, as
// they came.
std::vector<std::string> Payloads(const std::string& topic) {
  std::vector<std::string> out;
  const char* file = std::getenv("MOVRA_BROKER_MESSAGES");
  if (!file) return out;
  std::ifstream in(std::filesystem::path(WinePath(file)));
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with(topic + " ")) out.push_back(line.substr(topic.size() + 1));
  return out;
}

// A payload's "time" (ISO 8601 text, which sorts as the times do).
std::string TimeOf(const std::string& payload) {
  const std::string key = "\"time\":\"";
  const auto at = payload.find(key);
  if (at == std::string::npos) return {};
  const auto end = payload.find('"', at + key.size());
  return end == std::string::npos ? std::string() : payload.substr(at + key.size(), end - at - key.size());
}

// What the settings hold under HKEY_CURRENT_USER\Software\Movra, or empty.
std::wstring Kept(const wchar_t* name) {
  wchar_t value[512] = {};
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Movra", name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
    return {};
  return value;
}

class WindowPublishing : public WindowWithSensor {
 protected:
  HWND OpenPanel() {
    HWND panel = nullptr;
    if (!movra.ChooseFromContextMenu(MovraProcess::Centre(control(kConnect)), 'P')) return nullptr;
    WaitFor([&] { return (panel = FindProcessWindow(movra.pid(), kPublishCaption)) != nullptr && IsWindowVisible(panel); },
            5s);
    return panel;
  }
  const NoPublishingKept m_none;
};

TEST_F(WindowPublishing, TypedTickedAndAppliedTheReadingsArriveInOrderAndUntickedTheStatusGoesOffline) {
  const std::wstring brokerPort = FromEnvironment("MOVRA_BROKER_PORT");
  ASSERT_FALSE(brokerPort.empty()) << "run through mqtt_window_test.sh";
  const HWND panel = OpenPanel();
  ASSERT_NE(panel, nullptr) << "发布 from the context menu opens the panel";
  const auto in = [&](int id) { return GetDlgItem(panel, id); };
  EXPECT_EQ(Text(in(kPublishState)), L"off");
  ASSERT_TRUE(movra.TypeInto(in(kPublishUrl), L"mqtt://127.0.0.1:" + brokerPort));
  ASSERT_TRUE(movra.TypeInto(in(kPublishPrefix), std::wstring(kPrefix, kPrefix + std::strlen(kPrefix))));
  movra.ClickWindow(in(kPublishOn));
  ASSERT_TRUE(WaitFor([&] { return IsDlgButtonChecked(panel, kPublishOn) == BST_CHECKED; }, 5s)) << "ticked";
  movra.ClickWindow(in(kPublishApply));
  ASSERT_TRUE(WaitFor([&] { return Text(in(kPublishState)) == L"connected to 127.0.0.1"; }, 10s))
      << testing::PrintToString(Text(in(kPublishState)));
  EXPECT_EQ(Kept(L"PublishUrl"), L"mqtt://127.0.0.1:" + brokerPort) << "applied, kept";

  // Esc hides the panel; publishing goes on.
  ASSERT_TRUE(movra.PressIn(in(kPublishUrl), {VK_ESCAPE}));
  ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(panel); }, 5s)) << "Esc hides the panel";
  Connect();
  const std::string prefix = kPrefix;
  ASSERT_TRUE(WaitFor([&] { return Payloads(prefix + "/reading").size() >= 5; }, 10s))
      << Payloads(prefix + "/reading").size() << " readings at the broker";
  const auto readings = Payloads(prefix + "/reading");
  std::string last;
  for (const std::string& r : readings) {
    SCOPED_TRACE(r);
    // 12345 counts at 0.001 mm a count.
    EXPECT_NE(r.find("\"value\":12.345,\"state\":\"reading\""), std::string::npos);
    const std::string time = TimeOf(r);
    ASSERT_FALSE(time.empty());
    EXPECT_GE(time, last) << "in the order read";
    last = time;
  }
  EXPECT_LT(TimeOf(readings.front()), TimeOf(readings.back())) << "readings of different times";
  const auto online = Payloads(prefix + "/status");
  ASSERT_FALSE(online.empty());
  EXPECT_NE(online.back().find("\"state\":\"online\""), std::string::npos) << online.back();

  // Unticked and applied: offline, and publishing off.
  const HWND again = OpenPanel();
  ASSERT_EQ(again, panel);
  movra.ClickWindow(in(kPublishOn));
  ASSERT_TRUE(WaitFor([&] { return IsDlgButtonChecked(panel, kPublishOn) == BST_UNCHECKED; }, 5s)) << "unticked";
  movra.ClickWindow(in(kPublishApply));
  EXPECT_TRUE(WaitFor([&] { return Text(in(kPublishState)) == L"off"; }, 10s))
      << testing::PrintToString(Text(in(kPublishState)));
  EXPECT_TRUE(WaitFor([&] {
    const auto status = Payloads(prefix + "/status");
    return !status.empty() && status.back() == "{\"state\":\"offline\"}";
  }, 10s)) << "last status: " << (Payloads(prefix + "/status").empty() ? "none" : Payloads(prefix + "/status").back());
  // Off: no reading comes after the offline status.
  const std::size_t published = Payloads(prefix + "/reading").size();
  Sleep(1000);
  EXPECT_EQ(Payloads(prefix + "/reading").size(), published) << "readings published while off";
}

TEST_F(WindowPublishing, AWrongBrokerAppliedByEnterIsSaidOnTheStateLineAndNothingIsKept) {
  const HWND panel = OpenPanel();
  ASSERT_NE(panel, nullptr);
  const auto in = [&](int id) { return GetDlgItem(panel, id); };
  ASSERT_TRUE(movra.TypeInto(in(kPublishPrefix), std::wstring(kPrefix, kPrefix + std::strlen(kPrefix))));
  movra.ClickWindow(in(kPublishOn));
  ASSERT_TRUE(WaitFor([&] { return IsDlgButtonChecked(panel, kPublishOn) == BST_CHECKED; }, 5s)) << "ticked";
  ASSERT_TRUE(movra.TypeInto(in(kPublishUrl), L"mqtt://127.0.0.1:99999"));
  movra.Press({VK_RETURN});
  ASSERT_TRUE(WaitFor([&] { return Text(in(kPublishState)).find(L"port") != std::wstring::npos; }, 5s))
      << testing::PrintToString(Text(in(kPublishState)));
  EXPECT_TRUE(IsWindowVisible(panel)) << "Enter applies and leaves the panel open";
  EXPECT_EQ(Kept(L"PublishUrl").find(L"99999"), std::wstring::npos) << "a wrong URL kept";
}

}  // namespace
}  // namespace movra::test
