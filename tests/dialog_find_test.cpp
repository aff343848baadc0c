// SPDX-License-Identifier: GPL-3.0-or-later
// The find dialog's logic against fake views, on Linux and under wine: the
// sensor found and picked into the connect controls, Cancel, a port held by
// another program, the menu item greyed while connected or during a
// command, and the main window closing during a scan.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

#include "dialog_fake_find_view.h"
#include "dialog_fixture.h"
#include "serial_link.h"

namespace movra::dialog {
namespace {

using namespace std::chrono_literals;
using Texts = std::vector<std::string>;

// Each test puts the operator's steps in findView.script and then calls OnSysCommand. The fake's
// Run calls the script synchronously, so checks inside it see the open dialog and checks after the
// call see what it left behind. find() dereferences the dialog's pointer, so the tests call it
// only from within a script.
class FindSensor : public test::Dialog {
 protected:
  void SetUp() override {
    Dialog::SetUp();
    options.findView = &findView;
  }
  FindDialog& find() { return *dialog->find(); }
  // Matches a part of the status text; a status never set reads as empty through operator[] and so
  // matches no wording.
  bool statusHas(const std::string& text) { return findView.texts[IDC_FIND_STATUS].find(text) != std::string::npos; }
  // The connect controls where the sensor is not: 9600 baud, odd parity, address 5.
  void guessWrong(const std::string& port) {
    // The fake's SetSelection keeps only a position inside the item list and otherwise stores -1
    // and an empty text, so call this after Open().
    view.texts[IDC_COMBO_PORT] = port;
    view.SetSelection(IDC_COMBO_BAUD, 0);
    view.SetSelection(IDC_COMBO_PARITY, 1);
    view.texts[IDC_EDIT_ADDRESS] = "5";
  }
  MainDialog::MenuItemState FindItem() { return dialog->MenuState({IDM_FINDSENSOR, kFindMenuText}); }

