// SPDX-License-Identifier: GPL-3.0-or-later
// A pulled adapter, seen from the window: the port is let go at once, the
// reading is marked, and readings come back by themselves, recording all
// the while, with no message box and no 连接.
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "reading_display.h"
#include "ui_fixture.h"

namespace movra::ui {
namespace {

// The paths this process's descriptors are open on.
std::vector<std::string> OpenPaths() {
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const auto target = std::filesystem::read_symlink(entry.path(), error);
    if (!error) paths.push_back(target.string());
  }
  return paths;
}

std::vector<std::string> RecordLines(const std::filesystem::path& dir) {
  std::vector<std::string> lines;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".csv") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  return lines;
}

TEST_F(Window, APulledPortIsLetGoAndComesBackWithoutConnect) {
  const std::string link = MakeLinkPath();
  StartSensor(12345, link);
  MovraWindow& d = Open();
  auto* value = qobject_cast<ReadingDisplay*>(d.control(IDC_EDIT_VALUE));
  ConnectTo(QString::fromStdString(link));
  ASSERT_TRUE(WaitForDisplay("12.345000"));
  Click(IDC_BTN_RECORD);
  ASSERT_EQ(button(IDC_BTN_RECORD)->text(), "停止记录");
  QTest::qWait(200);
  const std::string pulledDevice = sensor->slavePath();
  ASSERT_TRUE(std::ranges::count(OpenPaths(), pulledDevice) >= 1);

  sensor->Pull();
  ASSERT_TRUE(QTest::qWaitFor([&] { return d.engine().portLost(); }, 3000));
  EXPECT_EQ(std::ranges::count(OpenPaths(), pulledDevice), 0) << "the window keeps the pulled device open";
  EXPECT_TRUE(QTest::qWaitFor([&] { return value->stale(); }, 3000));
  EXPECT_EQ(display(), "12.345000");
  QTest::qWait(300);  // time-out lines go into the record meanwhile

  sensor->SetFixedCount(2000);
  ASSERT_TRUE(sensor->Plug());
  EXPECT_TRUE(WaitForDisplay("2.000000")) << "back under its name, with no 连接";
  EXPECT_FALSE(value->stale());
  EXPECT_EQ(messages, QStringList{"connect success"}) << "and no message box";
  QTest::qWait(200);
  Click(IDC_BTN_RECORD);

  // One file: readings, time-out lines, readings again.
  const std::vector<std::string> lines = RecordLines(dir);
  auto first = [&](const std::string& tail, std::size_t from) {
    for (std::size_t i = from; i < lines.size(); ++i)
      if (lines[i].ends_with(tail + "\r")) return i;
    return lines.size();
  };
  const std::size_t reading = first(",12.345000", 0);
  const std::size_t timeout = first(",-999.000000", reading);
  const std::size_t back = first(",2.000000", timeout);
  EXPECT_LT(reading, timeout);
  EXPECT_LT(timeout, back);
  EXPECT_LT(back, lines.size());
}


// The bench's order: the window first, 连接 before the adapter is in
// ("port failed"), then the adapter: its readings come with no second 连接.
TEST_F(Window, AFirstConnectBeforeTheAdapterIsPluggedInGetsItsReadingsWhenItIs) {
  const std::string link = MakeLinkPath();
  StartSensor(12345, link);
  sensor->Pull();
  MovraWindow& d = Open();
  QLineEdit* port = list(IDC_COMBO_PORT)->lineEdit();
  QTest::mouseClick(port, Qt::LeftButton);
  QTest::keyClick(port, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(port, QString::fromStdString(link));
  QTest::mouseClick(button(IDC_BTN_CONNECT), Qt::LeftButton);
  ASSERT_TRUE(WaitForCommand());
  EXPECT_EQ(messages, QStringList{"port failed"});
  EXPECT_EQ(display(), "");
  ASSERT_TRUE(sensor->Plug());
  EXPECT_TRUE(WaitForDisplay("12.345000")) << "no reading once the adapter was in";
  EXPECT_EQ(messages, QStringList{"port failed"}) << "and no other box";
  EXPECT_TRUE(d.engine().connected());
}

TEST_F(Window, APortNamedAsByIdNamesAreOpensThroughTheWindow) {
  // The names that stay across reboots and USB sockets run past 23 bytes.
  StartSensor(12345);
  const auto byId = dir / "serial" / "by-id" / "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
  std::filesystem::create_directories(byId.parent_path());
  std::filesystem::create_symlink(sensor->portPath(), byId);  // removed with dir
  ASSERT_GT(byId.string().size(), 60u);
  Open();
  ConnectTo(QString::fromStdString(byId.string()));
  EXPECT_EQ(messages, QStringList{"connect success"});
  EXPECT_TRUE(WaitForDisplay("12.345000"));
}

}  // namespace
}  // namespace movra::ui
