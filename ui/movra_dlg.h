// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QFont>
#include <QIcon>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

#include "dialog_template.h"
#include "dialog_view.h"
#include "drop_down_box.h"
#include "find_dlg.h"
#include "gauge_panel_dlg.h"
#include "main_dialog.h"
#include "publish_dlg.h"
#include "reading_display.h"
#include "settings_store_qt.h"
#include "strip_chart.h"

class QMenu;

namespace movra::publish {
class WindowPublisher;
}

namespace movra::ui {

using namespace movra::dialog;

// The main window, template 102, as Qt widgets: the view of the dialog's
// logic (dialog/main_dialog.h). It builds the controls from the template,
// reads and sets them, draws the display and the chart, and hands clicks,
// picks, keys and closes to the logic; it decides nothing itself.
class MovraWindow final : public QDialog, public IDialogView {
  Q_OBJECT
 public:
  struct Options {
    // The port list, asked each time the list drops down; unset: the
    // system's ports.
    std::function<QStringList()> listPorts;
    EngineOptions engine;
    // Shows a message box; tests replace it so nothing waits for a click.
    std::function<void(QWidget* parent, const QString& text)> showMessage;
    // The gauge panel's save dialog and question (GaugePanelWindow::Options).
    GaugePanelWindow::Options gaugePanel;
    // The beep of a key with nothing to do; unset: QApplication::beep.
    std::function<void()> beep;
    // The QSettings file of the gauge's tolerance; empty: the user's own
    // (~/.config/Movra/Movra.conf).
    QString settingsFile;
    // The kept broker password's file; empty: the user's own
    // (~/.local/share/Movra/broker-password).
    std::string passwordFile;
  };

  explicit MovraWindow(QWidget* parent = nullptr);
  MovraWindow(Options options, QWidget* parent = nullptr);
  ~MovraWindow() override;

  // Ends by every path (the close box, Alt+F4, a close from outside)
  // through the stop sequence; during a command, once the command is over.
  void done(int result) override;

  MonitorEngine& engine() { return m_dialog->engine(); }
  MainDialog& dialog() { return *m_dialog; }
  GaugePanelWindow& gaugePanel() { return *m_panel; }
  FindSensorWindow& findDialog() { return *m_find; }
  // Null in a window built without a publisher.
  PublishWindow* publishPanel() { return m_publishPanel; }
  QWidget* control(int id) const;
  const QFont& displayFont() const { return m_displayFont; }
  // From a command's start until its results are shown.
  bool commandRunning() const { return m_dialog->commandRunning(); }

  void OnSysCommand(unsigned nID) { m_dialog->OnSysCommand(nID); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void CreateControls();
  void CreatePublishing();
  void ShowPublishingState();
  void ConnectControls();
  // Opens menu at pos (global) with the window's items (kWindowMenu) at
  // its end, and hands a pick of one of them to the logic.
  void ExecWithWindowItems(QMenu& menu, const QPoint& pos);

  // IDialogView
  std::string GetText(int id) override;
  void SetText(int id, std::string_view text) override;
  void SetItems(int id, std::span<const std::string> items, int selected) override;
  std::vector<std::string> GetItems(int id) override;
  void SetSelection(int id, int position) override;
  void EnableControls(std::span<const int> ids, bool enabled) override;
  int FocusedControl() override;
  void FocusControl(int id) override;
  void SetReadOnly(std::span<const int> ids, bool readOnly) override;
  void SetWaitCursor(bool wait) override;
  void ShowMessage(std::string_view text) override;
  void ShowAbout() override;
  void ShowReading(const ShownReading& reading) override;
  void ShowMark(const DisplayMark& mark) override;
  void Beep() override;
  void Post(std::function<void()> call) override;
  void End(int result) override;

  Options m_options;
  QIcon m_icon;
  std::map<int, QWidget*> m_controls;
  StripChart* m_chart = nullptr;
  ReadingDisplay* m_valueEdit = nullptr;
  QFont m_displayFont;  // kept for the dialog's life
  bool m_cursorSet = false;
  QtSettingsStore m_settings;
  GaugePanelWindow* m_panel = nullptr;  // a child window: Qt deletes it with this one
  FindSensorWindow* m_find = nullptr;         // likewise
  PublishWindow* m_publishPanel = nullptr;  // likewise; none without a publisher
  // Before the dialog, whose engine feeds it, and gone after it.
  std::unique_ptr<publish::WindowPublisher> m_publisher;
  std::unique_ptr<PublishDialog> m_publishDialog;
  QString m_publishingLine;
  std::unique_ptr<MainDialog> m_dialog;
};

}  // namespace movra::ui
