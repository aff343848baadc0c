// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's logic against a fake view, on Linux and under wine:
// start-up contents, what commands read and apply, one command at a time,
// the controls a command disables and the cursor, the message queue,
// record toggling, the stale mark, and closing during a command.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "dialog_fixture.h"
#include "line_settings.h"

namespace movra::dialog {
namespace {

using namespace std::chrono_literals;
using test::Dialog;
using test::FakeView;
using Texts = std::vector<std::string>;

// A list's items: its table's rows, in their order.
template <class Rows>
Texts ItemsOf(const Rows& rows) {
  Texts texts;
  for (const auto& row : rows) texts.push_back(row.text);
  return texts;
}

TEST_F(Dialog, StartUpContents) {
  MainDialog& d = Open();
  struct Case {
    int id;
    std::string text;
    int selected;  // -2: no list
    Texts items;
  };
  for (const Case& c : {
           Case{IDC_COMBO_PORT, "COM1", 0, {"COM1", "COM10", "COM2", "ttyUSB0"}},
           Case{IDC_COMBO_BAUD, "38400", kDefaultBaudRow, ItemsOf(kBaudRates)},
           Case{IDC_COMBO_NEWBAUD, "38400", kDefaultBaudRow, ItemsOf(kBaudRates)},
           Case{IDC_COMBO_PARITY, "None,2停止位", kDefaultPresetRow, ItemsOf(kParityPresets)},
           Case{IDC_COMBO_NEWPARITY, "None,2停止位", kDefaultPresetRow, ItemsOf(kParityPresets)},
           Case{IDC_COMBO_DECIMAL, "千分", kDefaultResolutionRow, ItemsOf(kResolutions)},
           Case{IDC_EDIT_ADDRESS, "1", -2, {}},
           Case{IDC_EDIT_NEWADDRESS, "1", -2, {}},
           Case{IDC_EDIT_INTERVAL, "50", -2, {}},
           Case{IDC_BTN_RECORD, "记录", -2, {}},
       }) {
    EXPECT_EQ(view.texts[c.id], c.text) << c.id;
    if (c.selected == -2) continue;
    EXPECT_EQ(dialog->Selection(c.id), c.selected) << c.id;
    EXPECT_EQ(view.items[c.id], c.items) << c.id;
  }
  EXPECT_EQ(view.texts[IDC_EDIT_VALUE], "") << "no reading the sensor did not send";
  EXPECT_TRUE(view.readings.empty());
  EXPECT_TRUE(view.disabled.empty());
  EXPECT_FALSE(view.wait);
  EXPECT_EQ(d.engine().resolution(), 0.001);
  EXPECT_EQ(d.engine().intervalMs(), 50);
  dialog.reset();

  ports.clear();
  FakeView empty;
  MainDialog none(empty, options);
  none.OnInitDialog();
  EXPECT_EQ(none.Selection(IDC_COMBO_PORT), -1);
  EXPECT_EQ(empty.texts[IDC_COMBO_PORT], "");
}

TEST_F(Dialog, ThePortListIsReadAgainWhenItDropsDownAndTheTextStays) {
  Open();
  view.texts[IDC_COMBO_PORT] = "COM7";
  ports = {"COM7", "COM3"};
  dialog->OnDropDown(IDC_COMBO_PORT);
  EXPECT_EQ(view.items[IDC_COMBO_PORT], (Texts{"COM3", "COM7"}));
  EXPECT_EQ(view.texts[IDC_COMBO_PORT], "COM7");
  EXPECT_EQ(dialog->Selection(IDC_COMBO_PORT), 1);
  EXPECT_EQ(view.selection[IDC_COMBO_PORT], 1) << "and the list selects it";
}

TEST_F(Dialog, CommandsBeforeAConnectDoNothing) {
  MainDialog& d = Open();
  for (int id : {IDC_BTN_ZERO, IDC_BTN_CHANGEBAUD, IDC_BTN_CHANGEPARITY, IDC_BTN_CHANGEADDRESS, IDC_BTN_RECORD}) {
    view.texts[IDC_EDIT_NEWADDRESS] = "0";  // out of range, and still no box
    d.OnButton(id);
    EXPECT_FALSE(d.commandRunning()) << id;
  }
  view.RunFor(50ms);
  EXPECT_TRUE(view.boxes.empty());
  EXPECT_EQ(view.texts[IDC_BTN_RECORD], "记录");
  EXPECT_TRUE(view.disabled.empty());
  EXPECT_FALSE(d.engine().connected());
}

TEST_F(Dialog, PortFailedAndTheAddressMessageAsTheyArise) {
  MainDialog& d = Open();
  view.texts[IDC_EDIT_ADDRESS] = "abc";
  // The first box is open while the command goes on; the second waits for it.
  std::vector<bool> runningUnderBox;
  view.onMessage = [&](const std::string&) {
    runningUnderBox.push_back(d.commandRunning());
    if (runningUnderBox.size() == 1) view.RunUntil([&] { return !d.commandRunning(); });
  };
  Connect("ttyNOSUCH9");
  ASSERT_TRUE(view.RunUntil([&] { return view.boxes.size() == 2; }));
  EXPECT_EQ(view.boxes, (Texts{kMsgConnectAddress, kMsgPortFailed}));
  EXPECT_EQ(runningUnderBox, (std::vector<bool>{true, false}));
  EXPECT_EQ(view.cursorUnderBox, (std::vector<bool>{false, false})) << "a box takes the arrow";
  EXPECT_FALSE(view.wait);
  EXPECT_FALSE(d.engine().connected());
}

TEST_F(Dialog, ACommandDisablesItsControlsShowsTheWaitCursorAndGivesTheFocusBack) {
  const std::string port = sensorPort();
  ASSERT_FALSE(port.empty());
  options.engine.settlePause = 300ms;
  MainDialog& d = Open();
  view.focus = IDC_BTN_CONNECT;
  view.texts[IDC_COMBO_PORT] = port;
  d.OnButton(IDC_BTN_CONNECT);
  ASSERT_TRUE(d.commandRunning());
  const std::set<int> expected(MainDialog::CommandControls().begin(), MainDialog::CommandControls().end());
  EXPECT_EQ(view.disabled, expected);
  EXPECT_FALSE(view.disabled.count(IDC_EDIT_INTERVAL)) << "the interval stays";
  EXPECT_EQ(view.readOnly, std::set<int>{IDC_EDIT_INTERVAL}) << "but takes no key";
  EXPECT_TRUE(view.wait);
  EXPECT_FALSE(view.focus) << "no control has the focus meanwhile";

  // One command at a time; Enter and Esc close nothing.
  d.OnButton(IDC_BTN_CONNECT);
  d.OnOk();
  d.OnCancel();
  ASSERT_TRUE(view.RunUntil([&] { return !d.commandRunning(); }));
  EXPECT_FALSE(view.ended);
  EXPECT_EQ(view.boxes, Texts{kMsgConnectSuccess});
  EXPECT_TRUE(view.disabled.empty());
  EXPECT_TRUE(view.readOnly.empty());
  EXPECT_FALSE(view.wait);
  EXPECT_EQ(view.focus, IDC_BTN_CONNECT);
  EXPECT_TRUE(WaitForReading("12.345000"));
}

// Every control of the template that starts a command or that a command
// reads is closed while one runs: its push buttons disabled, its lists and
// edits disabled or read-only. Read from the template, so a control added
// to it and left out of the command's lists fails here.
TEST_F(Dialog, EveryButtonListAndFieldOfTheTemplateIsClosedDuringACommand) {
  MainDialog& d = Open();
  view.texts[IDC_COMBO_PORT] = "ttyNOSUCH9";
  d.OnButton(IDC_BTN_CONNECT);
  ASSERT_TRUE(d.commandRunning());
  int buttons = 0;
  for (const ControlSpec& c : MainDialogTemplate()) {
    if (c.disabled || c.id == -1) continue;  // the display and the chart take no input
    if (c.kind == ControlKind::PushButton) {
      ++buttons;
      EXPECT_TRUE(view.disabled.count(c.id)) << c.name << " is no command control";
    } else if (c.kind == ControlKind::ComboBox || c.kind == ControlKind::Edit) {
      EXPECT_TRUE(view.disabled.count(c.id) || view.readOnly.count(c.id)) << c.name << " takes keys";
    }
  }
  EXPECT_GT(buttons, 0) << "the template read as it is";
  ASSERT_TRUE(view.RunUntil([&] { return !d.commandRunning(); }));
}

// The focus the operator put elsewhere during the command (the interval
// stays enabled) stays there; one in a control no command disables is
// never taken.
TEST_F(Dialog, TheFocusGoesBackOnlyWhereNoControlHasItMeanwhile) {
  const std::string port = sensorPort();
  ASSERT_FALSE(port.empty());
  options.engine.settlePause = 100ms;
  MainDialog& d = Open();
  view.texts[IDC_COMBO_PORT] = port;
  view.focus = IDC_COMBO_PORT;
  d.OnButton(IDC_BTN_CONNECT);
  ASSERT_TRUE(d.commandRunning());
  EXPECT_FALSE(view.focus);
  view.focus = IDC_EDIT_INTERVAL;  // clicked into
  ASSERT_TRUE(view.RunUntil([&] { return !d.commandRunning(); }));
  EXPECT_EQ(view.focus, IDC_EDIT_INTERVAL) << "the focus stays where the operator put it";
  EXPECT_EQ(view.focusGiven, (std::vector<int>{-1}));

  Click(IDC_BTN_ZERO);
  EXPECT_EQ(view.focus, IDC_EDIT_INTERVAL);
  EXPECT_EQ(view.focusGiven, (std::vector<int>{-1})) << "a focus outside the disabled controls is left alone";
}

// A command that ends while a box is open (the address box shows while
// the port opens) gives the focus back once the box is closed: set under
// the box, it would take the activation from it.
TEST_F(Dialog, AFocusGivenBackUnderABoxWaitsForTheBox) {
  const std::string port = sensorPort();
  ASSERT_FALSE(port.empty());
  MainDialog& d = Open();
  view.texts[IDC_COMBO_PORT] = port;
  view.texts[IDC_EDIT_ADDRESS] = "0";
  view.focus = IDC_EDIT_ADDRESS;
  std::vector<int> givenUnderBox;
  bool endedUnderBox = false;
  view.onMessage = [&](const std::string&) {
    endedUnderBox = view.RunUntil([&] { return !d.commandRunning(); });
    givenUnderBox = view.focusGiven;
  };
  d.OnButton(IDC_BTN_CONNECT);
  ASSERT_TRUE(endedUnderBox);
  EXPECT_EQ(view.boxes.front(), kMsgConnectAddress);
  EXPECT_TRUE(view.disabled.empty()) << "the controls come back under the box";
  EXPECT_EQ(givenUnderBox, (std::vector<int>{-1})) << "the focus only after it";
  EXPECT_EQ(view.focus, IDC_EDIT_ADDRESS) << "once the boxes are closed";
}

// What the handlers read from a list: the item whose text is exactly the
// text shown, whether picked or typed; any other text is no item.
TEST_F(Dialog, AListsChoiceIsTheItemShownExactly) {
  ports = {"COM3", "COM10", "COM1"};
  MainDialog& d = Open();
  struct Case {
    int id;
    const char* shown;
    int position;
  };
  for (const Case& c : {Case{IDC_COMBO_PORT, "COM10", 1}, Case{IDC_COMBO_PORT, "com10", -1},
                        Case{IDC_COMBO_PORT, "COM1 ", -1}, Case{IDC_COMBO_PORT, "", -1},
                        Case{IDC_COMBO_PORT, "COM3", 2}, Case{IDC_COMBO_BAUD, "9600", 0},
                        Case{IDC_COMBO_BAUD, "19", -1}, Case{IDC_COMBO_PARITY, "odd,1停止位", -1},
                        Case{IDC_COMBO_NEWPARITY, "Even,1停止位", 2}, Case{IDC_COMBO_DECIMAL, "万", -1},
                        Case{IDC_COMBO_DECIMAL, "万分", 1}}) {
    view.selection[c.id] = 0;  // the list's own selection, whatever the text
    view.texts[c.id] = c.shown;
    EXPECT_EQ(d.Selection(c.id), c.position) << c.id << " " << c.shown;
  }
}

// New items under a typed text and under a pick: the text stays, the item
// that reads it becomes the list's selection, and the same items again
// leave the list alone.
TEST_F(Dialog, NewItemsKeepTheTextShownAndSelectTheItemThatReadsIt) {
  ports = {"COM4", "COM2"};
  MainDialog& d = Open();
  view.texts[IDC_COMBO_PORT] = "typed";
  ports = {"COM4", "COM5", "COM1"};
  d.OnDropDown(IDC_COMBO_PORT);
  EXPECT_EQ(view.items[IDC_COMBO_PORT], (Texts{"COM1", "COM4", "COM5"}));
  EXPECT_EQ(view.texts[IDC_COMBO_PORT], "typed");
  EXPECT_EQ(view.selection[IDC_COMBO_PORT], -1);

  view.SetSelection(IDC_COMBO_PORT, 1);  // COM4
  ports = {"COM4", "COM2"};
  d.OnDropDown(IDC_COMBO_PORT);
  EXPECT_EQ(view.texts[IDC_COMBO_PORT], "COM4");
  EXPECT_EQ(view.selection[IDC_COMBO_PORT], 1);
  EXPECT_EQ(d.Selection(IDC_COMBO_PORT), 1);

  const int sets = view.itemSets[IDC_COMBO_PORT];
  d.OnDropDown(IDC_COMBO_PORT);
  EXPECT_EQ(view.itemSets[IDC_COMBO_PORT], sets) << "the same items: the list is left as it is";
}

TEST_F(Dialog, TheConnectReadsTheAddressByItsLeadingNumber) {
  const std::string port = sensorPort();
  ASSERT_FALSE(port.empty());
  MainDialog& d = Open();
  struct Case {
    const char* text;
    int address;  // after the connect: -1 kept from before
  };
  for (const Case c : {Case{"0", -1}, Case{"256", -1}, Case{"", -1}, Case{"abc", -1}, Case{"255", 255},
                       Case{"7abc", 7}, Case{"-3", -1}, Case{" 12", 12}, Case{"+1", 1}}) {
    const int before = d.engine().address();
    view.boxes.clear();
    view.texts[IDC_EDIT_ADDRESS] = c.text;
    Connect(port);
    ASSERT_TRUE(view.RunUntil([&] { return !view.boxes.empty() && view.boxes.back() == kMsgConnectSuccess; }));
    Texts expected;
    if (c.address < 0) expected.emplace_back(kMsgConnectAddress);
    expected.emplace_back(kMsgConnectSuccess);
    EXPECT_EQ(view.boxes, expected) << c.text;
    EXPECT_EQ(d.engine().address(), c.address < 0 ? before : c.address) << c.text;
  }
}

TEST_F(Dialog, ResultsOfTheChangeCommandsAreApplied) {
  const std::string port = sensorPort();
  ASSERT_FALSE(port.empty());
  MainDialog& d = Open();
  Connect(port);
  ASSERT_TRUE(WaitForReading("12.345000"));

  // Address: 1..254 as typed, the text kept; the others refused at once.
  struct AddressCase {
    const char* typed;
    const char* current;  // 当前地址 afterwards
    const char* box;      // nullptr: none
  };
  for (const AddressCase c : {AddressCase{"255", "1", kMsgNewAddress}, AddressCase{"x", "1", kMsgNewAddress},
                              AddressCase{"7abc", "7abc", nullptr}, AddressCase{"1", "1", nullptr}}) {
    view.boxes.clear();
    view.texts[IDC_EDIT_NEWADDRESS] = c.typed;
    Click(IDC_BTN_CHANGEADDRESS);
    EXPECT_EQ(view.texts[IDC_EDIT_ADDRESS], c.current) << c.typed;
    EXPECT_EQ(view.boxes, c.box ? Texts{c.box} : Texts{}) << c.typed;
  }
  EXPECT_EQ(d.engine().address(), 1);

  // A parity picked, then a typed text that is no item: the connect list
  // follows, -1 included, and so does the link.
  view.SetSelection(IDC_COMBO_NEWPARITY, 1);
  Click(IDC_BTN_CHANGEPARITY);
  EXPECT_EQ(dialog->Selection(IDC_COMBO_PARITY), 1);
  EXPECT_EQ(d.engine().parity(), (ParitySetting{1, 0, 0x01}));
  view.SetSelection(IDC_COMBO_NEWPARITY, 0);
  Click(IDC_BTN_CHANGEPARITY);
  view.texts[IDC_COMBO_NEWBAUD] = "1";
  Click(IDC_BTN_CHANGEBAUD);
  EXPECT_EQ(dialog->Selection(IDC_COMBO_BAUD), -1);
  EXPECT_EQ(view.texts[IDC_COMBO_BAUD], "");
  EXPECT_EQ(d.engine().baud(), 38400);
  EXPECT_TRUE(view.boxes.empty());
}

TEST_F(Dialog, TheResolutionFollowsThePickedItemOnly) {
  MainDialog& d = Open();
  view.texts[IDC_COMBO_DECIMAL] = "万分";  // typed: no pick
  EXPECT_EQ(d.engine().resolution(), 0.001);
  // A Win32 list tells of a pick while its field still shows the item
  // before: the item picked counts, not the text shown.
  struct Pick {
    const char* shown;
    int picked;
    double resolution;
  };
  const Pick picks[] = {{"千分", 1, 0.0001}, {"万分", 0, 0.001}, {"千分", 1, 0.0001}, {"万", -1, 0.0001}};
  for (const Pick& p : picks) {
    SCOPED_TRACE(p.picked);
    view.texts[IDC_COMBO_DECIMAL] = p.shown;
    d.OnSelectionPicked(IDC_COMBO_DECIMAL, p.picked);
    EXPECT_EQ(d.engine().resolution(), p.resolution) << "no item picked (-1) changes nothing";
  }
  view.texts[IDC_EDIT_INTERVAL] = "250";
  d.OnTextChanged(IDC_EDIT_INTERVAL);
  EXPECT_EQ(view.texts[IDC_EDIT_INTERVAL], "250");
}

TEST_F(Dialog, RecordTogglesItsCaptionAndFailsWithTheBox) {
  const std::string port = sensorPort();
  ASSERT_FALSE(port.empty());
  MainDialog& d = Open();
  Connect(port);
  view.boxes.clear();
  d.OnButton(IDC_BTN_RECORD);
  EXPECT_EQ(view.texts[IDC_BTN_RECORD], "停止记录");
  EXPECT_TRUE(d.engine().recording());
  view.RunFor(100ms);
  d.OnButton(IDC_BTN_RECORD);
  EXPECT_EQ(view.texts[IDC_BTN_RECORD], "记录");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
  EXPECT_TRUE(view.boxes.empty());

  std::filesystem::remove_all(dir);  // no file can be created now
  d.OnButton(IDC_BTN_RECORD);
  EXPECT_EQ(view.boxes, Texts{kMsgRecordFailed});
  EXPECT_EQ(view.texts[IDC_BTN_RECORD], "记录");
}

TEST_F(Dialog, TheCloseBoxDuringACommandEndsTheWindowAfterItAndShowsNoMoreBoxes) {
  const std::string port = sensorPort();
  ASSERT_FALSE(port.empty());
  options.engine.settlePause = 300ms;
  MainDialog& d = Open();
  view.texts[IDC_EDIT_ADDRESS] = "0";
  view.texts[IDC_COMBO_PORT] = port;
  std::size_t boxesAtClose = 0;
  view.onMessage = [&](const std::string&) {
    // The operator closes the window under the first box.
    d.OnClose();
    boxesAtClose = view.boxes.size();
  };
  d.OnButton(IDC_BTN_CONNECT);
  EXPECT_FALSE(view.ended) << "the command goes on";
  ASSERT_TRUE(view.RunUntil([&] { return view.ended.has_value(); }));
  EXPECT_EQ(*view.ended, MainDialog::kCancel);
  EXPECT_EQ(view.boxes, Texts{kMsgConnectAddress}) << "connect success is not shown";
  EXPECT_EQ(boxesAtClose, 1u);
  EXPECT_TRUE(d.engine().connected()) << "the command ran to its end";
  EXPECT_FALSE(d.engine().polling()) << "then the stop sequence";
  EXPECT_FALSE(view.wait);
}

TEST_F(Dialog, EveryWayOfEndingGivesItsResult) {
  struct Case {
    const char* name;
    std::function<void(MainDialog&)> close;
    int result;
  };
  for (const Case& c : {Case{"enter", [](MainDialog& d) { d.OnOk(); }, MainDialog::kOk},
                        Case{"esc", [](MainDialog& d) { d.OnCancel(); }, MainDialog::kCancel},
                        Case{"close_box", [](MainDialog& d) { d.OnClose(); }, MainDialog::kCancel},
                        Case{"from_outside", [](MainDialog& d) { d.OnClose(MainDialog::kOk); }, MainDialog::kOk}}) {
    view.ended.reset();
    MainDialog& d = Open();
    const auto start = std::chrono::steady_clock::now();
    c.close(d);
    EXPECT_EQ(view.ended, c.result) << c.name;
    EXPECT_LE(std::chrono::steady_clock::now() - start, 400ms) << c.name;
    EXPECT_TRUE(d.closed());
    d.OnClose();
    d.OnButton(IDC_BTN_CONNECT);
    EXPECT_FALSE(d.commandRunning()) << "nothing runs once closed";
    dialog.reset();
  }
}

TEST_F(Dialog, TheAboutBoxOpensForCommands16To31) {
  MainDialog& d = Open();
  for (unsigned id : {16u, 31u, 32u, 0xF060u}) d.OnSysCommand(id);
  EXPECT_EQ(view.abouts, 2);
}

// The gauge panel's box (a save that failed) opens over the panel, in the
// same queue as the window's boxes.
TEST_F(Dialog, AFailedSaveShowsItsBoxOverThePanel) {
  test::FakePanel panel;
  options.gaugePanel = &panel;
  MainDialog& d = Open();
  ShownReading reading;
  reading.text = "10.000000";
  reading.value = 10.0;
  reading.time = WallClock::now();
  d.gauge().OnReading(reading);
  d.gauge().TakeReading();
  ASSERT_EQ(panel.rows.size(), 1u);
  panel.saveAs = (dir / "no such folder" / "taken.csv").string();
  d.gauge().OnPanelButton(IDC_GAUGE_SAVE);
  ASSERT_EQ(panel.boxes.size(), 1u);
  EXPECT_EQ(panel.boxes[0].rfind("save failed: " + *panel.saveAs + ": ", 0), 0u) << panel.boxes[0];
  EXPECT_TRUE(view.boxes.empty()) << "not over the main window";
}

TEST_F(Dialog, ABurstOfReadingsPostsOneCallAndTheNewestIsShown) {
  FakeView relayView;
  int shown = 0;
  std::string last;
  ReadingRelay::Handlers handlers;
  handlers.reading = [&](const ShownReading& reading) {
    ++shown;
    last = reading.text;
  };
  std::vector<bool> stale;
  handlers.stale = [&](bool on, WallClock::time_point) { stale.push_back(on); };
  ReadingRelay relay(relayView, handlers);
  std::thread worker([&] {
    for (int i = 0; i < 1000; ++i) relay.OnReading(ReadingEvent{i / 1000.0, std::to_string(i), {}}, History{});
    relay.OnStale(true, {});
  });
  worker.join();
  EXPECT_EQ(relay.postedCalls(), 1u);
  relayView.RunPosted();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(last, "999");
  EXPECT_EQ(stale, std::vector<bool>{true}) << "the mark after the reading it came after";
  relay.OnReading(ReadingEvent{1.0, "1.000000", {}}, History{});
  relayView.RunPosted();
  EXPECT_EQ(shown, 2);
  EXPECT_EQ(relay.postedCalls(), 2u);
}

#ifndef _WIN32
// The sensor's faults are the simulated sensor's, in this process.
TEST_F(Dialog, TheStaleMarkComesAndGoesAlsoWhileACommandHoldsTheLink) {
  const std::string port = sensorPort();
  options.engine.commandPause = 900ms;
  MainDialog& d = Open();
  Connect(port);
  ASSERT_TRUE(WaitForReading("12.345000"));
  ASSERT_FALSE(view.stale);
  d.OnButton(IDC_BTN_ZERO);
  ASSERT_TRUE(d.commandRunning());
  // The record writes the marker from 600 ms on; the display says so.
  EXPECT_TRUE(view.RunUntil([&] { return view.stale; }, 850ms));
  EXPECT_TRUE(d.commandRunning());
  ASSERT_TRUE(view.RunUntil([&] { return !d.commandRunning(); }));
  EXPECT_TRUE(WaitForReading("0.000000")) << "zeroed, and polling again";
  EXPECT_FALSE(view.stale) << "the next reading ends the mark";

  sensor->SetFaults({.silent = true});
  const std::size_t shown = view.readings.size();
  EXPECT_TRUE(view.RunUntil([&] { return view.stale; }, 2s));
  EXPECT_EQ(view.readings.size(), shown) << "the last reading stays, marked";
}
#endif

}  // namespace
}  // namespace movra::dialog
