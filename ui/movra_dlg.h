// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QFont>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "command_thread.h"
#include "drop_down_box.h"
#include "monitor_engine.h"
#include "reading_bridge.h"
#include "reading_display.h"
#include "strip_chart.h"

namespace movra::ui {

// The main window, template 102. It reads its controls, calls the engine and
// shows what the engine returns; the engine owns the link and the workers.
class CMovraDlg final : public QDialog {
  Q_OBJECT
 public:
  struct Options {
    // The port list, asked each time the list drops down; unset: the
    // system's ports.
    std::function<QStringList()> listPorts;
    EngineOptions engine;
    // Shows a message box; tests replace it so nothing waits for a click.
    std::function<void(QWidget* parent, const QString& text)> showMessage;
  };

  explicit CMovraDlg(QWidget* parent = nullptr);
  CMovraDlg(Options options, QWidget* parent = nullptr);
  ~CMovraDlg() override;

  // Ends by every path (Esc, Enter, the close box, Alt+F4) through the stop
  // sequence; during a command, once the command is over.
  void done(int result) override;

  MonitorEngine& engine() { return *m_engine; }
  QWidget* control(int id) const;
  const QFont& displayFont() const { return m_displayFont; }
  // From a command's start until its results are shown.
  bool commandRunning() const { return m_commands.running(); }

 public slots:
  void OnBnClickedConnect();
  void OnBnClickedZero();
  void OnBnClickedChangeBaud();
  void OnBnClickedChangeParity();
  void OnBnClickedChangeAddress();
  void OnBnClickedRecord();
  void OnCbnSelchangeDecimal();
  void OnSysCommand(unsigned nID);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void CreateControls();
  void OnInitDialog();
  void OnClose();  // the stop sequence
  void ShowReading(const QString& text, const History& history);
  void ShowMessages(const CommandResult& result);
  // Message boxes one after the other, in the order they were asked for.
  void Message(const QString& text);
  void ShowQueuedMessages();
  void OnRecordFailed();

  // Runs a command on the command thread; its controls are disabled and the
  // wait cursor shows until work's Finish has run on the GUI thread.
  void RunCommand(CommandThread::Work work);
  void EndCommand();
  void SetCommandControlsEnabled(bool enabled);
  void UpdateCursor();

  Options m_options;
  QIcon m_hIcon;
  StripChart* m_chart = nullptr;
  DropDownBox* m_cbPort = nullptr;
  DropDownBox* m_cbBaud = nullptr;
  DropDownBox* m_cbParity = nullptr;
  QLineEdit* m_edAddress = nullptr;
  DropDownBox* m_cbNewBaud = nullptr;
  DropDownBox* m_cbNewParity = nullptr;
  QLineEdit* m_edInterval = nullptr;
  QLineEdit* m_edNewAddress = nullptr;
  ReadingDisplay* m_edValue = nullptr;
  QPushButton* m_btnRecord = nullptr;
  DropDownBox* m_cbDecimal = nullptr;
  QFont m_displayFont;  // kept for the dialog's life

  QStringList m_messageQueue;
  bool m_showingMessage = false;
  bool m_cursorSet = false;
  QPointer<QWidget> m_focusBeforeCommand;
  std::optional<int> m_closeRequest;  // done() during a command: its result

  std::unique_ptr<ReadingBridge> m_bridge;
  std::unique_ptr<MonitorEngine> m_engine;
  CommandThread m_commands{this};
  bool m_closed = false;
};

}  // namespace movra::ui
