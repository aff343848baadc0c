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

#include "monitor_engine.h"
#include "reading_bridge.h"
#include "strip_chart.h"

namespace movra::ui {

// The main window, template 102. It reads its controls, calls the engine and
// shows what the engine returns; the engine owns the link and the workers.
class CMovraDlg final : public QDialog {
  Q_OBJECT
 public:
  struct Options {
    std::optional<QStringList> ports;  // the port list; unset: the system's ports
    EngineOptions engine;
    // Shows a message box; tests replace it so nothing waits for a click.
    std::function<void(QWidget* parent, const QString& text)> showMessage;
  };

  explicit CMovraDlg(QWidget* parent = nullptr);
  CMovraDlg(Options options, QWidget* parent = nullptr);
  ~CMovraDlg() override;

  // Ends by every path (Esc, Enter, the close box, Alt+F4) through the stop
  // sequence.
  void done(int result) override;

  MonitorEngine& engine() { return *m_engine; }
  QWidget* control(int id) const;
  const QFont& displayFont() const { return m_displayFont; }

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
  void Message(const QString& text);

  Options m_options;
  QIcon m_hIcon;
  StripChart* m_chart = nullptr;
  QComboBox* m_cbPort = nullptr;
  QComboBox* m_cbBaud = nullptr;
  QComboBox* m_cbParity = nullptr;
  QLineEdit* m_edAddress = nullptr;
  QComboBox* m_cbNewBaud = nullptr;
  QComboBox* m_cbNewParity = nullptr;
  QLineEdit* m_edInterval = nullptr;
  QLineEdit* m_edNewAddress = nullptr;
  QLineEdit* m_edValue = nullptr;
  QPushButton* m_btnRecord = nullptr;
  QComboBox* m_cbDecimal = nullptr;
  QFont m_displayFont;  // kept for the dialog's life

  std::unique_ptr<ReadingBridge> m_bridge;
  std::unique_ptr<MonitorEngine> m_engine;
  bool m_closed = false;
};

// A list's choice as the handlers read it: the selected position, or -1 when
// the operator has typed into its edit field something that is not the entry.
int SelectedPosition(const QComboBox* combo);

}  // namespace movra::ui
