// SPDX-License-Identifier: GPL-3.0-or-later
// movra.exe driven from this process (window_driver.h) by the operator's
// input, and read as a screen reader reads it: every control at its template place, with its ID,
// class, style and text, in tab order; About through the system menu; the
// port list read again as it drops down; every way the window closes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "dialog_template_win32.h"
#include "line_settings.h"
#include "window_driver.h"

namespace movra::test {
namespace {

using namespace std::chrono_literals;
namespace layout = win32::layout;

class NativeWindow : public testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(movra.window(), nullptr) << "no window of movra.exe"; }
  MovraProcess movra;
};

RECT PlaceIn(HWND dialog, HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

struct Control {
  int id;
  const wchar_t* className;
  const wchar_t* text;  // nullptr: not checked (the start-up contents)
  DWORD style;          // the whole style, WS_CHILD and all
  DWORD exStyle;        // bits that must be set
};

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// A list's field scrolls: a text typed past its width is taken whole.
constexpr DWORD kCombo = kChild | WS_TABSTOP | CBS_DROPDOWN | CBS_AUTOHSCROLL;
constexpr DWORD kButton = kChild | WS_TABSTOP | BS_PUSHBUTTON;
// The dialog manager turns an edit's WS_BORDER into a sunken client edge.
constexpr DWORD kEdit = kChild | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD kLabel = kChild | WS_GROUP | SS_LEFT;

// Template 102's controls as a screen reader sees them, in template order.
constexpr Control kMainControls[] = {
    {1004, L"ComboBox", nullptr, kCombo | CBS_SORT, 0},
    {1003, L"Button", L"连接", kButton, 0},
    {1002, L"Edit", L"", kEdit | WS_DISABLED, WS_EX_CLIENTEDGE},
    {1017, L"Button", L"记录", kButton, 0},
    {1006, L"ComboBox", nullptr, kCombo, 0},
    {1007, L"ComboBox", nullptr, kCombo, 0},
    {1018, L"Edit", nullptr, kEdit, WS_EX_CLIENTEDGE},
    {1009, L"ComboBox", nullptr, kCombo, 0},
    {1019, L"ComboBox", nullptr, kCombo, 0},
    {1021, L"Button", L"改校验位", kButton, 0},
    {1023, L"Button", L"改波特率", kButton, 0},
    {1020, L"Edit", nullptr, kEdit, WS_EX_CLIENTEDGE},
    {1022, L"Button", L"改地址", kButton, 0},
    {-1, L"Button", L"修改参数", kChild | BS_GROUPBOX, 0},
    {1005, L"ChartCtrl", L"Custom1", kChild | WS_TABSTOP | WS_DISABLED, 0},
    {1000, L"Edit", nullptr, kEdit, WS_EX_CLIENTEDGE},
    {-1, L"Static", L"间隔时间(ms)", kLabel, 0},
    {1008, L"Button", L"清零", kButton, 0},
    {1010, L"ComboBox", nullptr, kCombo, 0},
    {-1, L"Static", L"小数点", kLabel, 0},
    {-1, L"Static", nullptr, WS_CHILD | SS_BITMAP, 0},  // hidden
    {-1, L"Static", L"当前地址", kLabel, 0},
};

// Dialog units to pixels as the dialog manager converts them for the main
// window: MapDialogRect over a dialog of this process made from the same
// frame, and so in the same font, without controls.
class MainDialogUnits {
 public:
  MainDialogUnits() {
    win32::DialogFrame frame = win32::kMainFrame;
    frame.style &= ~static_cast<DWORD>(WS_VISIBLE);
    const std::vector<DWORD> words = win32::BuildDialogTemplate(frame, {});
    m_dialog = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(words.data()),
                                          nullptr, [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
  }
  ~MainDialogUnits() {
    if (m_dialog) DestroyWindow(m_dialog);
  }
  MainDialogUnits(const MainDialogUnits&) = delete;
  MainDialogUnits& operator=(const MainDialogUnits&) = delete;
  bool made() const { return m_dialog != nullptr; }
  // The place and size in px, as {x, y, width, height}: the dialog manager
  // converts each of the four on its own.
  RECT Pixels(int x, int y, int w, int h) const {
    RECT r{x, y, w, h};
    MapDialogRect(m_dialog, &r);
    return r;
  }

 private:
  HWND m_dialog = nullptr;
};

TEST_F(NativeWindow, EveryControlIsAtItsTemplatePlaceWithItsIdClassStyleAndText) {
  const HWND dialog = movra.window();
  RECT client{};
  GetClientRect(dialog, &client);
  EXPECT_EQ(client.right, 688);  // 393 x 223 dialog units
  EXPECT_EQ(client.bottom, 390);
  const DWORD style = static_cast<DWORD>(GetWindowLongW(dialog, GWL_STYLE));
  for (DWORD bit : {DWORD(WS_CAPTION), DWORD(WS_SYSMENU), DWORD(WS_THICKFRAME), DWORD(WS_MINIMIZEBOX),
                    DWORD(WS_MAXIMIZEBOX), DWORD(DS_SETFONT), DWORD(DS_FIXEDSYS)})
    EXPECT_EQ(style & bit, bit) << std::hex << bit;
  EXPECT_TRUE(GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_APPWINDOW);

  // The conversion, against pixels worked out by hand: at 96 DPI in "MS
  // Shell Dlg" 9 pt (Tahoma under wine) the dialog's base units are 7 x 14
  // px, so x px = x * 7 / 4, y px = y * 14 / 8, rounded (62 across is
  // 108.5: 109).
  const MainDialogUnits units;
  ASSERT_TRUE(units.made());
  const struct {
    int x, y, w, h;  // dialog units
    RECT pixels;     // {x, y, width, height}
  } byHand[] = {
      {62, 7, 44, 14, {109, 12, 77, 25}},      // 连接
      {115, 25, 19, 12, {201, 44, 33, 21}},    // 当前地址's field
      {7, 77, 379, 139, {12, 135, 663, 243}},  // the chart
      {174, 7, 100, 62, {305, 12, 175, 109}},  // the group box
      {393, 223, 0, 0, {688, 390, 0, 0}},      // the client area
  };
  for (const auto& row : byHand) {
    const RECT r = units.Pixels(row.x, row.y, row.w, row.h);
    EXPECT_TRUE(EqualRect(&r, &row.pixels)) << row.x << ", " << row.y << ": " << r.left << ", " << r.top << ", "
                                            << r.right << ", " << r.bottom;
  }

  // The children in z-order, which is the template's order, each where the
  // conversion puts its template place. A combo box is as high as its
  // closed field (its template height is the dropped list's); the bitmap
  // static takes the bitmap's size.
  constexpr int kClosedListHeight = 22;
  constexpr SIZE kBitmap{111, 112};
  const auto places = layout::MainDialogTemplate();
  std::vector<HWND> children;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) children.push_back(c);
  ASSERT_EQ(children.size(), std::size(kMainControls));
  ASSERT_EQ(children.size(), places.size());
  for (std::size_t i = 0; i < children.size(); ++i) {
    const Control& want = kMainControls[i];
    const layout::ControlSpec& place = places[i];
    const HWND c = children[i];
    SCOPED_TRACE(testing::Message() << "control " << i << ", ID " << want.id << ", " << place.name);
    EXPECT_EQ(GetDlgCtrlID(c), want.id);
    EXPECT_EQ(place.id, want.id);
    EXPECT_EQ(ClassName(c), want.className);
    RECT at = units.Pixels(place.x, place.y, place.w, place.h);
    if (place.kind == layout::ControlKind::ComboBox) at.bottom = kClosedListHeight;
    if (place.kind == layout::ControlKind::Bitmap) at.right = kBitmap.cx, at.bottom = kBitmap.cy;
    const RECT r = PlaceIn(dialog, c);
    EXPECT_EQ(r.left, at.left);
    EXPECT_EQ(r.top, at.top);
    EXPECT_EQ(r.right - r.left, at.right);
    EXPECT_EQ(r.bottom - r.top, at.bottom);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(c, GWL_STYLE)), want.style) << std::hex;
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(c, GWL_EXSTYLE)) & want.exStyle, want.exStyle);
    if (want.text) {
      EXPECT_EQ(Text(c), want.text);
    }
  }
}

