// SPDX-License-Identifier: GPL-3.0-or-later
// movra.exe driven from this process against the simulated sensor: the
// connect and its readings, a record, zero, a change of baud rate, the
// stale mark when the sensor stops, and readings taken on F9.
#include <cstdio>
#include <regex>

#include "window_sensor_fixture.h"

namespace movra::test {
namespace {

TEST_F(WindowWithSensor, ConnectDisablesTheCommandsShowsTheReadingsAndARecordHoldsWholeCrLfLines) {
  ASSERT_EQ(reading(), L"");
  ASSERT_TRUE(movra.TypeInto(kPort, port));
  movra.Click(kConnect);
  // Meanwhile: the controls a command reads or starts one with are off,
  // the interval, which no command reads, stays.
  EXPECT_TRUE(WaitFor([&] { return allCommandControlsOff(); }, 5s));
  for (int id : kCommandControls) EXPECT_FALSE(IsWindowEnabled(control(id))) << id;
  EXPECT_TRUE(IsWindowEnabled(control(kInterval)));
  EXPECT_TRUE(GetWindowLongPtrW(control(kInterval), GWL_STYLE) & ES_READONLY) << "but takes no key meanwhile";
  HWND box = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (box = OwnedBox(movra.window())) != nullptr; }, 15s));
  EXPECT_EQ(BoxText(box), L"connect success");
  EXPECT_EQ(Text(box), L"") << "a box without caption";
  // The connect is over while its box shows: its controls are back
  // beneath the box, which holds the window until it is closed.
  EXPECT_TRUE(WaitFor([&] { return !commandRunning(); }, 5s));
  EXPECT_TRUE(IsWindow(box));
  movra.ClickWindow(GetDlgItem(box, IDOK));
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(box); }, 5s));
  for (int id : kCommandControls) EXPECT_TRUE(IsWindowEnabled(control(id))) << id;
  EXPECT_FALSE(GetWindowLongPtrW(control(kInterval), GWL_STYLE) & ES_READONLY);
  ASSERT_TRUE(WaitFor([&] { return reading() == L"12.345000"; }, 5s)) << testing::PrintToString(reading());

  movra.Click(kRecord);
  EXPECT_TRUE(WaitFor([&] { return Text(control(kRecord)) == L"停止记录"; }, 5s));
  const std::filesystem::path dir(WinePath(runDir));
  std::filesystem::path file;
  const auto lines = [&] {
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      if (entry.path().extension() == ".csv") file = entry.path();
    std::ifstream in(file, std::ios::binary);
    return std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n');
  };
  // One line each 50 ms, the interval's start-up value.
  EXPECT_TRUE(WaitFor([&] { return lines() >= 10; }, 10s));
  movra.Click(kRecord);
  EXPECT_TRUE(WaitFor([&] { return Text(control(kRecord)) == L"记录"; }, 5s));

  int csvFiles = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) csvFiles += entry.path().extension() == ".csv";
  EXPECT_EQ(csvFiles, 1);
  EXPECT_TRUE(std::regex_match(file.filename().string(), std::regex(R"(\d+\.csv)"))) << file;
  std::ifstream in(file, std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(content.size(), 2u);
  EXPECT_EQ(content.substr(content.size() - 2), "\r\n") << "the last line is whole";
  // Every line whole and CR LF: local time to the second, the reading or
  // the marker of a poll without one.
  const std::regex line(R"(\d{4}/\d{1,2}/\d{1,2} \d{1,2}:\d{1,2}:\d{1,2},(12\.345000|-999\.000000))");
  std::size_t start = 0, count = 0, readings = 0;
  for (std::size_t end; (end = content.find("\r\n", start)) != std::string::npos; start = end + 2, ++count) {
    const std::string text = content.substr(start, end - start);
    EXPECT_TRUE(std::regex_match(text, line)) << "line " << count << ": " << text;
    readings += text.ends_with(",12.345000");
  }
  EXPECT_EQ(start, content.size()) << "nothing after the last CR LF";
  EXPECT_GE(count, 10u);
  EXPECT_GE(readings, 1u);
  const auto size = std::filesystem::file_size(file);
  Sleep(300);
  EXPECT_EQ(std::filesystem::file_size(file), size) << "the record has ended";
}

TEST_F(WindowWithSensor, ZeroSetsTheReadingToZero) {
  Connect();
  Command(kZero);
  EXPECT_TRUE(WaitFor([&] { return reading() == L"0.000000"; }, 5s)) << testing::PrintToString(reading());
}

