// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command_runner.h"
#include "dialog_template.h"
#include "dialog_view.h"
#include "find_dialog.h"
#include "gauge_dialog.h"
#include "monitor_engine.h"
#include "reading_relay.h"
#include "sink_fan_out.h"

namespace movra::dialog {

// The main window's logic (template 102), once for every front end: what
// each control starts with, what each command reads, one command at a
// time off the window's thread, which controls a command disables, the
// cursor, the message boxes and their queue, the record button, the stale
// mark, and every way the window ends. It talks to its controls only
// through the view; the engine owns the link and the workers.
//
// Everything here is called on the window's thread.
class MainDialog {
 public:
  struct Options {
    // The port list, asked each time the list drops down; unset: none.
    std::function<std::vector<std::string>()> listPorts;
    EngineOptions engine;
    // The gauge panel's view (none: no panel) and where the tolerance is
    // kept between runs (none: not kept).
    IGaugePanelView* gaugePanel = nullptr;
    ISettingsStore* settings = nullptr;
    // The find dialog's view (none: no find dialog).
    IFindView* findView = nullptr;
    // A sink fed after the window's own, the gauge's reading taken: the
    // window's publisher (none: nothing published). It returns at once.
    IReadingSink* publishing = nullptr;
    // The publishing panel's opening (the menu's 发布); unset: no item.
    std::function<void()> openPublishing;
  };

  // The engine and its workers start here, idle until the operator acts.
  MainDialog(IDialogView& view, Options options);
  ~MainDialog();  // the stop sequence, if the window did not end by End
  MainDialog(const MainDialog&) = delete;
  MainDialog& operator=(const MainDialog&) = delete;

  // Once the view's controls exist (WM_INITDIALOG): their start-up contents.
  void OnInitDialog();

  // The operator's actions, as the view reports them.
  void OnButton(int id);          // a push button's click (BN_CLICKED)
  // A list item picked by the operator (CBN_SELCHANGE, QComboBox::activated):
  // position is the item picked, as the list reports it then. A Win32 list
  // shows the item's text only after it has told of the pick: what its
  // field shows then is the item picked before.
  void OnSelectionPicked(int id, int position);
  void OnTextChanged(int id);     // an edit's text changed (EN_CHANGE)
  void OnDropDown(int id);        // a list is about to drop down (CBN_DROPDOWN)
  void OnSysCommand(unsigned id); // a system-menu (or context-menu) command: kWindowMenu
  // A kWindowMenu item as the menu shows it now, asked as the menu opens:
  // the find item is greyed while connected or during a command, and its
  // text says why.
  struct MenuItemState {
    bool enabled = true;
    std::string text;
  };
  MenuItemState MenuState(const MenuItem& item) const;
  // One of Keys() wherever the focus is in the window (F2 opens the gauge
  // panel, F9 takes the current reading), also while a command runs: they
  // change no setting.
  void OnKey(int key);
  static std::span<const int> Keys();
  // Keys: Enter where no button has the focus (IDOK), Esc (IDCANCEL).
  // Neither does anything while a command runs.
  void OnOk();
  void OnCancel();
  // The close box, Alt+F4, WM_CLOSE, or a close from outside the window:
  // during a command the window ends once the command is over.
  void OnClose(int result = kCancel);

  // True from a command's start until its results are shown; keys then
  // reach no control (the view's focus rule) and close nothing.
  bool commandRunning() const { return m_commands.running(); }
  bool closed() const { return m_closed; }
  MonitorEngine& engine() { return *m_engine; }
  GaugeDialog& gauge() { return *m_gauge; }
  FindDialog* find() { return m_find.get(); }

  static constexpr int kOk = 1;
  static constexpr int kCancel = 2;

  // The controls a command disables: everything that starts a command or
  // that one reads. The interval, the display and the chart stay.
  static const std::vector<int>& CommandControls();
  // The controls a command leaves enabled but read-only: the interval, a
  // record's setting (a record may run through a command), which no key
  // changes while a command runs.
  static const std::vector<int>& CommandReadOnlyControls();

  // A list's choice as the handlers read it: the item whose text is exactly
  // the text shown (PositionOfText), -1 for a text that is no item.
  int Selection(int id);
  // Replaces a list's items; the text shown stays as it is, and the item
  // with exactly that text becomes the list's selection, else there is
  // none. Items the list holds already leave it untouched.
  void ReplaceItems(int id, std::span<const std::string> items);

 private:
  void OnConnectClicked();
  void OnZeroClicked();
  void OnChangeBaudClicked();
  void OnChangeParityClicked();
  void OnChangeAddressClicked();
  void OnRecordClicked();
  void OnCbnSelchangeDecimal(int position);
  void OnFindSensor();

  std::vector<std::string> PortItems() const;
  void ShowReading(const ShownReading& reading);
  void ShowStale(bool stale, WallClock::time_point since);
  void OnRecordFailed();
  // Message boxes one after the other, in the order they were asked for;
  // none once the window is closing. Over the main window, or shown by
  // `show` (over a panel of its own).
  using ShowBox = std::function<void(const std::string& text)>;
  void Message(const std::string& text, ShowBox show = {});
  void RunCommand(CommandRunner::Work work);
  void EndCommand();
  void UpdateCursor();
  void RecordCaption();
  // The stop sequence: the command under way ends first (its results are
  // not shown), then the engine's stop.
  void Stop();
  void Close(int result);
  // The focus taken off a control a command disables, and given back once
  // the command is over and no box is open, unless the operator has put it
  // elsewhere meanwhile (the interval stays enabled).
  void ParkFocus();
  void GiveFocusBack();

  IDialogView& m_view;
  Options m_options;
  std::deque<std::pair<std::string, ShowBox>> m_messageQueue;
  bool m_showingMessage = false;
  bool m_waitCursor = false;
  std::optional<int> m_focusBeforeCommand;  // the control ParkFocus took it from
  std::optional<int> m_closeRequest;  // a close during a command: its result
  bool m_closed = false;
  std::unique_ptr<GaugeDialog> m_gauge;  // before the relay and the engine, which feed it
  std::unique_ptr<ReadingRelay> m_relay;
  std::unique_ptr<publish::SinkFanOut> m_sinks;  // the relay, then the publisher
  std::unique_ptr<MonitorEngine> m_engine;
  CommandRunner m_commands;
  std::unique_ptr<FindDialog> m_find;
};

}  // namespace movra::dialog
