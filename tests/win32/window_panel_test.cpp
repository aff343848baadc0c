// SPDX-License-Identifier: GPL-3.0-or-later
// The gauge panel of movra.exe driven from this process by the operator's
// input: 保存报告... clicked, a name typed into the save dialog, and the
// report read back for the statistics and the taken readings; the context
// menu over the panel's fields and controls, the edit actions and the
// window's items.
#include "window_sensor_fixture.h"

namespace movra::test {
namespace {

constexpr int kNominal = 1101, kLowerTol = 1102, kUpperTol = 1103, kLimits = 1106, kCount = 1110, kSigma = 1111,
              kMean = 1112, kRange = 1113, kMax = 1114, kMin = 1115, kCp = 1116, kCpk = 1117, kBelow = 1118,
              kAbove = 1119, kReset = 1120, kList = 1121, kListNote = 1126, kReport = 1127, kHistogram = 1130;
constexpr int kTakenColumns = 4;
constexpr const wchar_t* kReportCaption = L"\u4fdd\u5b58\u62a5\u544a";  // 保存报告

std::string Utf8(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                       nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

// An HTML table row of cells as the report writes one.
std::string Row(const std::vector<std::wstring>& cells) {
  std::string row = "<tr>";
  for (const std::wstring& c : cells) row += "<td>" + Utf8(c) + "</td>";
  return row + "</tr>";
}

HWND OpenPanel(const MovraProcess& movra) {
  HWND panel = nullptr;
  if (!movra.PressIn(kInterval, {VK_F2})) return nullptr;
  WaitFor([&] { return (panel = FindProcessWindow(movra.pid(), kGaugePanelCaption)) != nullptr; }, 5s);
  return panel;
}

TEST_F(WindowWithSensor, TheReportButtonSavesTheStatisticsAndTheTakenReadingsWhereTheOperatorNamesIt) {
  const NoToleranceKept none;
  Connect();
  const HWND panel = OpenPanel(movra);
  ASSERT_NE(panel, nullptr) << "F2 opens the gauge panel";
  const auto in = [&](int id) { return GetDlgItem(panel, id); };
  ASSERT_TRUE(movra.TypeInto(in(kNominal), L"12.345"));
  ASSERT_TRUE(movra.TypeInto(in(kLowerTol), L"-0.010"));
  ASSERT_TRUE(movra.TypeInto(in(kUpperTol), L"0.010"));
  movra.Press({VK_RETURN});
  ASSERT_TRUE(WaitFor([&] { return Text(in(kLimits)) == L"limits 12.335 to 12.355"; }, 5s))
      << testing::PrintToString(Text(in(kLimits)));
  for (std::size_t taken = 1; taken <= 2; ++taken) {
    ASSERT_TRUE(movra.PressIn(in(kNominal), {VK_F9}));
    ASSERT_TRUE(WaitFor([&] { return movra.ListRows(in(kList), kTakenColumns).size() == taken; }, 5s));
  }
  // The sensor stopped: no reading comes, and the statistics stand still
  // at what the panel shows (refreshed a few times a second).
  Signal("STOP");
  ASSERT_TRUE(WaitFor([&] { return tooltip().starts_with(L"no answer since "); }, 5s));
  const int statistics[] = {kCount, kMean, kSigma, kMax, kMin, kRange, kCp, kCpk, kBelow, kAbove};
  const auto shown = [&] {
    std::vector<std::wstring> cells;
    for (int id : statistics) cells.push_back(Text(in(id)));
    return cells;
  };
  std::vector<std::wstring> summary;
  ASSERT_TRUE(WaitFor([&] {
    const auto before = shown();
    Sleep(600);
    return (summary = shown()) == before;
  }, 10s));
  ASSERT_NE(summary[0], L"0");
  EXPECT_EQ(summary[1], L"12.345000");
  EXPECT_EQ(summary[8], L"0") << "nothing below the limits";
  const auto rows = movra.ListRows(in(kList), kTakenColumns);

  movra.ClickWindow(in(kReport));
  HWND save = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (save = OwnedBox(panel, kReportCaption)) != nullptr; }, 10s))
      << "保存报告... opens the save dialog over the panel";
  // The dialog's file name field (edt1).
  // The dialog's file name field: the edit of the list cmb13 (a
  // ComboBoxEx32 around a ComboBox).
  const HWND names = FindWindowExW(GetDlgItem(save, 0x47c), nullptr, L"ComboBox", nullptr);
  const HWND name = FindWindowExW(names, nullptr, L"Edit", nullptr);
  ASSERT_EQ(ClassName(name), L"Edit");
  const std::wstring path = WinePath(runDir) + L"\\bench-7.html";
  ASSERT_TRUE(movra.TypeInto(name, path));
  movra.Press({VK_RETURN});
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(save); }, 10s)) << "Enter saves";
  EXPECT_TRUE(WaitFor([&] { return Text(in(kListNote)) == L"report saved to " + path; }, 5s))
      << testing::PrintToString(Text(in(kListNote)));

  std::ifstream file(std::filesystem::path(path), std::ios::binary);
  ASSERT_TRUE(file) << "no report at the name typed";
  const std::string html((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(html.ends_with("</html>\n")) << "the report is whole";
  EXPECT_NE(html.find(Row({L"12.345", L"-0.010", L"0.010", L"12.335", L"12.355"})), std::string::npos)
      << "the tolerance in force";
  EXPECT_NE(html.find(Row(summary)), std::string::npos) << "the statistics the panel shows: " << Row(summary);
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows) {
    // Its number, time and value; the judgement in the report's words.
    const std::string cells = Row({row[0], row[1], row[2]});
    EXPECT_NE(html.find(cells.substr(0, cells.size() - 5)), std::string::npos) << cells;
  }
}

