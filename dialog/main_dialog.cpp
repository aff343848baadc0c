// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_dialog.h"

#include <algorithm>
#include <utility>

#include "integer_text.h"
#include "line_settings.h"
#include "list_choice.h"
#include "port_presence.h"

namespace movra::dialog {
namespace {

// Turns the operator's actions into engine calls and the engine's answers into control contents,
// through the view. A command handler reads its controls first, then RunCommand starts the engine
// call off the window's thread, and the Finish that call returns updates the controls and calls
// EndCommand. Readings travel the other way, from the engine through the fan-out and the relay to
// ShowReading, then to the view and the gauge. The running command, m_showingMessage,
// m_closeRequest and m_closed decide together what may still start, show or take the focus. Stop
// is the common end of the window, whether Close or the destructor reaches it.
template <class Rows>
std::vector<std::string> Texts(const Rows& rows) {
  std::vector<std::string> texts;
  // Keeps the table's order, so a position in the list is also the row in the table;
  // BaudSettingAt, ParitySettingAt and ResolutionAt are given such positions.
  for (const auto& row : rows) texts.emplace_back(row.text);
  return texts;
}

// An address field counts by the leading number of its text ("7abc" is 7),
// 0 when there is none; nothing typed after the number is refused.
std::int32_t AddressOf(const std::string& text) { return ParseLeadingInt(text); }

}  // namespace

// Builds from the receiving end to the producing end: the gauge, the relay that feeds it, the
// fan-out over the relay, then the engine that writes into the fan-out. Each is handed a pointer
// or reference to the one before, so the order cannot be changed freely.
MainDialog::MainDialog(IDialogView& view, Options options)
    : m_view(view), m_options(std::move(options)), m_commands(view) {
  GaugeDialog::Options gauge;
  gauge.panel = m_options.gaugePanel;
  gauge.settings = m_options.settings;
  // A gauge message joins the same queue as the main window's boxes, so the two never stack; with
  // a panel present the box opens over the panel, otherwise over the main window.
  gauge.message = [this](const std::string& text) {
    ShowBox overPanel;
    if (IGaugePanelView* panel = m_options.gaugePanel)
      overPanel = [panel](const std::string& box) { panel->ShowMessage(box); };
    Message(text, std::move(overPanel));
  };
  // Looks m_engine up when called, not now: the pointer is still null here and is set further
  // down, so nothing may call this before the engine exists.
  gauge.engineCurrent = [this] { return !m_engine->stale(); };
  m_gauge = std::make_unique<GaugeDialog>(m_view, std::move(gauge));
  ReadingRelay::Handlers handlers;
  handlers.reading = [this](const ShownReading& reading) { ShowReading(reading); };
  handlers.stale = [this](bool stale, WallClock::time_point since) { ShowStale(stale, since); };
  handlers.recordFailed = [this](const std::string&, const std::string&) { OnRecordFailed(); };
  m_relay = std::make_unique<ReadingRelay>(m_view, std::move(handlers), &m_gauge->gauge());
  m_sinks = std::make_unique<publish::SinkFanOut>(
      std::initializer_list<IReadingSink*>{m_relay.get(), m_options.publishing});
  m_engine = std::make_unique<MonitorEngine>(m_sinks.get(), m_options.engine);
  // Without a find view m_find stays null, and MenuState then reports the find item as disabled.
  if (m_options.findView)
    m_find = std::make_unique<FindDialog>(m_view, *m_options.findView, [this] {
      return m_options.listPorts ? m_options.listPorts() : std::vector<std::string>{};
    });
}

// After an end through Close this does nothing, as Stop returns at once when m_closed is set.
MainDialog::~MainDialog() { Stop(); }

// ParkFocus searches this same list to tell whether the focused control is about to be disabled,
// so a control added here is covered there too.
const std::vector<int>& MainDialog::CommandControls() {
  static const std::vector<int> ids = {IDC_COMBO_PORT,      IDC_COMBO_BAUD,       IDC_COMBO_PARITY,
                                       IDC_EDIT_ADDRESS,    IDC_COMBO_NEWBAUD,    IDC_COMBO_NEWPARITY,
                                       IDC_EDIT_NEWADDRESS, IDC_COMBO_DECIMAL,    IDC_BTN_RECORD,
                                       IDC_BTN_CONNECT,     IDC_BTN_ZERO,         IDC_BTN_CHANGEBAUD,
                                       IDC_BTN_CHANGEPARITY, IDC_BTN_CHANGEADDRESS};
  return ids;
}

const std::vector<int>& MainDialog::CommandReadOnlyControls() {
  static const std::vector<int> ids = {IDC_EDIT_INTERVAL};
  return ids;
}

void MainDialog::OnInitDialog() {
  // The first port selected, once.
  const std::vector<std::string> ports = PortItems();
  // Items go in before the selection, since a position means nothing until the list holds its
  // rows.
  ReplaceItems(IDC_COMBO_PORT, ports);
  m_view.SetSelection(IDC_COMBO_PORT, ports.empty() ? -1 : 0);

  m_view.SetText(IDC_EDIT_INTERVAL, "50");
  // The engine gets the text directly, so its interval does not depend on the view reporting a
  // change the dialog made itself.
  m_engine->SetIntervalText("50");

  const std::vector<std::string> bauds = Texts(kBaudRates);
  const std::vector<std::string> presets = Texts(kParityPresets);
  for (int id : {IDC_COMBO_BAUD, IDC_COMBO_NEWBAUD}) {
    ReplaceItems(id, bauds);
    m_view.SetSelection(id, kDefaultBaudRow);
  }
  for (int id : {IDC_COMBO_PARITY, IDC_COMBO_NEWPARITY}) {
    ReplaceItems(id, presets);
    m_view.SetSelection(id, kDefaultPresetRow);
  }
  m_view.SetText(IDC_EDIT_ADDRESS, "1");
  m_view.SetText(IDC_EDIT_NEWADDRESS, "1");
  ReplaceItems(IDC_COMBO_DECIMAL, Texts(kResolutions));
  m_view.SetSelection(IDC_COMBO_DECIMAL, kDefaultResolutionRow);
  // Setting the selection from code is no operator's pick, so the engine is told the matching
  // resolution here.
  m_engine->SetResolution(kResolutions[kDefaultResolutionRow].perCount);
  RecordCaption();
  m_gauge->OnInitDialog();
}

void MainDialog::OnButton(int id) {
  switch (id) {
    case IDC_BTN_CONNECT: return OnConnectClicked();
    case IDC_BTN_ZERO: return OnZeroClicked();
    case IDC_BTN_CHANGEBAUD: return OnChangeBaudClicked();
    case IDC_BTN_CHANGEPARITY: return OnChangeParityClicked();
    case IDC_BTN_CHANGEADDRESS: return OnChangeAddressClicked();
    case IDC_BTN_RECORD: return OnRecordClicked();
    default: return;
  }
}

void MainDialog::OnSelectionPicked(int id, int position) {
  // Passes on the reported position instead of calling Selection, which goes by the text shown and
  // could still find the item picked before.
  if (id == IDC_COMBO_DECIMAL) OnCbnSelchangeDecimal(position);
}

void MainDialog::OnTextChanged(int id) {
  if (id == IDC_EDIT_INTERVAL) m_engine->SetIntervalText(m_view.GetText(IDC_EDIT_INTERVAL));
}

void MainDialog::OnDropDown(int id) {
  // Read again each time, so an adapter plugged in after start-up is there.
  if (id == IDC_COMBO_PORT) ReplaceItems(IDC_COMBO_PORT, PortItems());
}

// Goes by the text and not by the list's own selection, so a typed text that equals an item counts
// as that item.
int MainDialog::Selection(int id) { return PositionOfText(m_view.GetItems(id), m_view.GetText(id)); }

void MainDialog::ReplaceItems(int id, std::span<const std::string> items) {
  if (std::ranges::equal(m_view.GetItems(id), items)) return;
  // The position is worked out against the new items: with COM3 shown and the items now COM1,
  // COM3, COM7, the selection becomes 1; if COM3 is gone it is -1 and the text stays.
  m_view.SetItems(id, items, PositionOfText(items, m_view.GetText(id)));
}

std::vector<std::string> MainDialog::PortItems() const {
  return SortedPortNames(m_options.listPorts ? m_options.listPorts() : std::vector<std::string>{});
}

void MainDialog::OnSysCommand(unsigned id) {
  if (m_closed) return;
  // Windows uses the low four bits of a system command itself, so they are masked off before
  // comparing: 0x0013 and 0x0010 both compare as 0x0010.
  if ((id & 0xFFF0u) == IDM_ABOUTBOX) m_view.ShowAbout();
  else if ((id & 0xFFF0u) == IDM_GAUGEPANEL) m_gauge->OpenPanel();
  else if ((id & 0xFFF0u) == IDM_FINDSENSOR) OnFindSensor();
  else if ((id & 0xFFF0u) == IDM_PUBLISH && m_options.openPublishing) m_options.openPublishing();
}

MainDialog::MenuItemState MainDialog::MenuState(const MenuItem& item) const {
  // A window built without a publisher has nothing to open.
  if (item.command == IDM_PUBLISH) return {static_cast<bool>(m_options.openPublishing), item.text};
  if (item.command != IDM_FINDSENSOR) return {true, item.text};
  // A scan needs the port to itself, and a connected window holds it.
  if (m_commands.running()) return {false, kFindMenuBusyText};
  // Tested after the running command, so a command on a connected window gives the busy text, not
  // the connected one.
  if (m_engine->connected()) return {false, kFindMenuConnectedText};
  return {m_find != nullptr, kFindMenuText};
}

void MainDialog::OnFindSensor() {
  // Asks MenuState again, because the state may have changed between the menu's opening and the
  // pick.
  if (m_closed || m_closeRequest || !m_find || !MenuState({IDM_FINDSENSOR, kFindMenuText}).enabled) return;
  FindDialog::Start start;
  start.port = m_view.GetText(IDC_COMBO_PORT);
  start.scan.baudRow = Selection(IDC_COMBO_BAUD);
  start.scan.presetRow = Selection(IDC_COMBO_PARITY);
  const std::int32_t address = AddressOf(m_view.GetText(IDC_EDIT_ADDRESS));
  // An address outside 1 to 255 is passed as 0: "300" gives 0, "17x" gives 17.
  start.scan.address = address >= 1 && address <= 255 ? static_cast<std::uint8_t>(address) : 0;
  if (m_engine->address() != 0) start.scan.lastAddress = m_engine->address();
  // A typed text that is no item gives -1, which is replaced by the default row so that the scan
  // starts from a real one.
  if (start.scan.baudRow < 0) start.scan.baudRow = kDefaultBaudRow;
  if (start.scan.presetRow < 0) start.scan.presetRow = kDefaultPresetRow;
  start.resolution = m_engine->resolution();
  const std::optional<FoundSensor> picked = m_find->Run(start);
  // The window may have been closed while the find dialog ran, so m_closed is tested again before
  // the controls are written.
  if (!picked || m_closed) return;
  // Into the connect controls; the operator connects as always.
  m_view.SetText(IDC_COMBO_PORT, picked->port);
  m_view.SetSelection(IDC_COMBO_BAUD, picked->baudRow);
  m_view.SetSelection(IDC_COMBO_PARITY, picked->presetRow);
  m_view.SetText(IDC_EDIT_ADDRESS, std::to_string(picked->address));
}

// The array is static, so the span returned stays valid after the call.
std::span<const int> MainDialog::Keys() {
  static constexpr int keys[] = {kKeyF2, kKeyF9};
  return keys;
}

void MainDialog::OnKey(int key) {
  if (m_closed) return;
  if (key == kKeyF2) m_gauge->OpenPanel();
  else if (key == kKeyF9) m_gauge->TakeReading();
}

void MainDialog::OnOk() {
  if (!commandRunning()) Close(kOk);
}

void MainDialog::OnCancel() {
  if (!commandRunning()) Close(kCancel);
}

void MainDialog::OnClose(int result) {
  if (m_closed) return;
  if (commandRunning()) {
    // The window stops once the command is over, and paints meanwhile.
    m_closeRequest = result;
    m_messageQueue.clear();
    return;
  }
  Close(result);
}

// The view gets the reading before the gauge does; after Stop has set m_closed both are skipped.
void MainDialog::ShowReading(const ShownReading& reading) {
  if (m_closed) return;
  m_view.ShowReading(reading);
  m_gauge->OnReading(reading);
}

void MainDialog::ShowStale(bool stale, WallClock::time_point since) {
  if (!m_closed) m_gauge->OnStale(stale, since);
}

// Showing a box may let other events run, and these may call Message again. Such an inner call
// just queues its text and returns, and the loop of the outermost call shows it next, so one box
// is open at a time and the order of asking is kept.
void MainDialog::Message(const std::string& text, ShowBox show) {
  if (m_closed || m_closeRequest) return;  // the operator has closed the window
  m_messageQueue.emplace_back(text, std::move(show));
  // A box asked for while one is open (a command's result arriving under
  // "address in 1~255") waits for it.
  if (m_showingMessage) return;
  m_showingMessage = true;
  while (!m_messageQueue.empty() && !m_closed && !m_closeRequest) {
    // Copied out, not referenced, because pop_front destroys the entry before the box is shown.
    // This show is the queued one and hides the parameter, which has been moved from.
    const auto [next, show] = m_messageQueue.front();
    m_messageQueue.pop_front();
    UpdateCursor();
    if (show) show(next);
    else m_view.ShowMessage(next);
  }
  m_messageQueue.clear();
  // Cleared before the two calls below, since both test it: left true, the wait cursor would not
  // return and the focus would stay parked.
  m_showingMessage = false;
  UpdateCursor();
  GiveFocusBack();
}

void MainDialog::ParkFocus() {
  // Where the toolkit would hand the focus of a disabled control on to the
  // next one (the interval field, its text selected), a key would change it.
  const int focused = m_view.FocusedControl();
  const std::vector<int>& disabled = CommandControls();
  // A focus on a control that stays enabled, such as the interval field, is left alone, and
  // nothing is remembered to give back.
  if (std::find(disabled.begin(), disabled.end(), focused) == disabled.end()) return;
  m_focusBeforeCommand = focused;
  m_view.FocusControl(-1);
}

void MainDialog::GiveFocusBack() {
  // Set while a box is open, the focus would take the activation from it.
  if (!m_focusBeforeCommand || commandRunning() || m_showingMessage || m_closed) return;
  // Taken and cleared in one step, so the focus is given back at most once for each time it was
  // parked. If the operator has moved it meanwhile, the remembered control is dropped.
  const int control = *std::exchange(m_focusBeforeCommand, std::nullopt);
  if (m_view.FocusedControl() == -1) m_view.FocusControl(control);
}

void MainDialog::UpdateCursor() {
  // The wait cursor while a command runs; a message box takes the arrow.
  const bool wait = commandRunning() && !m_showingMessage && !m_closed;
  // The view is called on a change alone, so callers may ask for an update after any step that
  // could affect the cursor.
  if (wait == m_waitCursor) return;
  m_waitCursor = wait;
  m_view.SetWaitCursor(wait);
}

void MainDialog::RunCommand(CommandRunner::Work work) {
  if (m_closed || m_closeRequest || commandRunning()) return;
  if (!m_commands.Start(std::move(work))) return;
  // The focus leaves before the controls are disabled; the other way round the toolkit would
  // already have moved it on.
  ParkFocus();
  m_view.EnableControls(CommandControls(), false);
  m_view.SetReadOnly(CommandReadOnlyControls(), true);
  UpdateCursor();
}

// Runs from a command's Finish. The controls are enabled before the focus goes back, since a
// disabled control cannot take it, and a close put off by OnClose comes last, when the command has
// nothing left to do.
void MainDialog::EndCommand() {
  if (m_closed) return;
  m_view.EnableControls(CommandControls(), true);
  m_view.SetReadOnly(CommandReadOnlyControls(), false);
  GiveFocusBack();
  UpdateCursor();
  if (m_closeRequest) Close(*m_closeRequest);
}

void MainDialog::OnConnectClicked() {
  if (commandRunning()) return;
  // Everything the command needs is read here and captured by value, because the work runs off the
  // window's thread, where the controls may not be touched.
  const std::string port = m_view.GetText(IDC_COMBO_PORT);
  const BaudSetting baud = BaudSettingAt(Selection(IDC_COMBO_BAUD));
  const ParitySetting parity = ParitySettingAt(Selection(IDC_COMBO_PARITY));
  const std::int32_t n = AddressOf(m_view.GetText(IDC_EDIT_ADDRESS));
  std::optional<std::uint8_t> address;
  // "0", "256" and "abc" leave the address empty; the engine is still asked to connect, and the
  // operator is told below.
  if (n >= 1 && n <= 255) address = static_cast<std::uint8_t>(n);
  RunCommand([this, port, baud, parity, address]() -> CommandRunner::Finish {
    // The port's outcome is posted the moment it arises.
    m_engine->Connect(port, baud, parity, address,
                      [this](const std::string& text) { m_view.Post([this, text] { Message(text); }); });
    return [this] { EndCommand(); };
  });
  // And the connect goes on: this box shows while the port opens.
  if (!address && commandRunning()) Message(kMsgConnectAddress);
}

void MainDialog::OnZeroClicked() {
  if (!m_engine->connected()) return;
  RunCommand([this]() -> CommandRunner::Finish {
    m_engine->Zero();
    return [this] { EndCommand(); };
  });
}

void MainDialog::OnChangeBaudClicked() {
  if (!m_engine->connected()) return;
  const int position = Selection(IDC_COMBO_NEWBAUD);
  RunCommand([this, position]() -> CommandRunner::Finish {
    const CommandResult result = m_engine->ChangeBaud(BaudSettingAt(position));
    return [this, result, position] {
      // The connect list follows, -1 (a typed text) included.
      if (result.applied) m_view.SetSelection(IDC_COMBO_BAUD, position);
      EndCommand();
    };
  });
}

void MainDialog::OnChangeParityClicked() {
  if (!m_engine->connected()) return;
  const int position = Selection(IDC_COMBO_NEWPARITY);
  RunCommand([this, position]() -> CommandRunner::Finish {
    const CommandResult result = m_engine->ChangeParity(ParitySettingAt(position));
    return [this, result, position] {
      if (result.applied) m_view.SetSelection(IDC_COMBO_PARITY, position);
      EndCommand();
    };
  });
}

void MainDialog::OnChangeAddressClicked() {
  if (!m_engine->connected() || commandRunning()) return;
  const std::string text = m_view.GetText(IDC_EDIT_NEWADDRESS);
  const std::int32_t n = AddressOf(text);
  // The limit is 254 here, while connecting accepts 255 too. A refused number ends in a box and no
  // command starts.
  if (n < 1 || n > 254) {
    Message(kMsgNewAddress);
    return;
  }
  RunCommand([this, text, n]() -> CommandRunner::Finish {
    const CommandResult result = m_engine->ChangeAddress(static_cast<std::uint8_t>(n));
    return [this, result, text] {
      // 当前地址 takes the text as typed ("7abc"); a later connect reads 7.
      if (result.applied) m_view.SetText(IDC_EDIT_ADDRESS, text);
      EndCommand();
      // Shown after EndCommand, so the controls are usable again behind the boxes; if EndCommand
      // has just closed the window, Message drops them.
      for (const std::string& message : result.messages) Message(message);
    };
  });
}

void MainDialog::OnRecordClicked() {
  if (m_closed || commandRunning()) return;
  // Runs directly on the window's thread, not through RunCommand. The caption is then taken from
  // the engine's state, so it is right whether or not the toggle took effect.
  const RecordToggle toggle = m_engine->ToggleRecording();
  if (!toggle.message.empty()) Message(toggle.message);
  RecordCaption();
}

void MainDialog::RecordCaption() {
  m_view.SetText(IDC_BTN_RECORD, m_engine->recording() ? "停止记录" : "记录");
}

void MainDialog::OnRecordFailed() {
  if (m_closed) return;
  // The engine has ended the recording: the caption says so before the box.
  RecordCaption();
  Message(kMsgRecordFailed);
}

void MainDialog::OnCbnSelchangeDecimal(int position) {
  double perCount = 0;
  // A position that ResolutionAt does not accept leaves the engine's resolution as it was.
  if (ResolutionAt(position, &perCount)) m_engine->SetResolution(perCount);
}

void MainDialog::Stop() {
  if (m_closed) return;
  // Set first, so that readings, boxes and command results arriving during the rest of the
  // sequence find the window closed and are dropped.
  m_closed = true;
  m_messageQueue.clear();
  m_gauge->Close();
  if (m_find) m_find->Close();
  m_commands.Wait();  // the command under way ends first; its results are not shown
  // Comes after the wait, because the command under way still calls into the engine.
  m_engine->Stop();
  if (m_waitCursor) m_view.SetWaitCursor(false);
  m_waitCursor = false;
}

void MainDialog::Close(int result) {
  if (m_closed) return;
  m_closeRequest.reset();
  Stop();
  // Comes last, when no command or engine work is left that could reach the view, and at most
  // once, because Close returns early when m_closed is set.
  m_view.End(result);
}

}  // namespace movra::dialog