TEST_F(NativeWindow, TabGoesThroughTheEnabledControlsInTemplateOrderFromThePortList) {
  // The focus starts in the port list's field; only the active window's
  // thread has a focus.
  ASSERT_TRUE(movra.Activate());
  EXPECT_TRUE(WaitFor([&] { return movra.FocusIn(1004); }));
  const int order[] = {1004, 1003, 1017, 1006, 1007, 1018, 1009, 1019, 1021, 1023, 1020, 1022, 1000, 1008, 1010};
  for (std::size_t i = 1; i <= std::size(order); ++i) {
    movra.Press({VK_TAB});
    const int want = order[i % std::size(order)];
    EXPECT_TRUE(WaitFor([&] { return movra.FocusIn(want); }, 5s))
        << "stop " << i << ": " << want << ", the focus in " << GetDlgCtrlID(movra.focus());
  }
  // Shift+Tab goes back.
  MovraProcess::Chord(VK_SHIFT, VK_TAB);
  EXPECT_TRUE(WaitFor([&] { return movra.FocusIn(1010); }, 5s));
}

TEST_F(NativeWindow, TheDisplayAndTheChartTakeNoInputAndTheDisplayShowsNoReadingBeforeOne) {
  for (int id : {1002, 1005}) {
    EXPECT_FALSE(IsWindowEnabled(movra.control(id))) << id;
    EXPECT_EQ(GetNextDlgTabItem(movra.window(), movra.control(1004), FALSE), movra.control(1003));
  }
  EXPECT_EQ(Text(movra.control(1002)), L"");
  EXPECT_EQ(ClassName(movra.control(1005)), L"ChartCtrl");
}

