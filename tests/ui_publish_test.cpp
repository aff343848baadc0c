// SPDX-License-Identifier: GPL-3.0-or-later
// The window's publishing panel as the operator uses it, against a broker of
// the test's own: opened from the context menu, the broker typed, publishing
// ticked and applied by clicks; the state line and the display's tooltip
// say connected to the host; the sensor's readings arrive at a subscriber.
// The fields and the password are kept for the next start, the password
// never in the clear and never shown back.
#include <sys/stat.h>

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <fstream>
#include <iterator>

#include "broker.h"
#include "broker_subscriber.h"
#include "ui_fixture.h"

namespace movra::ui {
namespace {

using test::Broker;
using test::BrokerSubscriber;

const std::string kPrefix = "plant/line4/bench2";

std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class WindowPublish : public Window {
 protected:
  void SetUp() override {
    Window::SetUp();
    options.passwordFile = (dir / "broker-password").string();
  }
  PublishWindow& panel() { return *dlg->publishPanel(); }
  template <class T>
  T* inPanel(int id) {
    return qobject_cast<T*>(panel().control(id));
  }
  // The context menu's 发布 item, by its access key.
  void OpenPanel() {
    QTimer::singleShot(100, [] {
      if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) QTest::keyClick(menu, Qt::Key_P);
    });
    QTest::mouseClick(dlg->windowHandle(), Qt::RightButton, {}, QPoint(3, dlg->height() - 3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel().isVisible(); }, 1000));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel()));
  }
  // A click into the field, then its text typed key by key.
  void Type(int id, const QString& text) {
    QWidget* field = panel().control(id);
    QTest::mouseClick(field, Qt::LeftButton);
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClicks(field, text);
  }
  void ClickInPanel(int id) {
    QWidget* w = panel().control(id);
    // A check box takes a click on its box, at its left.
    const QPoint at = qobject_cast<QCheckBox*>(w) ? QPoint(6, w->height() / 2) : w->rect().center();
    QTest::mouseClick(w, Qt::LeftButton, {}, at);
  }
  QString stateLine() { return inPanel<QLabel>(IDC_PUBLISH_STATE)->text(); }
  bool WaitForState(const QString& line) {
    return QTest::qWaitFor([&] { return stateLine() == line; }, 5000);
  }
};

TEST_F(WindowPublish, TypedAndAppliedItConnectsAndTheSensorsReadingsArriveAtTheBroker) {
  Broker broker;
  ASSERT_TRUE(broker.Start()) << broker.log();
  BrokerSubscriber subscriber(broker.port(), kPrefix, "movra-ui-test-" + std::to_string(::getpid()));
  ASSERT_TRUE(subscriber.Start());
  StartSensor(12345);
  MovraWindow& d = Open();
  OpenPanel();
  EXPECT_EQ(stateLine(), "off");
  Type(IDC_PUBLISH_URL, QString::fromStdString("mqtt://127.0.0.1:" + std::to_string(broker.port())));
  Type(IDC_PUBLISH_PREFIX, QString::fromStdString(kPrefix));
  ClickInPanel(IDC_PUBLISH_ON);
  ASSERT_TRUE(inPanel<QCheckBox>(IDC_PUBLISH_ON)->isChecked());
  ClickInPanel(IDC_PUBLISH_APPLY);
  ASSERT_TRUE(WaitForState("connected to 127.0.0.1")) << stateLine().toStdString();
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return d.control(IDC_EDIT_VALUE)->toolTip().contains("connected to 127.0.0.1"); }, 2000))
      << d.control(IDC_EDIT_VALUE)->toolTip().toStdString();

  // Esc hides the panel; publishing goes on. The operator goes back to
  // the main window (as a click on its title bar would) and connects.
  QTest::keyClick(&panel(), Qt::Key_Escape);
  EXPECT_FALSE(panel().isVisible());
  d.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
  ConnectToSensor();
  ASSERT_TRUE(subscriber.WaitFor([&] { return subscriber.countLocked(kPrefix + "/reading") >= 3; }, 5s));
  const auto readings = subscriber.payloads(kPrefix + "/reading");
  // 12345 counts at the default resolution, 0.001 mm a count.
  EXPECT_NE(readings.front().find("\"value\":12.345"), std::string::npos) << readings.front();
  EXPECT_TRUE(subscriber.WaitFor(
      [&] { return subscriber.lastLocked(kPrefix + "/status").find("online") != std::string::npos; }, 5s));

  // Off again by the check box: "offline", and nothing more.
  OpenPanel();
  ClickInPanel(IDC_PUBLISH_ON);
  ClickInPanel(IDC_PUBLISH_APPLY);
  EXPECT_TRUE(WaitForState("off")) << stateLine().toStdString();
  EXPECT_TRUE(subscriber.WaitFor(
      [&] { return subscriber.lastLocked(kPrefix + "/status").find("offline") != std::string::npos; }, 5s));
}

TEST_F(WindowPublish, ThePasswordGoesToTheBrokerIsKeptApartAndIsNeverShownBack) {
  Broker::Options secured;
  secured.user = "bench2";
  secured.password = "s3cret-words";
  Broker broker(secured);
  ASSERT_TRUE(broker.Start()) << broker.log();
  Open();
  OpenPanel();
  Type(IDC_PUBLISH_URL, QString::fromStdString("mqtt://127.0.0.1:" + std::to_string(broker.port())));
  Type(IDC_PUBLISH_PREFIX, QString::fromStdString(kPrefix));
  Type(IDC_PUBLISH_USER, "bench2");
  Type(IDC_PUBLISH_PASSWORD, "s3cret-words");
  ClickInPanel(IDC_PUBLISH_ON);
  // Enter in a field applies.
  QTest::keyClick(panel().control(IDC_PUBLISH_PASSWORD), Qt::Key_Return);
  ASSERT_TRUE(WaitForState("connected to 127.0.0.1")) << stateLine().toStdString();
  EXPECT_EQ(inPanel<QLineEdit>(IDC_PUBLISH_PASSWORD)->text(), "");
  EXPECT_EQ(FileText(dir / "Movra.conf").find("s3cret"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "broker-password").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The next start: the fields as kept, the password field empty, and
  // publishing on again with the kept password.
  dlg.reset();
  Open();
  EXPECT_TRUE(WaitForState("connected to 127.0.0.1")) << stateLine().toStdString();
  EXPECT_EQ(inPanel<QLineEdit>(IDC_PUBLISH_USER)->text(), "bench2");
  EXPECT_EQ(inPanel<QLineEdit>(IDC_PUBLISH_PASSWORD)->text(), "");
  EXPECT_TRUE(inPanel<QCheckBox>(IDC_PUBLISH_ON)->isChecked());
}

TEST_F(WindowPublish, AWrongBrokerIsSaidOnTheStateLineAndNothingIsKept) {
  Open();
  OpenPanel();
  Type(IDC_PUBLISH_URL, "mqtt://127.0.0.1:99999");
  Type(IDC_PUBLISH_PREFIX, QString::fromStdString(kPrefix));
  ClickInPanel(IDC_PUBLISH_ON);
  ClickInPanel(IDC_PUBLISH_APPLY);
  EXPECT_NE(stateLine(), "off");
  EXPECT_NE(stateLine().indexOf("port"), -1) << stateLine().toStdString();
  EXPECT_EQ(FileText(dir / "Movra.conf").find("99999"), std::string::npos);
}

}  // namespace
}  // namespace movra::ui
