// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "reading_sink.h"

namespace movra::dialog {

// A reading as the display and the chart show it.
struct ShownReading {
  std::string text;  // the display's text: "%f" with a decimal point
  double value = 0;  // display units
  History history;   // the chart: slot i drawn at x = kHistoryX[i], newest in slot 49
  WallClock::time_point time;  // when the answer was decoded
};

// What a reading's text is made of: the views keep their glyphs ready.
inline constexpr std::string_view kReadingCharacters = "0123456789.-";

// What the display's colour says. A stale reading is no judgement at all,
// and must never look like one: it is grey, not red.
enum class DisplayJudgement {
  None,     // the text colour: no tolerance set, or no reading yet
  Within,   // green: the reading shown lies within the tolerance
  Outside,  // red: below the lower or above the upper limit
  // grey: the reading shown is no longer current: from when polls have
  // brought no reading for 600 ms (a record writes -999.000000 then) until
  // the next reading, a connect in between included
  Stale,
};

struct DisplayMark {
  DisplayJudgement judgement = DisplayJudgement::None;
  // The tooltip and accessible description, "" for none: "above upper limit
  // 10.050", "within 9.970 to 10.050", "no answer since 14:03:07" (local
  // time of the last reading, or of the connect when none came).
  std::string note;
  friend bool operator==(const DisplayMark&, const DisplayMark&) = default;
};

// What a front end (the Qt window, the Win32 dialog) does for a dialog's
// logic: it draws the controls of the template, reads and sets them, and
// hands the operator's actions to the dialog (main_dialog.h). It holds no
// logic of its own. Controls are named by their template IDs
// (dialog_template.h); texts are UTF-8.
//
// Every call comes on the window's thread, from the dialog's handlers,
// except Post, which comes from any thread.
class IDialogView {
 public:
  virtual ~IDialogView() = default;

  // The text of an edit, of a list's edit field, or a button's caption.
  // Read when a command starts (the port, the address fields) and when the
  // interval changes; set at start-up, for the record button's caption and
  // for 当前地址 after a change of address.
  virtual std::string GetText(int id) = 0;
  virtual void SetText(int id, std::string_view text) = 0;

  // Lists (editable drop-down combo boxes). SetItems replaces the items in
  // the order given and makes items[selected] the list's selection (-1:
  // none), leaving the edit field as it is: its text, its cursor and its
  // selected characters. What the list then shows and selects is the
  // dialog's (MainDialog::ReplaceItems). Called at start-up for every list,
  // and for the port list each time it drops down (from within
  // MainDialog::OnDropDown, before the list opens).
  virtual void SetItems(int id, std::span<const std::string> items, int selected) = 0;
  // The items in the list's order.
  virtual std::vector<std::string> GetItems(int id) = 0;
  // Selects an item and shows its text; -1 selects none and empties the
  // text (CB_SETCURSEL). Not reported back as the operator's pick. Called
  // at start-up and when a change of baud or parity makes the connect list
  // follow.
  virtual void SetSelection(int id, int position) = 0;

  // Enables or disables controls: all of MainDialog::CommandControls when a
  // command starts, and again when its results have been applied. Nothing
  // else: where the focus goes is the dialog's (FocusControl).
  virtual void EnableControls(std::span<const int> ids, bool enabled) = 0;
  // The control of the window that has the keyboard focus, by its ID (a
  // list's edit field counts as the list); -1 for none. While a box is open
  // the Win32 window's focus is in the box (-1); the dialog gives no focus
  // back under a box either way.
  virtual int FocusedControl() = 0;
  // Gives the focus to a control, as a click would (an edit keeps its
  // cursor); -1 takes it off every control of the window, which stays
  // active: no key then reaches a control, and none moves the focus.
  virtual void FocusControl(int id) = 0;
  // Closes edits to the operator's input, or opens them again: a read-only
  // edit takes no key, no paste, no cut and no drop, and keeps its text,
  // its focus and its place in the tab order. Called with
  // MainDialog::CommandReadOnlyControls when a command starts and ends.
  virtual void SetReadOnly(std::span<const int> ids, bool readOnly) = 0;
  // The wait cursor over the window, or the arrow: on while a command runs,
  // off while a message box is open and once the command is over.
  virtual void SetWaitCursor(bool wait) = 0;

  // A modal box with the text and OK, without caption; returns once the
  // operator has closed it. It may run a nested event loop, in which posted
  // calls and the dialog's handlers run; the dialog shows one box at a
  // time and queues the rest.
  virtual void ShowMessage(std::string_view text) = 0;
  // The About box (template 100), modal: for system command 16 (on Linux
  // the window's context menu gives the same command).
  virtual void ShowAbout() = 0;

  // A new reading: the display's text and the chart's 50 points, drawn once
  // each, at most once per reading (the relay coalesces: when the window
  // falls behind it gets the newest only). Before the first, the display is
  // empty and the chart a flat line at 0 from x = 0 to x = 49.
  virtual void ShowReading(const ShownReading& reading) = 0;
  // What the display's digits say beside their value: their colour, and a
  // note as the display's tooltip and accessible description. Called when
  // either changes; ShowReading comes first when both are new. Before the
  // first call: None, and no note.
  virtual void ShowMark(const DisplayMark& mark) = 0;
  // The system's plain beep (MessageBeep(MB_OK), QApplication::beep): a
  // key that had nothing to do, as F9 without a current reading.
  virtual void Beep() = 0;

  // From any thread: queues call to run on the window's thread, in the
  // order posted, and returns at once; it never waits for the window. Calls
  // still queued when the window is destroyed are dropped. Cheap: the
  // reading relay posts once per reading at most.
  virtual void Post(std::function<void()> call) = 0;

  // Ends the dialog's modal loop with result (1 IDOK, 2 IDCANCEL); called
  // once, after the stop sequence (at most 400 ms when no command runs).
  virtual void End(int result) = 0;
};

}  // namespace movra::dialog