TEST_F(NativeWindow, ClosedFromOutsideItEndsWithItsAboutBox) {
  PostMessageW(movra.window(), WM_SYSCOMMAND, 16, 0);
  ASSERT_TRUE(WaitFor([&] { return FindProcessWindow(movra.pid(), kAboutCaption) != nullptr; }));
  PostMessageW(movra.window(), WM_CLOSE, 0, 0);
  DWORD code = 1;
  EXPECT_TRUE(movra.Ends(5s, &code)) << "the About box kept the window";
  EXPECT_EQ(code, 0u);
}

// The system commands that open About: the ID masked with 0xFFF0 is 16.
class AboutCommand : public NativeWindow, public testing::WithParamInterface<WPARAM> {};

TEST_P(AboutCommand, OpensTheAboutBoxModallyAndItsButtonEndsIt) {
  const HWND main = movra.window();
  PostMessageW(main, WM_SYSCOMMAND, GetParam(), 0);
  HWND about = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (about = FindProcessWindow(movra.pid(), kAboutCaption)) != nullptr; }));
  EXPECT_EQ(GetWindow(about, GW_OWNER), main);
  EXPECT_TRUE(WaitFor([&] { return !IsWindowEnabled(main); })) << "the main window takes no input meanwhile";

  RECT client{};
  GetClientRect(about, &client);
  EXPECT_EQ(client.right, 298);  // 170 x 62 dialog units
  EXPECT_EQ(client.bottom, 109);
  std::vector<HWND> children;
  for (HWND c = GetWindow(about, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) children.push_back(c);
  ASSERT_EQ(children.size(), 3u);
  const HWND icon = children[0], label = children[1], ok = children[2];
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(icon, GWL_STYLE)) & SS_TYPEMASK, DWORD(SS_ICON));
  EXPECT_NE(Send(icon, STM_GETICON), 0) << "icon 128 shown";
  EXPECT_EQ(PlaceIn(about, icon).left, 25);
  EXPECT_EQ(PlaceIn(about, icon).top, 25);
  EXPECT_EQ(Text(label), L"Movra，版本 1.0");
  EXPECT_TRUE(GetWindowLongW(label, GWL_STYLE) & SS_NOPREFIX);
  EXPECT_EQ(PlaceIn(about, label).left, 74);
  EXPECT_EQ(GetDlgCtrlID(ok), IDOK);
  EXPECT_EQ(Text(ok), L"确定");
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(ok, GWL_STYLE)) & BS_TYPEMASK, DWORD(BS_DEFPUSHBUTTON));
  const RECT okPlace = PlaceIn(about, ok);
  EXPECT_EQ(okPlace.left, 198);
  EXPECT_EQ(okPlace.top, 72);
  EXPECT_EQ(okPlace.right - okPlace.left, 88);
  EXPECT_EQ(okPlace.bottom - okPlace.top, 25);

  movra.ClickWindow(ok);
  EXPECT_TRUE(WaitFor([&] { return !IsWindow(about); }));
  EXPECT_TRUE(WaitFor([&] { return IsWindowEnabled(main) != FALSE; }));
  EXPECT_TRUE(movra.running());
}

