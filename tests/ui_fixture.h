// SPDX-License-Identifier: GPL-3.0-or-later
// The window's test fixture: a dialog on a fixed port list, fast engine
// pauses, a scratch directory for kbVal.txt, the records and the settings,
// message boxes and beeps collected instead of shown, the simulated sensor,
// and the operator's hands: clicks and keys delivered through the window
// as the platform delivers them (ui_tests build QTest with its QPA mouse
// handling), never a setter standing in for them.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <memory>

#include "dialog_template.h"
#include "movra_dlg.h"
#include "reading_display.h"
#include "simulated_sensor.h"

namespace movra::ui {

using namespace std::chrono_literals;

class Window : public testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::path(testing::TempDir()) / ("movra-ui-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    options.listPorts = [this] { return ports; };
    options.engine.settlePause = 0ms;
    options.engine.commandPause = 20ms;
    options.engine.calibrationPath = (dir / "kbVal.txt").string();
    options.engine.recordDirectory = dir.string();
    options.showMessage = [this](QWidget* over, const QString& text) {
      messages << text;
      boxOwners << over;
    };
    options.beep = [this] { ++beeps; };
    // The gauge's tolerance in a file of the test's own, never the user's.
    options.settingsFile = QString::fromStdString((dir / "Movra.conf").string());
  }
  void TearDown() override {
    dlg.reset();
    sensor.reset();
    std::filesystem::remove_all(dir);
    if (!linkPath.empty()) std::filesystem::remove(linkPath);
  }
  // The window, shown and active, so that focus moves as the operator's do.
  MovraWindow& Open() {
    dlg = std::make_unique<MovraWindow>(options);
    dlg->show();
    dlg->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    return *dlg;
  }
  // A short stable name for the sensor's port (at most 23 bytes, as the
  // port field takes), which pull() and plug() keep.
  std::string MakeLinkPath() {
    linkPath = std::filesystem::path(testing::TempDir()) / ("mvr" + std::to_string(::getpid()));
    return linkPath.string();
  }
  void StartSensor(std::int32_t count, std::string linkPath = {}) {
    sim::SimSettings settings;
    settings.fixedCount = count;
    settings.linkPath = std::move(linkPath);
    sensor = std::make_unique<sim::SimulatedSensor>(settings);
    ASSERT_TRUE(sensor->Start());
  }
  template <class T>
  T* get(int id) {
    return qobject_cast<T*>(dlg->control(id));
  }
  QPushButton* button(int id) { return get<QPushButton>(id); }
  QComboBox* list(int id) { return get<QComboBox>(id); }
  // Runs until the command started last has ended and its results are shown.
  bool WaitForCommand() {
    return QTest::qWaitFor([&] { return !dlg->commandRunning(); }, 10000);
  }
  // A click of the left button on the control (at its centre), then the
  // command it starts run to its end.
  void Click(int id) {
    QTest::mouseClick(dlg->control(id), Qt::LeftButton);
    ASSERT_TRUE(WaitForCommand());
  }
  void ConnectTo(const QString& port) {
    TypeInto(IDC_COMBO_PORT, port);
    Click(IDC_BTN_CONNECT);
  }
  // Keys to the active window, where its focus is (none: the window).
  static void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWindow* window = QGuiApplication::focusWindow();
    ASSERT_NE(window, nullptr) << "no window is active";
    QTest::keyClick(window, key, modifiers);
  }
  // Text as key presses with that text, CJK included, where the focus is.
  static void Type(const QString& text) {
    QWindow* window = QGuiApplication::focusWindow();
    ASSERT_NE(window, nullptr) << "no window is active";
    for (const QChar ch : text) QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString(ch), Qt::NoModifier);
  }
  // A click into the field (or a list's edit field), all of its text
  // selected with Ctrl+A and typed over.
  void TypeInto(QWidget* field, const QString& text) {
    if (auto* combo = qobject_cast<QComboBox*>(field)) field = combo->lineEdit();
    QTest::mouseClick(field, Qt::LeftButton);
    ASSERT_TRUE(field->hasFocus()) << field->objectName().toStdString() << " took no focus";
    Press(Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty()) Press(Qt::Key_Backspace);
    else Type(text);
  }
  void TypeInto(int id, const QString& text) { TypeInto(dlg->control(id), text); }
  // Drops the list down by a click on its arrow, and waits for it.
  static QAbstractItemView* DropDown(QComboBox* combo) {
    QTest::mouseClick(combo, Qt::LeftButton, {}, QPoint(combo->width() - 4, combo->height() / 2));
    QAbstractItemView* view = combo->view();
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->isVisible(); }, 1000)) << "the list did not drop down";
    return view;
  }
  // The item at row picked with the mouse from the dropped list.
  static void Pick(QComboBox* combo, int row) {
    QAbstractItemView* view = DropDown(combo);
    const QRect item = view->visualRect(view->model()->index(row, 0));
    ASSERT_TRUE(view->viewport()->rect().contains(item.center())) << "row " << row << " is out of view";
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->isVisible(); }, 1000)) << "the list stayed down";
  }
  void Pick(int id, int row) { Pick(list(id), row); }
  void ConnectToSensor() { ConnectTo(QString::fromStdString(sensor->portPath())); }
  QString display() { return get<ReadingDisplay>(IDC_EDIT_VALUE)->text(); }
  bool WaitForDisplay(const QString& text) {
    return QTest::qWaitFor([&] { return display() == text; }, 3000);
  }

  std::filesystem::path dir;
  std::filesystem::path linkPath;
  QStringList ports{"ttyS1", "ttyUSB0"};
  MovraWindow::Options options;
  QStringList messages;
  QList<QWidget*> boxOwners;  // the window each box opened over
  int beeps = 0;
  std::unique_ptr<sim::SimulatedSensor> sensor;
  std::unique_ptr<MovraWindow> dlg;
};

// Types text as key presses with that text, CJK included, into the widget
// that has the focus.
inline void TypeText(QWidget* target, const QString& text) {
  for (const QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(target, &release);
  }
}

}  // namespace movra::ui
