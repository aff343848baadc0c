// SPDX-License-Identifier: GPL-3.0-or-later
// The find dialog in the Qt window, by the operator's keys and clicks: the
// context menu's item, 开始, the sensor appearing, its row picked and 使用
// into the connect controls, 连接; 取消 and Esc; the item greyed while
// connected.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

#include "ui_fixture.h"

namespace movra::ui {
namespace {

class WindowFind : public Window {
 protected:
  // A sensor at 19200 baud, odd parity, address 247: not where the connect
  // controls point (38400, none, 1).
  void StartLostSensor() {
    sim::SimSettings settings;
    settings.address = 247;
    settings.baudCode = 1;
    settings.parityCode = 1;
    settings.fixedCount = -2500;
    sensor = std::make_unique<sim::SimulatedSensor>(settings);
    ASSERT_TRUE(sensor->Start());
  }
  FindSensorWindow& finder() { return dlg->findDialog(); }
  template <class T>
  T* inFinder(int id) {
    return qobject_cast<T*>(finder().control(id));
  }
  QString status() { return inFinder<QLabel>(IDC_FIND_STATUS)->text(); }
  void ClickIn(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

  // Opens the context menu where the operator right-clicks and hands it to
  // inMenu; returns once the menu, and whatever its item opened, is closed.
  void contextMenu(const std::function<void(QMenu*)>& inMenu) {
    bool seen = false, released = false;
    const QPoint at(3, dlg->height() - 3);
    QTimer::singleShot(100, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      seen = true;
      // The button comes up as the menu shows, as the mouse's does: a
      // dialog the item opens takes clicks.
      QTest::mouseRelease(dlg->windowHandle(), Qt::RightButton, {}, at);
      released = true;
      inMenu(menu);
    });
    QTest::mousePress(dlg->windowHandle(), Qt::RightButton, {}, at);
    if (!released) QTest::mouseRelease(dlg->windowHandle(), Qt::RightButton, {}, at);
    QTest::qWait(150);
    EXPECT_TRUE(seen) << "no context menu";
  }
  QAction* FindAction(QMenu* menu) {
    for (QAction* action : menu->actions())
      if (action->data().toInt() == IDM_FINDSENSOR) return action;
    return nullptr;
  }
  // Runs operate once the find dialog shows (its modal loop runs it).
  void WhenFinderShows(std::function<void()> operate) {
    auto* poll = new QTimer(dlg.get());
    QObject::connect(poll, &QTimer::timeout, [this, poll, operate] {
      if (!finder().isVisible()) return;
      poll->stop();
      poll->deleteLater();
      operate();
    });
    poll->start(20);
  }
  // The item F of the context menu, and operate in the dialog it opens.
  void Find(std::function<void()> operate) {
    WhenFinderShows(std::move(operate));
    contextMenu([](QMenu* menu) { QTest::keyClick(menu, Qt::Key_F); });
    EXPECT_FALSE(finder().isVisible());
  }
};

TEST_F(WindowFind, ThePickedSensorGoesIntoTheConnectControlsAndConnects) {
  StartLostSensor();
  MovraWindow& d = Open();
  const QString port = QString::fromStdString(sensor->portPath());
  list(IDC_COMBO_PORT)->setEditText(port);
  contextMenu([&](QMenu* menu) {
    QAction* item = FindAction(menu);
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isEnabled());
    EXPECT_EQ(item->text(), QString::fromUtf8(kFindMenuText));
    menu->close();
  });

  bool picked = false;
  Find([&] {
    EXPECT_EQ(inFinder<QComboBox>(IDC_FIND_PORT)->currentText(), port);
    ClickIn(inFinder<QPushButton>(IDC_FIND_START));
    EXPECT_FALSE(inFinder<QPushButton>(IDC_FIND_START)->isEnabled());
    QTreeWidget* found = finder().list();
    ASSERT_TRUE(QTest::qWaitFor([&] { return found->topLevelItemCount() > 0; }, 15000)) << status().toStdString();
    QTreeWidgetItem* row = found->topLevelItem(0);
    EXPECT_EQ(row->text(0), port);
    EXPECT_EQ(row->text(1), "19200");
    EXPECT_EQ(row->text(2), QString::fromUtf8("Odd,1停止位"));
    EXPECT_EQ(row->text(3), "247");
    EXPECT_EQ(row->text(4), "-2.500000");
    EXPECT_GT(inFinder<QProgressBar>(IDC_FIND_PROGRESS)->value(), 0);
    QTest::mouseClick(found->viewport(), Qt::LeftButton, {}, found->visualItemRect(row).center());
    ClickIn(inFinder<QPushButton>(IDC_FIND_USE));
    picked = true;
  });
  ASSERT_TRUE(picked);
  EXPECT_EQ(list(IDC_COMBO_PORT)->currentText(), port);
  EXPECT_EQ(list(IDC_COMBO_BAUD)->currentText(), "19200");
  EXPECT_EQ(list(IDC_COMBO_PARITY)->currentText(), QString::fromUtf8("Odd,1停止位"));
  EXPECT_EQ(get<QLineEdit>(IDC_EDIT_ADDRESS)->text(), "247");
  EXPECT_FALSE(d.engine().connected());

  QTest::mouseClick(button(IDC_BTN_CONNECT), Qt::LeftButton);
  ASSERT_TRUE(WaitForCommand());
  EXPECT_TRUE(WaitForDisplay("-2.500000"));
  contextMenu([&](QMenu* menu) {
    QAction* item = FindAction(menu);
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->isEnabled()) << "no scan of the port the window holds";
    EXPECT_EQ(item->text(), QString::fromUtf8(kFindMenuConnectedText));
    menu->close();
  });
}

TEST_F(WindowFind, CancelStopsTheScanAndEscClosesTheDialog) {
  StartLostSensor();
  Open();
  list(IDC_COMBO_PORT)->setEditText(QString::fromStdString(sensor->portPath()));
  bool operated = false;
  Find([&] {
    ClickIn(inFinder<QPushButton>(IDC_FIND_START));
    ASSERT_TRUE(QTest::qWaitFor([&] { return status().contains(QString::fromUtf8("正在尝试")); }, 5000));
    ClickIn(inFinder<QPushButton>(IDC_FIND_STOP));
    ASSERT_TRUE(QTest::qWaitFor([&] { return status().contains(QString::fromUtf8("已取消")); }, 5000))
        << status().toStdString();
    EXPECT_TRUE(inFinder<QPushButton>(IDC_FIND_START)->isEnabled());
    ClickIn(inFinder<QPushButton>(IDC_FIND_START));
    ASSERT_TRUE(QTest::qWaitFor([&] { return status().contains(QString::fromUtf8("正在尝试")); }, 5000));
    QTest::keyClick(&finder(), Qt::Key_Escape);
    operated = true;
  });
  ASSERT_TRUE(operated);
  EXPECT_FALSE(dlg->dialog().find()->scanning()) << "Esc ends the scan with the dialog";
  EXPECT_EQ(list(IDC_COMBO_BAUD)->currentText(), "38400") << "nothing picked, nothing changed";
  EXPECT_EQ(get<QLineEdit>(IDC_EDIT_ADDRESS)->text(), "1");
}

}  // namespace
}  // namespace movra::ui