INSTANTIATE_TEST_SUITE_P(SystemMenu, AboutCommand, testing::Values(WPARAM(16), WPARAM(17), WPARAM(31)));

TEST_F(NativeWindow, EscEndsTheAboutBoxAndLeavesTheWindow) {
  PostMessageW(movra.window(), WM_SYSCOMMAND, 16, 0);
  HWND about = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (about = FindProcessWindow(movra.pid(), kAboutCaption)) != nullptr; }));
  const HWND ok = GetDlgItem(about, IDOK);
  ASSERT_TRUE(movra.Activate(about));
  ASSERT_TRUE(WaitFor([&] { return movra.focus() == ok; }));
  movra.Press({VK_ESCAPE});
  EXPECT_TRUE(WaitFor([&] { return !IsWindow(about); }));
  EXPECT_TRUE(movra.running());
}

// A registry value of this test's own under SERIALCOMM, removed after.
class ListedPort {
 public:
  ListedPort(const std::wstring& device, const std::wstring& name) : m_device(device) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr, REG_OPTION_VOLATILE,
                        KEY_SET_VALUE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
      m_set = RegSetValueExW(key, device.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                             static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
      RegCloseKey(key);
    }
  }
  ~ListedPort() { Remove(); }
  void Remove() {
    if (!m_set) return;
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", m_device.c_str());
    m_set = false;
  }
  bool set() const { return m_set; }

 private:
  std::wstring m_device;
  bool m_set = false;
};

// A settings list's items: its table's rows (UTF-8) as the window shows them.
template <class Rows>
std::vector<std::wstring> ItemsOf(const Rows& rows) {
  std::vector<std::wstring> items;
  for (const auto& row : rows) {
    wchar_t wide[64] = {};
    MultiByteToWideChar(CP_UTF8, 0, row.text, -1, wide, 64);
    items.emplace_back(wide);
  }
  return items;
}

// What the controls start with: the lists' items and the text each shows,
// the fields' texts; the port list as SERIALCOMM lists the ports, in plain
// text order, the first one shown.
TEST(WindowStart, TheControlsStartWithTheirTextsAndLists) {
  const std::wstring tag = std::to_wstring(GetCurrentProcessId());
  ListedPort listed(L"\\Device\\MovraStartTest" + tag, L"COM" + tag + L"S");
  ASSERT_TRUE(listed.set());
  MovraProcess movra;
  ASSERT_NE(movra.window(), nullptr);
  using Items = std::vector<std::wstring>;
  const Items bauds = ItemsOf(kBaudRates), presets = ItemsOf(kParityPresets);
  struct Start {
    int id;
    const wchar_t* text;
    int selected;  // -2: a field, no list
    Items items;
  };
  const Start starts[] = {
      {1006, L"38400", kDefaultBaudRow, bauds},
      {1009, L"38400", kDefaultBaudRow, bauds},
      {1007, L"None,2停止位", kDefaultPresetRow, presets},
      {1019, L"None,2停止位", kDefaultPresetRow, presets},
      {1010, L"千分", kDefaultResolutionRow, ItemsOf(kResolutions)},
      {1018, L"1", -2, {}},
      {1020, L"1", -2, {}},
      {1000, L"50", -2, {}},
      {1002, L"", -2, {}},
      {1017, L"记录", -2, {}},
  };
  for (const Start& s : starts) {
    SCOPED_TRACE(s.id);
    const HWND c = movra.control(s.id);
    EXPECT_EQ(Text(c), s.text);
    if (s.selected == -2) continue;
    EXPECT_EQ(Send(c, CB_GETCURSEL), s.selected);
    EXPECT_EQ(ComboItems(c), s.items);
  }
  const HWND ports = movra.control(1004);
  const Items names = ComboItems(ports);
  EXPECT_NE(std::find(names.begin(), names.end(), L"COM" + tag + L"S"), names.end());
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(Text(ports), names.front());
  EXPECT_EQ(Send(ports, CB_GETCURSEL), 0);
}