TEST_F(WindowWithSensor, AChangeOfBaudRateMovesTheConnectListAndTheLinkFollowsTheSensor) {
  Connect();
  EXPECT_EQ(Text(control(kBaud)), L"38400");
  ASSERT_TRUE(movra.PickWithMouse(kNewBaud, 1));  // 19200
  EXPECT_EQ(Text(control(kNewBaud)), L"19200");
  Command(kChangeBaud);
  EXPECT_EQ(Text(control(kBaud)), L"19200");
  EXPECT_EQ(Send(control(kBaud), CB_GETCURSEL), 1);
  // The sensor answers at 19200 now: a zero goes through and is read back
  // only if the link went there too.
  Command(kZero);
  EXPECT_TRUE(WaitFor([&] { return reading() == L"0.000000"; }, 5s)) << testing::PrintToString(reading());
  EXPECT_EQ(tooltip(), L"") << "not stale";
}

// 小数点 applies the item picked at once, by the mouse or the arrow keys:
// the sensor's count 12345 is 12.345000 at 千分 and 1.234500 at 万分. Each
// pick changes what is shown.
TEST_F(WindowWithSensor, TheResolutionPickedInTheDecimalListAppliesAtTheFirstPick) {
  Connect();
  struct Pick {
    const char* how;
    bool mouse;
    int position;  // the item (mouse), or the arrow key's steps
    const wchar_t* item;
    const wchar_t* shown;
  };
  const Pick picks[] = {
      {"万分 by the mouse", true, 1, L"万分", L"1.234500"},
      {"千分 by the mouse", true, 0, L"千分", L"12.345000"},
      {"万分 by Down", false, 1, L"万分", L"1.234500"},
      {"千分 by Up", false, -1, L"千分", L"12.345000"},
  };
  for (const Pick& p : picks) {
    SCOPED_TRACE(p.how);
    ASSERT_TRUE(p.mouse ? movra.PickWithMouse(kDecimal, p.position) : movra.PickWithKeys(kDecimal, p.position));
    EXPECT_TRUE(WaitFor([&] { return Text(control(kDecimal)) == p.item; }, 5s));
    EXPECT_TRUE(WaitFor([&] { return reading() == p.shown; }, 3s)) << "shown: " << testing::PrintToString(reading());
    // And the readings after it (one each 50 ms) too: the display showed
    // the item before's until a reading came.
    Sleep(500);
    EXPECT_EQ(reading(), p.shown);
  }
}

// During a command keys reach no control: the interval field, which stays
// enabled, takes none when the operator clicks into it meanwhile, nor an
// edit action from its context menu; afterwards it takes keys again.
TEST_F(WindowWithSensor, DuringACommandTheIntervalFieldTakesNoKey) {
  ASSERT_TRUE(movra.TypeInto(kPort, port));
  movra.Click(kConnect);
  ASSERT_TRUE(WaitFor([&] { return allCommandControlsOff(); }, 5s));
  const HWND interval = control(kInterval);
  ASSERT_TRUE(IsWindowEnabled(interval));
  // The connect holds the line for its settle pause, 2 s.
  movra.ClickIntoField(kInterval);
  ASSERT_TRUE(WaitFor([&] { return movra.FocusIn(kInterval); }, 5s));
  movra.Press({VK_END, VK_BACK, VK_BACK});
  MovraProcess::TypeCharacters(L"999");
  // A text on the clipboard, pasted (P) from the field's context menu.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  const HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, 2 * sizeof(wchar_t));
  std::memcpy(GlobalLock(data), L"7", 2 * sizeof(wchar_t));
  GlobalUnlock(data);
  SetClipboardData(CF_UNICODETEXT, data);
  CloseClipboard();
  movra.RightClickAt(MovraProcess::Centre(interval));
  ASSERT_TRUE(WaitFor([&] { return movra.PopupMenu() != nullptr; }, 5s));
  movra.Press({'P'});
  movra.Settle();
  if (movra.PopupMenu()) movra.Press({VK_ESCAPE});  // no such item: the menu stays open
  ASSERT_TRUE(WaitFor([&] { return movra.PopupMenu() == nullptr; }, 5s));
  movra.Settle();
  EXPECT_TRUE(commandRunning()) << "checked during the command";
  EXPECT_EQ(Text(interval), L"50");
  ASSERT_TRUE(CloseBox(L"connect success"));
  ASSERT_TRUE(WaitFor([&] { return !commandRunning(); }));
  EXPECT_EQ(Text(interval), L"50");
  EXPECT_TRUE(movra.TypeInto(kInterval, L"100")) << "and keys again after";
}

