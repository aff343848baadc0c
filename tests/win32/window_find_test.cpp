// SPDX-License-Identifier: GPL-3.0-or-later
// The find dialog of movra.exe driven from this process by the operator's
// input, against a sensor that the connect controls do not point at (19200
// baud, odd parity, address 247, count -2500): opened from the context menu
// and from the system menu, a scan started, the sensor picked by a double
// click or by 使用, then 连接 with what it put in; 取消, Esc and 关闭; the
// item greyed, with its reason, while connected; the dialog over the window
// where the operator moved it.
#include "window_sensor_fixture.h"

namespace movra::test {
namespace {

constexpr int kFindPort = 1201, kFindStart = 1202, kFindStop = 1203, kFindStatus = 1205, kFindList = 1206,
              kFindUse = 1207, kFindClose = 2;
constexpr int kFoundColumns = 5;
constexpr const wchar_t* kOdd = L"Odd,1\u505c\u6b62\u4f4d";                 // Odd,1停止位

// The middle of an item of a popup menu of items rows, on the screen.
POINT ItemCentre(HWND menu, int item, int items) {
  RECT r{};
  GetWindowRect(menu, &r);
  constexpr int kBorder = 3;
  const int height = (r.bottom - r.top - 2 * kBorder) / items;
  return {(r.left + r.right) / 2, r.top + kBorder + item * height + height / 2};
}

class WindowFind : public WindowWithSensor {
 protected:
  HWND finder() const { return FindProcessWindow(movra.pid(), kFindCaption); }
  HWND in(int id) const { return GetDlgItem(m_finder, id); }
  std::wstring status() const { return Text(in(kFindStatus)); }
  std::vector<std::vector<std::wstring>> found() const { return movra.ListRows(in(kFindList), kFoundColumns); }

  // Where the context menu is asked for: the middle of 连接.
  POINT menuPoint() const { return MovraProcess::Centre(control(kConnect)); }
  // The context menu opened by a right click over 连接 (About, 公差与统计,
  // 查找传感器); its width in *width.
  bool OpenContextMenu(int* width = nullptr) {
    movra.Activate();
    movra.RightClickAt(menuPoint());
    HWND menu = nullptr;
    if (!WaitFor([&] { return (menu = movra.PopupMenu()) != nullptr; }, 5s)) return false;
    RECT r{};
    GetWindowRect(menu, &r);
    if (width) *width = r.right - r.left;
    return true;
  }
  // The find item chosen by its access key F in the menu open now; true
  // once the dialog shows.
  bool ChooseFind() {
    movra.Press({'F'});
    if (!WaitFor([&] { return (m_finder = finder()) != nullptr; }, 5s)) return false;
    return movra.Activate(m_finder);
  }
  // The system menu by Alt+Space.
  bool OpenSystemMenu() {
    movra.Activate();
    MovraProcess::Chord(VK_MENU, VK_SPACE);
    return WaitFor([&] { return movra.PopupMenu() != nullptr; }, 5s);
  }
  // 开始 clicked; true once the sensor's row is in the list.
  bool ScanUntilFound() {
    movra.ClickWindow(in(kFindStart));
    return WaitFor([&] { return !found().empty(); }, 30s);
  }
  bool Closed() { return WaitFor([&] { return finder() == nullptr; }, 5s); }
  // The connect controls hold the sensor's port and line settings.
  void ExpectTheSensorInTheConnectControls() {
    EXPECT_EQ(Text(control(kPort)), port);
    EXPECT_EQ(Text(control(kBaud)), L"19200");
    EXPECT_EQ(Send(control(kBaud), CB_GETCURSEL), 1);
    EXPECT_EQ(Text(control(kParity)), kOdd);
    EXPECT_EQ(Text(control(kAddress)), L"247");
  }
  void ExpectTheDefaultsInTheConnectControls() {
    EXPECT_EQ(Text(control(kBaud)), L"38400");
    EXPECT_EQ(Text(control(kAddress)), L"1");
  }

  HWND m_finder = nullptr;
};

TEST_F(WindowFind, ADoubleClickedSensorGoesIntoTheConnectControlsAndConnects) {
  ASSERT_TRUE(movra.TypeInto(kPort, port));
  int idleWidth = 0;
  ASSERT_TRUE(OpenContextMenu(&idleWidth)) << "no context menu";
  ASSERT_TRUE(ChooseFind()) << "F opens the find dialog";
  EXPECT_FALSE(IsWindowEnabled(movra.window())) << "modal over the window";
  EXPECT_EQ(Text(in(kFindPort)), port) << "the port field's port";
  EXPECT_FALSE(IsWindowEnabled(in(kFindUse))) << "nothing found yet";
  ASSERT_TRUE(ScanUntilFound()) << testing::PrintToString(status());
  const auto rows = found();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (std::vector<std::wstring>{port, L"19200", kOdd, L"247", L"-2.500000"}));

  movra.DoubleClickAt(movra.ListRowCentre(in(kFindList), 0));
  ASSERT_TRUE(Closed()) << "a double click picks the row and closes the dialog";
  EXPECT_TRUE(IsWindowEnabled(movra.window()));
  ExpectTheSensorInTheConnectControls();

  movra.Click(kConnect);
  ASSERT_TRUE(CloseBox(L"connect success"));
  ASSERT_TRUE(WaitFor([&] { return !commandRunning(); }));
  EXPECT_TRUE(WaitFor([&] { return reading() == L"-2.500000"; }, 5s)) << testing::PrintToString(reading());