TEST_F(NativeWindow, ThePortListIsReadAgainAsItDropsDownSortedAndWhatWasTypedStays) {
  const HWND ports = movra.control(1004);
  const std::wstring tag = std::to_wstring(GetCurrentProcessId());
  const std::wstring later = L"COM" + tag + L"B", earlier = L"COM" + tag + L"A";
  ASSERT_TRUE(movra.TypeInto(1004, L"typed"));
  {
    // Listed after start-up, the later name first.
    ListedPort b(L"\\Device\\MovraUiTest" + tag + L"B", later);
    ListedPort a(L"\\Device\\MovraUiTest" + tag + L"A", earlier);
    ASSERT_TRUE(a.set() && b.set());
    const auto before = ComboItems(ports);
    EXPECT_EQ(std::find(before.begin(), before.end(), earlier), before.end()) << "not read before it drops";

    ASSERT_NE(movra.DropDown(1004), nullptr);
    const auto items = ComboItems(ports);
    EXPECT_EQ(Text(ports), L"typed");
    EXPECT_EQ(Send(ports, CB_GETCURSEL), CB_ERR);
    movra.Press({VK_ESCAPE});  // closes the list, not the window
    ASSERT_TRUE(WaitFor([&] { return !Send(ports, CB_GETDROPPEDSTATE); }, 5s));
    const auto a_at = std::find(items.begin(), items.end(), earlier);
    const auto b_at = std::find(items.begin(), items.end(), later);
    ASSERT_NE(a_at, items.end());
    ASSERT_NE(b_at, items.end());
    EXPECT_EQ(b_at - a_at, 1) << "sorted";
    EXPECT_EQ(Text(ports), L"typed");
    EXPECT_TRUE(movra.running());

    // A pick stays picked when the list is read again.
    ASSERT_TRUE(movra.PickWithMouse(1004, static_cast<int>(b_at - items.begin())));
    EXPECT_EQ(Text(ports), later);
  }
  // Both gone from the system: gone from the list as it drops, the text
  // that was picked still shown.
  ASSERT_NE(movra.DropDown(1004), nullptr);
  const auto after = ComboItems(ports);
  movra.Press({VK_ESCAPE});
  ASSERT_TRUE(WaitFor([&] { return !Send(ports, CB_GETDROPPEDSTATE); }, 5s));
  EXPECT_EQ(std::find(after.begin(), after.end(), later), after.end());
  EXPECT_EQ(Text(ports), later);
}

// A text's width in the dialogs' font, "MS Shell Dlg" 9 pt at 96 DPI, as
// the window measures it (the same prefix, the same fonts).
int DialogTextWidth(const std::wstring& text) {
  const HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                 CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"MS Shell Dlg");
  const HDC dc = CreateCompatibleDC(nullptr);
  const HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(font);
  return size.cx;
}

// The parity lists cut "None,2停止位", the port field a long path: the
// mouse resting on such a field shows the whole text, a text that fits
// shows none, and a list drops as wide as its widest item.
TEST_F(NativeWindow, ATextItsFieldCutsShowsWholeOnHoverAndEveryItemWholeInTheDroppedList) {
  const std::wstring path = L"\\\\.\\CNCB0-a-virtual-port";
  ASSERT_TRUE(movra.TypeInto(1004, path)) << "typed past the field: " << testing::PrintToString(Text(movra.control(1004)));
  const auto hover = [&](int id) {
    // Off the fields first: a tooltip shows once the mouse comes to rest.
    movra.MoveMouseTo(MovraProcess::Centre(movra.control(1005)));
    RECT r{};
    GetWindowRect(movra.control(id), &r);
    movra.MoveMouseTo({r.left + 8, (r.top + r.bottom) / 2});
  };
  struct Field {
    int id;
    std::wstring text;
  };
  for (const Field& f : {Field{1007, L"None,2停止位"}, Field{1019, L"None,2停止位"}, Field{1004, path}}) {
    SCOPED_TRACE(f.id);
    ASSERT_GT(DialogTextWidth(f.text), 60) << "wider than the field";
    hover(f.id);
    EXPECT_TRUE(WaitFor([&] { return movra.ShownTip() == f.text; }, 5s))
        << "shown: " << testing::PrintToString(movra.ShownTip());
  }
  hover(1006);  // 38400 fits
  Sleep(1500);
  EXPECT_EQ(movra.ShownTip(), L"");

  // A port listed under a long name.
  const std::wstring tag = std::to_wstring(GetCurrentProcessId());
  ListedPort listed(L"\\Device\\MovraLongName" + tag, L"COM" + tag + L"-a-long-virtual-port");
  ASSERT_TRUE(listed.set());
  for (int id : {1007, 1004}) {
    SCOPED_TRACE(id);
    const HWND list = movra.DropDown(id);
    ASSERT_NE(list, nullptr);
    RECT client{}, field{};
    GetClientRect(list, &client);
    GetWindowRect(movra.control(id), &field);
    int widest = 0;
    for (const std::wstring& item : ComboItems(movra.control(id))) widest = std::max(widest, DialogTextWidth(item));
    EXPECT_GT(widest, field.right - field.left - 4) << "the field's width would cut an item";
    EXPECT_GE(client.right, widest + 4) << "every item whole, with the list's margins";
    movra.Press({VK_ESCAPE});
    ASSERT_TRUE(WaitFor([&] { return !Send(movra.control(id), CB_GETDROPPEDSTATE); }, 5s));
  }
}