// Seconds since midnight of "HH:mm:ss" at the end of text, or -1.
int SecondOfDay(const std::wstring& text) {
  int h = 0, m = 0, s = 0;
  if (text.size() < 8 || std::swscanf(text.c_str() + text.size() - 8, L"%d:%d:%d", &h, &m, &s) != 3) return -1;
  return h * 3600 + m * 60 + s;
}

TEST_F(WindowWithSensor, TheReadingIsMarkedStaleWhenTheSensorStopsAndTheNextReadingEndsTheMark) {
  Connect();
  EXPECT_EQ(tooltip(), L"");
  SYSTEMTIME stopped{};
  GetLocalTime(&stopped);
  Signal("STOP");
  // Three polls without an answer (600 ms): the last reading stays, marked.
  std::wstring tip;
  EXPECT_TRUE(WaitFor([&] { return (tip = tooltip()).rfind(L"no answer since ", 0) == 0; }, 5s))
      << testing::PrintToString(tip);
  EXPECT_EQ(reading(), L"12.345000");
  // Since the last reading: about when the sensor stopped.
  const int stop = stopped.wHour * 3600 + stopped.wMinute * 60 + stopped.wSecond;
  int late = SecondOfDay(tip) - stop;
  if (late < -43200) late += 86400;  // across midnight
  EXPECT_GE(late, -2) << testing::PrintToString(tip);
  EXPECT_LE(late, 1) << testing::PrintToString(tip);

  Signal("CONT");
  EXPECT_TRUE(WaitFor([&] { return tooltip().empty(); }, 5s)) << testing::PrintToString(tooltip());
  EXPECT_EQ(reading(), L"12.345000");
}

TEST_F(WindowWithSensor, F9TakesTheCurrentReadingIntoThePanelsListFromEitherWindowAndNoneWhileItIsStale) {
  Connect();
  constexpr int kList = 1121, kNominal = 1101, kColumns = 4;
  // Keys where the focus is: a field of each window.
  ASSERT_TRUE(movra.PressIn(kInterval, {VK_F2}));
  HWND panel = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (panel = FindProcessWindow(movra.pid(), kGaugePanelCaption)) != nullptr; }, 5s))
      << "F2 opens the gauge panel";
  const HWND list = GetDlgItem(panel, kList);
  EXPECT_TRUE(movra.ListRows(list, kColumns).empty());
  ASSERT_TRUE(movra.PressIn(kInterval, {VK_F9}));
  ASSERT_TRUE(WaitFor([&] { return movra.ListRows(list, kColumns).size() == 1; }, 5s));
  ASSERT_TRUE(movra.PressIn(GetDlgItem(panel, kNominal), {VK_F9}));
  ASSERT_TRUE(WaitFor([&] { return movra.ListRows(list, kColumns).size() == 2; }, 5s));
  EXPECT_EQ(Text(GetDlgItem(panel, kNominal)), L"") << "F9 typed nothing into the field";
  // Its number, its local time to the millisecond with the UTC offset, the
  // value, and no judgement without a tolerance.
  const std::wregex time(LR"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}[+-]\d{2}:\d{2})");
  const auto rows = movra.ListRows(list, kColumns);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i][0], std::to_wstring(i + 1));
    EXPECT_TRUE(std::regex_match(rows[i][1], time)) << testing::PrintToString(rows[i][1]);
    EXPECT_EQ(rows[i][2], L"12.345000");
    EXPECT_EQ(rows[i][3], L"");
  }

  Signal("STOP");
  ASSERT_TRUE(WaitFor([&] { return tooltip().starts_with(L"no answer since "); }, 5s));
  ASSERT_TRUE(movra.PressIn(kInterval, {VK_F9}));
  ASSERT_TRUE(movra.PressIn(GetDlgItem(panel, kNominal), {VK_F9}));
  movra.Settle();  // the keys have been handled
  EXPECT_EQ(movra.ListRows(list, kColumns).size(), 2u) << "a stale reading is never taken";
}

}  // namespace
}  // namespace movra::test