  // One view serves every dialog a test opens, so counts, progress and the script carry over from
  // one opening to the next.
  test::FakeFindView findView;
};

// The port list of the find dialog opens on the window's port, selected
// where it is listed, or on all ports where the window names none.
TEST_F(FindSensor, ThePortListOpensOnTheWindowsPort) {
  Open();
  struct Case {
    const char* port;
    const char* shown;
    int selected;
  };
  // Positions count the all-ports entry as 0, so COM10 is 2. The match is case-sensitive: "com10"
  // is no list item, giving -1, yet its text is still shown.
  for (const Case& c : {Case{"COM10", "COM10", 2}, Case{"", kFindAllPorts, 0}, Case{"com10", "com10", -1}}) {
    view.texts[IDC_COMBO_PORT] = c.port;
    findView.script = [&] {
      EXPECT_EQ(findView.items[IDC_FIND_PORT], (Texts{kFindAllPorts, "COM1", "COM10", "COM2", "ttyUSB0"}));
      EXPECT_EQ(findView.texts[IDC_FIND_PORT], c.shown);
      EXPECT_EQ(findView.selection[IDC_FIND_PORT], c.selected) << c.port;
      find().OnButton(IDC_FIND_CLOSE);
    };
    dialog->OnSysCommand(IDM_FINDSENSOR);
  }
  // The expectations above sit in the script, which would pass unnoticed if the dialog never
  // opened; the count proves that it ran each time.
  EXPECT_EQ(findView.runs, 3);
}

TEST_F(FindSensor, APickedSensorGoesIntoTheConnectControlsAndConnects) {
  const std::string port = sensorPort();
  ASSERT_FALSE(port.empty());
  Open();
  guessWrong(port);
  EXPECT_TRUE(FindItem().enabled);
  EXPECT_EQ(FindItem().text, kFindMenuText);
  findView.script = [&] {
    EXPECT_EQ(findView.texts[IDC_FIND_PORT], port);
    // An ASSERT in the script returns from the lambda only, so the checks after OnSysCommand still
    // run. This one guards front() against an empty list.
    ASSERT_FALSE(findView.items[IDC_FIND_PORT].empty());
    EXPECT_EQ(findView.items[IDC_FIND_PORT].front(), kFindAllPorts);
    EXPECT_TRUE(findView.disabled.count(IDC_FIND_STOP));
    EXPECT_TRUE(findView.disabled.count(IDC_FIND_USE));
    find().OnButton(IDC_FIND_START);
    // No posted call has run yet, so the controls must have switched within OnButton itself.
    EXPECT_TRUE(findView.disabled.count(IDC_FIND_START));
    EXPECT_TRUE(findView.disabled.count(IDC_FIND_PORT));
    EXPECT_FALSE(findView.disabled.count(IDC_FIND_STOP));
    // Results arrive as posted calls, which run only while the test pumps them here on its own
    // thread.
    ASSERT_TRUE(view.RunUntil([&] { return !findView.rows.empty(); }, 20s)) << findView.texts[IDC_FIND_STATUS];
    EXPECT_EQ(findView.rows.front(), (Texts{port, "38400", "None,2停止位", "1", "12.345000"}));
    EXPECT_FALSE(findView.disabled.count(IDC_FIND_USE));
    // The scan is still going on after the first row, which makes the later check that a pick ends
    // it meaningful.
    EXPECT_TRUE(statusHas("最多还需")) << findView.texts[IDC_FIND_STATUS];
    findView.selectedRow = 0;
    find().OnButton(IDC_FIND_USE);
    // Must be checked inside the script: Run clears the flag anyway once the script returns.
    EXPECT_FALSE(findView.running) << "a pick closes the dialog";
    EXPECT_FALSE(find().scanning()) << "and ends the scan";
  };
  dialog->OnSysCommand(IDM_FINDSENSOR);
  ASSERT_EQ(findView.runs, 1);
  EXPECT_EQ(view.texts[IDC_COMBO_PORT], port);
  // The row's 38400 is position 2 in the baud list, where guessWrong had left 0; likewise parity
  // goes from 1 to 0 and the address from "5" to "1".
  EXPECT_EQ(dialog->Selection(IDC_COMBO_BAUD), 2);
  EXPECT_EQ(dialog->Selection(IDC_COMBO_PARITY), 0);
  EXPECT_EQ(view.texts[IDC_EDIT_ADDRESS], "1");
  EXPECT_FALSE(dialog->engine().connected()) << "the operator connects, not the dialog";

  Click(IDC_BTN_CONNECT);
  EXPECT_TRUE(WaitForReading("12.345000"));
  EXPECT_FALSE(FindItem().enabled);
  EXPECT_EQ(FindItem().text, kFindMenuConnectedText);
  dialog->OnSysCommand(IDM_FINDSENSOR);
  EXPECT_EQ(findView.runs, 1) << "no scan of a port the window holds";
}

TEST_F(FindSensor, CancelEndsTheScanAndSaysSo) {
  const std::string port = sensorPort();
  ASSERT_FALSE(port.empty());
  Open();
  guessWrong(port);
  findView.script = [&] {
    find().OnButton(IDC_FIND_START);
    // Waits until the scan is trying settings, so that Stop lands in the middle of it.
    ASSERT_TRUE(view.RunUntil([&] { return statusHas("正在尝试"); }, 10s)) << findView.texts[IDC_FIND_STATUS];
    find().OnButton(IDC_FIND_STOP);
    // Stop may take effect a little later, through posted calls, whereas a pick must leave
    // scanning() false on return.
    ASSERT_TRUE(view.RunUntil([&] { return !find().scanning(); }, 5s));
    EXPECT_TRUE(statusHas("已取消")) << findView.texts[IDC_FIND_STATUS];
    EXPECT_FALSE(findView.disabled.count(IDC_FIND_START));
    EXPECT_TRUE(findView.disabled.count(IDC_FIND_STOP));
    find().OnButton(IDC_FIND_CLOSE);
  };
  dialog->OnSysCommand(IDM_FINDSENSOR);
  EXPECT_EQ(findView.ends, 1);
  EXPECT_EQ(view.texts[IDC_COMBO_PORT], port) << "nothing picked, nothing changed";
  EXPECT_EQ(dialog->Selection(IDC_COMBO_BAUD), 0);
  EXPECT_EQ(view.texts[IDC_EDIT_ADDRESS], "5");
}

TEST_F(FindSensor, AClosedScanShowsNothingInTheNextDialog) {
  const std::string port = sensorPort();
  ASSERT_FALSE(port.empty());
  Open();
  guessWrong(port);
  findView.script = [&] {
    find().OnButton(IDC_FIND_START);
    ASSERT_TRUE(view.RunUntil([&] { return statusHas("正在尝试"); }, 10s));
    // The scan goes on meanwhile and posts its progress, which waits.
    std::this_thread::sleep_for(150ms);
    // Closes without pumping, so calls already posted stay queued until the second dialog runs
    // them.
    find().OnClose();
  };
  dialog->OnSysCommand(IDM_FINDSENSOR);
  ASSERT_EQ(findView.ends, 1);
  // The fake keeps earlier progress values, which would spoil the exact comparison below.
  findView.progress.clear();
  findView.script = [&] {
    const std::string fresh = findView.texts[IDC_FIND_STATUS];
    view.RunFor(200ms);  // what the closed scan left queued
    EXPECT_EQ(findView.texts[IDC_FIND_STATUS], fresh);
    EXPECT_TRUE(findView.rows.empty());
    // The single 0 comes from opening the second dialog; a late call from the closed scan would
    // add another value.
    EXPECT_EQ(findView.progress, (std::vector<int>{0}));
    EXPECT_FALSE(findView.disabled.count(IDC_FIND_START));
    find().OnClose();
  };
  dialog->OnSysCommand(IDM_FINDSENSOR);
  EXPECT_EQ(findView.ends, 2);
}

TEST_F(FindSensor, APortHeldByAnotherProgramIsSkippedWithTheReason) {
#ifdef _WIN32
  // Wine keeps no COM port on a pty to one handle; it does a COM name that
  // opens a file (with_com_port's MOVRA_COM_FILE).
  const char* file = std::getenv("MOVRA_COM_FILE");
  const std::string port = file ? file : "";
  ASSERT_FALSE(port.empty()) << "run through with_com_port";
  const std::wstring path = L"\\\\.\\" + std::wstring(port.begin(), port.end());
  // Share mode 0 makes any further open fail while this handle lives.
  const HANDLE holder = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  // Closes the handle on every way out of the test, including a failed ASSERT.
  struct Release {
    HANDLE h;
    ~Release() { CloseHandle(h); }
  } release{holder};
#else
  const std::string port = sensorPort();
  ASSERT_FALSE(port.empty());
  // Declared at test scope so the port stays held for the whole scan.
  SerialLink holder(port, 38400, 0, 2, 0ms);
  ASSERT_TRUE(holder.Ready());
#endif
  Open();
  guessWrong(port);
  findView.script = [&] {
    find().OnButton(IDC_FIND_START);
    ASSERT_TRUE(view.RunUntil([&] { return !find().scanning(); }, 5s));
    EXPECT_TRUE(statusHas("未找到传感器")) << findView.texts[IDC_FIND_STATUS];
    EXPECT_TRUE(statusHas(port + " 未扫描: busy")) << findView.texts[IDC_FIND_STATUS];
    EXPECT_TRUE(findView.rows.empty());
    find().OnClose();
  };
  dialog->OnSysCommand(IDM_FINDSENSOR);
  EXPECT_EQ(findView.ends, 1);
}

TEST_F(FindSensor, AllPortsScansTheSystemsList) {
  const std::string port = sensorPort();
  ASSERT_FALSE(port.empty());
  // Set before Open(). The sensor's port comes second, so the scan must get past the first name to
  // produce a row.
  ports = {"#movra-none", port};
  Open();
  guessWrong("");
  findView.script = [&] {
    EXPECT_EQ(findView.texts[IDC_FIND_PORT], kFindAllPorts) << "no port typed: every port";
    EXPECT_EQ(findView.items[IDC_FIND_PORT], (Texts{kFindAllPorts, "#movra-none", port}));
    find().OnButton(IDC_FIND_START);
    ASSERT_TRUE(view.RunUntil([&] { return !findView.rows.empty(); }, 20s)) << findView.texts[IDC_FIND_STATUS];
    EXPECT_EQ(findView.rows.front().front(), port);
    // The row is passed as the argument, so this pick works while the fake's selectedRow is still
    // -1.
    find().OnRowActivated(0);
  };
  dialog->OnSysCommand(IDM_FINDSENSOR);
  EXPECT_EQ(view.texts[IDC_COMBO_PORT], port);
}

TEST_F(FindSensor, NotDuringACommand) {
  const std::string port = sensorPort();
  ASSERT_FALSE(port.empty());
  Open();
  view.texts[IDC_COMBO_PORT] = port;
  // Nothing pumps posted calls until the last line, so the menu is asked while the connect command
  // is under way.
  dialog->OnButton(IDC_BTN_CONNECT);
  ASSERT_TRUE(dialog->commandRunning());
  EXPECT_FALSE(FindItem().enabled);
  EXPECT_EQ(FindItem().text, kFindMenuBusyText);
  dialog->OnSysCommand(IDM_FINDSENSOR);
  EXPECT_EQ(findView.runs, 0);
  // Lets the command finish before the fixture is torn down.
  ASSERT_TRUE(view.RunUntil([&] { return !dialog->commandRunning(); }));
}

TEST_F(FindSensor, TheMainWindowClosingEndsTheScanAndTheDialog) {
  const std::string port = sensorPort();
  ASSERT_FALSE(port.empty());
  Open();
  guessWrong(port);
  findView.script = [&] {
    find().OnButton(IDC_FIND_START);
    ASSERT_TRUE(view.RunUntil([&] { return statusHas("正在尝试"); }, 10s));
    // Called from inside the find dialog's own Run, so the scan and the inner dialog must both
    // have ended by the time it returns.
    dialog->OnClose();  // SIGTERM, or the session ending
    EXPECT_FALSE(findView.running);
    EXPECT_FALSE(find().scanning());
  };
  dialog->OnSysCommand(IDM_FINDSENSOR);
  EXPECT_EQ(findView.ends, 1);
  EXPECT_EQ(view.ended, MainDialog::kCancel);
  EXPECT_EQ(view.texts[IDC_EDIT_ADDRESS], "5");
}

}  // namespace
}  // namespace movra::dialog