// The window's context menu by a right click anywhere in it: its About item
// (A) opens the About box, 公差与统计 (G) the gauge panel, over a button, a
// label, the chart, a list's field and its button, and an edit.
TEST_F(NativeWindow, TheContextMenuOverEveryKindOfControlHasTheWindowsItems) {
  struct Place {
    const char* what;
    int id;
    bool atLeft;  // at the control's left end, else its middle
  };
  const Place places[] = {
      {"a button", 1003, false},    {"the chart", 1005, false},     {"a list's field", 1004, true},
      {"a list's button", 1006, false}, {"an edit", 1000, false}, {"the display", 1002, false},
  };
  const auto point = [&](const Place& p) {
    RECT r{};
    GetWindowRect(movra.control(p.id), &r);
    return p.atLeft ? POINT{r.left + 6, (r.top + r.bottom) / 2} : MovraProcess::Centre(movra.control(p.id));
  };
  for (const Place& p : places) {
    SCOPED_TRACE(p.what);
    ASSERT_TRUE(movra.ChooseFromContextMenu(point(p), 'A')) << "no context menu";
    HWND about = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (about = FindProcessWindow(movra.pid(), kAboutCaption)) != nullptr; }, 5s));
    ASSERT_TRUE(movra.Activate(about));
    movra.Press({VK_ESCAPE});
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(about); }, 5s));
  }
  // The 小数点 label: the mouse goes through a label to the window.
  RECT label{};
  GetWindowRect(movra.control(1010), &label);
  ASSERT_TRUE(movra.ChooseFromContextMenu({label.left + 10, label.top - 12}, 'G'));
  EXPECT_TRUE(WaitFor([&] { return FindProcessWindow(movra.pid(), kGaugePanelCaption) != nullptr; }, 5s));
}

// From the keyboard: Shift+F10 where the focus is, a list's field and a
// button.
TEST_F(NativeWindow, ShiftF10OpensTheContextMenuWhereTheFocusIs) {
  for (int id : {1004, 1003}) {
    SCOPED_TRACE(id);
    if (id == 1004) movra.ClickIntoField(id);
    else movra.Press({VK_TAB});  // from the port list to 连接
    ASSERT_TRUE(WaitFor([&] { return movra.FocusIn(id); }, 5s));
    MovraProcess::Chord(VK_SHIFT, VK_F10);
    ASSERT_TRUE(WaitFor([&] { return movra.PopupMenu() != nullptr; }, 5s)) << "no context menu";
    movra.Press({'A'});
    HWND about = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (about = FindProcessWindow(movra.pid(), kAboutCaption)) != nullptr; }, 5s));
    ASSERT_TRUE(movra.Activate(about));
    movra.Press({VK_ESCAPE});
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(about); }, 5s));
  }
}