  // Connected, the item is greyed and says why (the menu is wider): a
  // click on it leaves the menu open, as over any greyed item, and F opens
  // nothing, in the context menu and in the system menu.
  int connectedWidth = 0;
  ASSERT_TRUE(OpenContextMenu(&connectedWidth));
  EXPECT_GT(connectedWidth, idleWidth) << "the item's text says why it is greyed";
  movra.ClickAt(ItemCentre(movra.PopupMenu(), 2, 3));
  movra.Settle();
  EXPECT_NE(movra.PopupMenu(), nullptr) << "the item is greyed: a click on it chooses nothing";
  for (const char* menu : {"context menu", "system menu"}) {
    SCOPED_TRACE(menu);
    if (menu[0] == 's') {
      ASSERT_TRUE(OpenSystemMenu());
    } else if (!movra.PopupMenu()) {
      ASSERT_TRUE(OpenContextMenu());
    }
    movra.Press({'F'});
    movra.Settle();
    if (movra.PopupMenu()) movra.Press({VK_ESCAPE});  // with no menu open, Esc would close the window
    ASSERT_TRUE(WaitFor([&] { return movra.PopupMenu() == nullptr; }, 5s));
    movra.Settle();
    EXPECT_EQ(finder(), nullptr);
  }
  EXPECT_EQ(reading(), L"-2.500000");
}

TEST_F(WindowFind, FromTheSystemMenuTheSensorSelectedAndUsedGoesIntoTheConnectControls) {
  ASSERT_TRUE(movra.TypeInto(kPort, port));
  ASSERT_TRUE(OpenSystemMenu()) << "no system menu";
  ASSERT_TRUE(ChooseFind()) << "F opens the find dialog";
  ASSERT_TRUE(ScanUntilFound()) << testing::PrintToString(status());
  movra.ClickAt(movra.ListRowCentre(in(kFindList), 0));
  ASSERT_TRUE(WaitFor([&] { return IsWindowEnabled(in(kFindUse)); }, 5s));
  movra.ClickWindow(in(kFindUse));
  ASSERT_TRUE(Closed()) << "使用 picks the row and closes the dialog";
  ExpectTheSensorInTheConnectControls();
}

TEST_F(WindowFind, CancelStopsTheScanAndEscOrCloseEndsTheDialogWithNothingPicked) {
  ASSERT_TRUE(movra.TypeInto(kPort, port));
  ASSERT_TRUE(OpenContextMenu());
  ASSERT_TRUE(ChooseFind());
  movra.ClickWindow(in(kFindStart));
  const std::wstring trying = L"\u6b63\u5728\u5c1d\u8bd5";  // 正在尝试
  const std::wstring cancelled = L"\u5df2\u53d6\u6d88";     // 已取消
  ASSERT_TRUE(WaitFor([&] { return status().find(trying) != std::wstring::npos; }, 5s))
      << testing::PrintToString(status());
  EXPECT_FALSE(IsWindowEnabled(in(kFindStart)));
  movra.ClickWindow(in(kFindStop));
  ASSERT_TRUE(WaitFor([&] { return status().rfind(cancelled, 0) == 0; }, 5s)) << testing::PrintToString(status());
  EXPECT_TRUE(IsWindowEnabled(in(kFindStart)));
  EXPECT_FALSE(IsWindowEnabled(in(kFindStop)));

  // Esc during a second scan ends it with the dialog.
  movra.ClickWindow(in(kFindStart));
  ASSERT_TRUE(WaitFor([&] { return status().find(trying) != std::wstring::npos; }, 5s))
      << testing::PrintToString(status());
  ASSERT_TRUE(movra.Activate(m_finder));
  movra.Press({VK_ESCAPE});
  ASSERT_TRUE(Closed()) << "Esc closes the dialog";
  EXPECT_TRUE(IsWindowEnabled(movra.window()));
  ExpectTheDefaultsInTheConnectControls();

  // 关闭 with a sensor found and none picked.
  ASSERT_TRUE(OpenContextMenu());
  ASSERT_TRUE(ChooseFind());
  ASSERT_TRUE(ScanUntilFound()) << testing::PrintToString(status());
  movra.ClickWindow(in(kFindClose));
  ASSERT_TRUE(Closed()) << "关闭 closes the dialog";
  ExpectTheDefaultsInTheConnectControls();
}

// The dialog opens over the window where the operator has dragged it, not
// where the window was when the program started.
TEST_F(WindowFind, TheDialogOpensOverTheWindowWhereverTheOperatorMovedIt) {
  const HWND main = movra.window();
  RECT before{};
  GetWindowRect(main, &before);
  const POINT caption{(before.left + before.right) / 2,
                      before.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2};
  ASSERT_TRUE(movra.Activate());
  movra.Drag(caption, {caption.x + 300, caption.y + 200});
  RECT moved{};
  ASSERT_TRUE(WaitFor([&] {
    GetWindowRect(main, &moved);
    return moved.left >= before.left + 100 && moved.top >= before.top + 100;
  }, 5s)) << "the window follows its caption";
  ASSERT_TRUE(OpenContextMenu());
  ASSERT_TRUE(ChooseFind());
  RECT dialog{};
  GetWindowRect(m_finder, &dialog);
  EXPECT_GE(dialog.left, moved.left);
  EXPECT_GE(dialog.top, moved.top);
  EXPECT_LE(dialog.right, moved.right);
  EXPECT_LE(dialog.bottom, moved.bottom);
  movra.Press({VK_ESCAPE});
  EXPECT_TRUE(Closed());
}

}  // namespace
}  // namespace movra::test