// The panel's context menu, as the main window's: over a field its edit
// actions (select all L, cut T, paste P) and the window's items (About A,
// 查找传感器 F); over the list, a button and a picture the window's items.
TEST(GaugePanelMenus, AFieldsMenuHasItsEditActionsAndTheWindowsItemsAsEveryControlOfThePanel) {
  const NoToleranceKept none;
  MovraProcess movra;
  ASSERT_NE(movra.window(), nullptr);
  const HWND panel = OpenPanel(movra);
  ASSERT_NE(panel, nullptr);
  const HWND nominal = GetDlgItem(panel, kNominal);
  ASSERT_TRUE(movra.TypeInto(nominal, L"12.5"));
  const POINT at = MovraProcess::Centre(nominal);
  ASSERT_TRUE(movra.ChooseFromContextMenu(at, 'L', panel)) << "select all";
  EXPECT_TRUE(WaitFor([&] { return Send(nominal, EM_GETSEL) == MAKELRESULT(0, 4); }, 5s)) << "all selected";
  ASSERT_TRUE(movra.ChooseFromContextMenu(at, 'T', panel)) << "cut";
  EXPECT_TRUE(WaitFor([&] { return Text(nominal).empty(); }, 5s)) << "cut";
  ASSERT_TRUE(movra.ChooseFromContextMenu(at, 'P', panel)) << "paste";
  EXPECT_TRUE(WaitFor([&] { return Text(nominal) == L"12.5"; }, 5s)) << "pasted back";

  struct Place {
    const char* what;
    int id;
  };
  const Place places[] = {{"a field", kNominal}, {"the list", kList}, {"a button", kReset}, {"a picture", kHistogram}};
  for (const Place& p : places) {
    SCOPED_TRACE(p.what);
    ASSERT_TRUE(movra.ChooseFromContextMenu(MovraProcess::Centre(GetDlgItem(panel, p.id)), 'A', panel))
        << "no context menu";
    HWND about = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (about = FindProcessWindow(movra.pid(), kAboutCaption)) != nullptr; }, 5s));
    ASSERT_TRUE(movra.Activate(about));
    movra.Press({VK_ESCAPE});
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(about); }, 5s));
  }
  // The find dialog from the panel's field: over the main window.
  ASSERT_TRUE(movra.ChooseFromContextMenu(at, 'F', panel));
  HWND finder = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (finder = FindProcessWindow(movra.pid(), kFindCaption)) != nullptr; }, 5s));
  EXPECT_EQ(GetWindow(finder, GW_OWNER), movra.window());
  ASSERT_TRUE(movra.Activate(finder));
  movra.Press({VK_ESCAPE});
  EXPECT_TRUE(WaitFor([&] { return FindProcessWindow(movra.pid(), kFindCaption) == nullptr; }, 5s));
  EXPECT_EQ(Text(nominal), L"12.5");
}

}  // namespace
}  // namespace movra::test