// An edit's context menu keeps its edit actions: select all (L), cut (T),
// paste (P).
TEST_F(NativeWindow, AnEditsContextMenuCutsAndPastesWithTheWindowsItemsBelow) {
  const HWND interval = movra.control(1000);
  ASSERT_TRUE(movra.TypeInto(1000, L"250"));
  const POINT at = MovraProcess::Centre(interval);
  ASSERT_TRUE(movra.ChooseFromContextMenu(at, 'L'));
  EXPECT_TRUE(WaitFor([&] { return Send(interval, EM_GETSEL) == MAKELRESULT(0, 3); }, 5s)) << "all selected";
  ASSERT_TRUE(movra.ChooseFromContextMenu(at, 'T'));
  EXPECT_TRUE(WaitFor([&] { return Text(interval).empty(); }, 5s)) << "cut";
  ASSERT_TRUE(movra.ChooseFromContextMenu(at, 'P'));
  EXPECT_TRUE(WaitFor([&] { return Text(interval) == L"250"; }, 5s)) << "pasted back";
  // And About below them, as over any control.
  ASSERT_TRUE(movra.ChooseFromContextMenu(at, 'A'));
  EXPECT_TRUE(WaitFor([&] { return FindProcessWindow(movra.pid(), kAboutCaption) != nullptr; }, 5s));
}

// The gauge panel by the keys: F2 opens it, a tolerance typed into its
// fields is applied by Enter, and Esc hides it.
TEST(GaugePanelByKeys, F2OpensItEnterAppliesTheTypedToleranceAndEscHidesIt) {
  const NoToleranceKept none;
  MovraProcess movra;
  ASSERT_NE(movra.window(), nullptr);
  ASSERT_TRUE(movra.PressIn(1000, {VK_F2}));
  HWND panel = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (panel = FindProcessWindow(movra.pid(), kGaugePanelCaption)) != nullptr; }, 5s));
  constexpr int kNominal = 1101, kLowerTol = 1102, kUpperTol = 1103, kLimits = 1106;
  EXPECT_EQ(Text(GetDlgItem(panel, kLimits)), L"no limit: nothing is judged");
  ASSERT_TRUE(movra.TypeInto(GetDlgItem(panel, kNominal), L"10.000"));
  ASSERT_TRUE(movra.TypeInto(GetDlgItem(panel, kLowerTol), L"-0.030"));
  ASSERT_TRUE(movra.TypeInto(GetDlgItem(panel, kUpperTol), L"0.050"));
  movra.Press({VK_RETURN});
  EXPECT_TRUE(WaitFor([&] { return Text(GetDlgItem(panel, kLimits)) == L"limits 9.970 to 10.050"; }, 5s))
      << testing::PrintToString(Text(GetDlgItem(panel, kLimits)));
  movra.Press({VK_ESCAPE});
  EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(panel); }, 5s)) << "Esc hides it";
  EXPECT_TRUE(movra.running());
}

// Every way the window ends.
struct Closing {
  const char* name;
  int control;  // where the key goes (0: the message goes to the window)
  WORD key;     // or 0
  UINT message;
  WPARAM wParam;
  bool alt = false;  // the key with Alt, wherever the focus is
};

class WindowCloses : public NativeWindow, public testing::WithParamInterface<Closing> {};

TEST_P(WindowCloses, AndTheProgramEnds) {
  const Closing& c = GetParam();
  const HWND dialog = movra.window();
  const auto start = std::chrono::steady_clock::now();
  if (c.alt) {
    ASSERT_TRUE(movra.Activate());
    MovraProcess::Chord(VK_MENU, c.key);
  } else if (c.key) {
    ASSERT_TRUE(movra.PressIn(c.control, {c.key}));
  } else {
    PostMessageW(dialog, c.message, c.wParam, 0);
  }
  DWORD code = 1;
  ASSERT_TRUE(movra.Ends(10s, &code));
  EXPECT_EQ(code, 0u);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  std::printf("%s: the program ended after %lld ms\n", c.name, static_cast<long long>(ms.count()));
}

INSTANTIATE_TEST_SUITE_P(Ways, WindowCloses,
                         testing::Values(Closing{"EscInThePortList", 1004, VK_ESCAPE, 0, 0},
                                         Closing{"EnterInTheIntervalField", 1000, VK_RETURN, 0, 0},
                                         Closing{"EnterInTheBaudList", 1006, VK_RETURN, 0, 0},
                                         Closing{"AltF4", 0, VK_F4, 0, 0, true},
                                         Closing{"WmClose", 0, 0, WM_CLOSE, 0},
                                         Closing{"SystemMenuClose", 0, 0, WM_SYSCOMMAND, SC_CLOSE}),
                         [](const testing::TestParamInfo<Closing>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace movra::test
