// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: start-up state, layout, commands through the controls
// (off the window's thread), the chart, records, the About box and every way
// of closing.
#include <signal.h>
#include <sys/resource.h>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QTranslator>
#include <QFontInfo>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "about_dlg.h"
#include "dialog_units.h"
#include "line_settings.h"
#include "movra_app.h"
#include "reading_display.h"
#include "ui_fixture.h"

namespace movra::ui {
namespace {

// Works the main window with mouse and key events while a simulated sensor answers on a port, and
// checks controls, message boxes, chart and record files. A test first sets ports, options and the
// sensor, then calls Open, which builds the window from them. Commands run on another thread, so a
// test keeps the event loop going until the command ends or the display shows the expected text.
// Boxes are collected as texts in messages, and records land in dir, read back as raw bytes so
// that their line ends can be checked. Tests that act during a command lengthen settlePause to
// make it last.
std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(Window, StartUpState) {
  MovraWindow& d = Open();
  EXPECT_EQ(d.windowTitle(), QStringLiteral("光栅接触式位移单传感器软件V1.2"));
  struct Case {
    int id;
    QString text;
    // For lists this is the row that must be selected, apart from the text, since an editable list
    // could show a text with no row chosen.
    int selected;  // -2: not a list
  };
  for (const Case& c : {Case{IDC_COMBO_BAUD, "38400", kDefaultBaudRow},
                        Case{IDC_COMBO_NEWBAUD, "38400", kDefaultBaudRow},
                        Case{IDC_COMBO_PARITY, "None,2停止位", kDefaultPresetRow},
                        Case{IDC_COMBO_NEWPARITY, "None,2停止位", kDefaultPresetRow},
                        Case{IDC_COMBO_DECIMAL, "千分", kDefaultResolutionRow}, Case{IDC_COMBO_PORT, "ttyS1", 0},
                        Case{IDC_EDIT_ADDRESS, "1", -2}, Case{IDC_EDIT_NEWADDRESS, "1", -2},
                        Case{IDC_EDIT_INTERVAL, "50", -2}, Case{IDC_EDIT_VALUE, "", -2},
                        Case{IDC_BTN_RECORD, "记录", -2}}) {
    QWidget* w = d.control(c.id);
    ASSERT_NE(w, nullptr) << c.id;
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
      EXPECT_EQ(combo->currentText(), c.text) << c.id;
      EXPECT_EQ(combo->currentIndex(), c.selected) << c.id;
      EXPECT_TRUE(combo->isEditable());
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      EXPECT_EQ(edit->text(), c.text) << c.id;
    } else if (auto* display = qobject_cast<ReadingDisplay*>(w)) {
      EXPECT_EQ(display->text(), c.text) << c.id;
    } else {
      // Whatever is neither list, edit nor display is taken for a push button without a check, so
      // a control of another kind in the table would crash here.
      EXPECT_EQ(qobject_cast<QPushButton*>(w)->text(), c.text) << c.id;
    }
  }
  EXPECT_EQ(get<QComboBox>(IDC_COMBO_BAUD)->count(), static_cast<int>(std::size(kBaudRates)));
  EXPECT_EQ(get<QComboBox>(IDC_COMBO_DECIMAL)->itemText(1), QStringLiteral("万分"));
  EXPECT_EQ(get<QComboBox>(IDC_COMBO_NEWPARITY)->itemText(2), QStringLiteral("Even,1停止位"));
  EXPECT_EQ(d.focusWidget(), d.control(IDC_COMBO_PORT));
  EXPECT_EQ(d.engine().resolution(), 0.001);
  // The reading is output: it must not take the focus, or it would become a stop for Tab.
  EXPECT_EQ(get<ReadingDisplay>(IDC_EDIT_VALUE)->focusPolicy(), Qt::NoFocus);
  EXPECT_FALSE(d.control(IDC_CHART)->isEnabled());
  // Qt makes buttons in a dialog autoDefault, and Enter in an edit would then press one of them.
  // With both flags off, Enter there accepts the dialog, which a test further down relies on.
  for (int id : {IDC_BTN_CONNECT, IDC_BTN_ZERO, IDC_BTN_RECORD, IDC_BTN_CHANGEBAUD})
    EXPECT_FALSE(button(id)->isDefault() || button(id)->autoDefault());
  EXPECT_EQ(d.control(IDC_EDIT_VALUE)->font(), d.displayFont());
}

// The order is by characters, not by number: COM10 stands before COM2 because '1' is less than
// '2'.
TEST_F(Window, PortListInPlainTextOrder) {
  ports = QStringList{"COM2", "COM10", "COM1"};
  Open();
  auto* portList = get<QComboBox>(IDC_COMBO_PORT);
  QStringList shown;
  for (int i = 0; i < portList->count(); ++i) shown << portList->itemText(i);
  EXPECT_EQ(shown, (QStringList{"COM1", "COM10", "COM2"}));
  EXPECT_EQ(portList->currentText(), "COM1");
  // The first window goes before the port list changes, so the second starts from the empty list.
  dlg.reset();

  ports = QStringList{};
  Open();
  // With no ports the list has no row to select, and that must not stop the rest of the set-up.
  EXPECT_EQ(get<QComboBox>(IDC_COMBO_PORT)->currentIndex(), -1);
  EXPECT_EQ(get<QComboBox>(IDC_COMBO_PORT)->currentText(), "");
  EXPECT_EQ(get<QLineEdit>(IDC_EDIT_INTERVAL)->text(), "50") << "the rest is set up as usual";
}

TEST_F(Window, ControlsStandWhereTheTemplatePutsThemInTabOrder) {
  MovraWindow& d = Open();
  // Every control stands where the window's own conversion puts its
  // template place. The conversion itself against pixels worked out by hand
  // for the font the window has here: without "MS Shell Dlg", the system's
  // sans at 9 pt, DejaVu Sans at 12 px. Its dialog base units are 7 px
  // across (the 52 letters A-Z a-z are 385 px wide) and 14 px down, so
  // x px = x * 7 / 4 and y px = y * 14 / 8, rounded as MulDiv rounds (62
  // across is 108.5: 109).
  const DialogUnits units(d.font());
  const QFontInfo font(d.font());
  // Stops the test at once when another font is in use, since every pixel number in the table
  // would then be off for a reason that has nothing to do with the layout.
  ASSERT_EQ(font.family(), "DejaVu Sans") << "the numbers below are that font's";
  ASSERT_EQ(font.pixelSize(), 12);
  const struct {
    int x, y, w, h;  // dialog units
    QRect pixels;
  } byHand[] = {
      {62, 7, 44, 14, QRect(109, 12, 77, 25)},      // 连接
      {115, 25, 19, 12, QRect(201, 44, 33, 21)},    // 当前地址's field
      {7, 77, 379, 139, QRect(12, 135, 663, 243)},  // the chart
      {135, 27, 31, 8, QRect(236, 47, 54, 14)},     // a label
      {174, 7, 100, 62, QRect(305, 12, 175, 109)},  // the group box
  };
  // The button's row, traced: x 62 * 7 / 4 = 108.5 gives 109, y 7 * 14 / 8 = 12.25 gives 12, width
  // 44 * 7 / 4 = 77 and height 14 * 14 / 8 = 24.5 gives 25.
  for (const auto& row : byHand) EXPECT_EQ(units.rect(row.x, row.y, row.w, row.h), row.pixels) << row.x << ", " << row.y;
  EXPECT_EQ(units.y(12), 21) << "a list's closed field";
  QList<QWidget*> tabStops;
  for (const ControlSpec& c : MainDialogTemplate()) {
    // The template's name doubles as the widget's object name, so renaming one without the other
    // breaks this lookup.
    auto* w = d.findChild<QWidget*>(QString::fromLatin1(c.name));
    ASSERT_NE(w, nullptr) << c.name;
    EXPECT_EQ(w->property("controlId").toInt(), c.id) << c.name;
    const QRect r = units.rect(c.x, c.y, c.w, c.h);
    EXPECT_EQ(w->pos(), r.topLeft()) << c.name;
    EXPECT_EQ(w->width(), r.width()) << c.name;
    // A list's template height is its dropped list's; the box is its field.
    EXPECT_EQ(w->height(), c.kind == ControlKind::ComboBox ? units.y(12) : r.height()) << c.name;
    if (c.hidden) {
      EXPECT_TRUE(w->isHidden()) << c.name;
    }
    // Gathered in template order, which is therefore the expected Tab order. Disabled controls
    // such as the chart are left out, as Tab passes over them.
    if (w->focusPolicy() != Qt::NoFocus && w->isEnabled()) tabStops << w;
  }
  // The focus chain, without the widgets inside the controls.
  QList<QWidget*> chain;
  QWidget* w = tabStops.front();
  do {
    // Qt's chain also runs through the edit fields inside the lists. Their parent is the list and
    // not the window, which is how they are told apart.
    if (w->parentWidget() == &d && tabStops.contains(w)) chain << w;
    // The chain is a ring, so the walk ends when it is back at its start or has found as many
    // stops as expected.
    w = w->nextInFocusChain();
  } while (w != tabStops.front() && chain.size() < tabStops.size());
  EXPECT_EQ(chain, tabStops);
  const QPoint before = d.control(IDC_BTN_RECORD)->pos();
  d.resize(d.width() * 2, d.height() * 2);
  EXPECT_EQ(d.control(IDC_BTN_RECORD)->pos(), before) << "no control moves with the window";
}

TEST_F(Window, ConnectShowsReadingsAndTheAddressMessage) {
  StartSensor(12345);
  Open();
  // The first connect with a rejected address keeps address 0, which the
  // sensor does not answer.
  TypeInto(IDC_EDIT_ADDRESS, "0");
  ConnectToSensor();
  EXPECT_EQ(messages, (QStringList{"address in 1~255", "connect success"}));
  EXPECT_EQ(dlg->engine().address(), 0);
  // Time for polling to show something if address 0 were answered. The display stays empty,
  // although the connect itself reported success.
  QTest::qWait(300);
  EXPECT_EQ(display(), "");

  messages.clear();
  TypeInto(IDC_EDIT_ADDRESS, "1");
  ConnectToSensor();
  EXPECT_EQ(messages, QStringList{"connect success"});
  // The sensor's count of 12345 at the default resolution of 0.001.
  EXPECT_TRUE(WaitForDisplay("12.345000")) << display().toStdString();
}

TEST_F(Window, TheAddressMessageComesBeforeThePortIsOpened) {
  StartSensor(12345);
  // Makes the opening of the port last at least 400 ms, so a message within 300 ms must have come
  // before it, and one after 400 ms behind it.
  options.engine.settlePause = 400ms;
  std::vector<std::pair<QString, std::chrono::steady_clock::duration>> shown;
  std::chrono::steady_clock::time_point start;
  // Keeps the time of each box next to its text, measured from start, which is set again just
  // before the connect so that typing does not count.
  options.showMessage = [&](QWidget*, const QString& text) {
    shown.emplace_back(text, std::chrono::steady_clock::now() - start);
  };
  Open();
  TypeInto(IDC_EDIT_ADDRESS, "abc");
  start = std::chrono::steady_clock::now();
  ConnectToSensor();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].first, "address in 1~255");
  EXPECT_LT(shown[0].second, 300ms);
  EXPECT_EQ(shown[1].first, "connect success");
  EXPECT_GE(shown[1].second, 400ms);
}

TEST_F(Window, PortFailedAndCommandsBeforeAConnectChangeNothing) {
  Open();
  // Keeps anything printed about the failed open out of the test's own output; the captured text
  // is dropped.
  testing::internal::CaptureStdout();
  ConnectTo("ttyNOSUCH3");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(messages, QStringList{"port failed"});
  messages.clear();
  // With no connection these clicks do nothing at all: no box, no changed caption, and the current
  // baud list stays on row 2.
  for (int id : {IDC_BTN_ZERO, IDC_BTN_CHANGEBAUD, IDC_BTN_CHANGEPARITY, IDC_BTN_CHANGEADDRESS, IDC_BTN_RECORD})
    Click(id);
  EXPECT_TRUE(messages.isEmpty());
  EXPECT_EQ(button(IDC_BTN_RECORD)->text(), "记录");
  EXPECT_EQ(get<QComboBox>(IDC_COMBO_BAUD)->currentIndex(), 2);
  EXPECT_EQ(display(), "");
}

TEST_F(Window, ChangeBaudThroughTheWindowFollowsTheNewList) {
  StartSensor(12345);
  Open();
  ConnectToSensor();
  ASSERT_TRUE(WaitForDisplay("12.345000"));
  // Row 1 is 19200, and the same number is the code that the sensor must hold afterwards.
  Pick(IDC_COMBO_NEWBAUD, 1);
  Click(IDC_BTN_CHANGEBAUD);
  EXPECT_EQ(get<QComboBox>(IDC_COMBO_BAUD)->currentText(), "19200");
  EXPECT_EQ(sensor->baudCode(), 1);
  // 12.345000 was on show before the change, so it would prove nothing now. A new count can reach
  // the display only if reading goes on at the new speed.
  sensor->SetFixedCount(2000);
  EXPECT_TRUE(WaitForDisplay("2.000000"));

  // The field for the current address takes over the typed text as it stands, "7abc" and not "7".
  TypeInto(IDC_EDIT_NEWADDRESS, "7abc");
  Click(IDC_BTN_CHANGEADDRESS);
  EXPECT_EQ(get<QLineEdit>(IDC_EDIT_ADDRESS)->text(), "7abc");
  // A new address may be at most 254, while the connect's own message allows 255, so 255 is the
  // value that tells the two ranges apart.
  TypeInto(IDC_EDIT_NEWADDRESS, "255");
  Click(IDC_BTN_CHANGEADDRESS);
  EXPECT_EQ(messages.last(), "address should be in 1~254");
}

TEST_F(Window, RecordTogglesTheCaptionAndWritesAFile) {
  StartSensor(12345);
  Open();
  ConnectToSensor();
  Click(IDC_BTN_RECORD);
  EXPECT_EQ(button(IDC_BTN_RECORD)->text(), "停止记录");
  // Leaves time for several readings to be recorded before the stop.
  QTest::qWait(200);
  Click(IDC_BTN_RECORD);
  EXPECT_EQ(button(IDC_BTN_RECORD)->text(), "记录");
  // The empty braces are the end iterator, so the vector lists the folder's entries, which must be
  // the one record.
  const auto files = std::vector<std::filesystem::path>(std::filesystem::directory_iterator(dir), {});
  ASSERT_EQ(files.size(), 1u);
  EXPECT_GT(std::filesystem::file_size(files[0]), 0u);
}

TEST_F(Window, RecordFailedWhereNoFileCanBeCreated) {
  StartSensor(12345);
  // The folder is named but not made, so creating the record file must fail. The connect is
  // unaffected.
  options.engine.recordDirectory = (dir / "not-there").string();
  Open();
  ConnectToSensor();
  // Drops the connect's own message, so the comparison below sees what the record button caused.
  messages.clear();
  Click(IDC_BTN_RECORD);
  EXPECT_EQ(messages, QStringList{"record failed"});
  EXPECT_EQ(button(IDC_BTN_RECORD)->text(), "记录");
}

// Files of this process may grow to limit bytes; writes past it fail with
// EFBIG instead of raising SIGXFSZ. Both are put back on destruction.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    ::getrlimit(RLIMIT_FSIZE, &m_saved);
    // By default SIGXFSZ ends the process, which would take the whole test program with it.
    // Ignored, it leaves the write to fail with an error that the code can handle.
    m_handler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit r = m_saved;
    // Lowers the soft limit and leaves the hard one, since a process without privileges may raise
    // the soft limit again but not the hard one.
    r.rlim_cur = limit;
    m_set = ::setrlimit(RLIMIT_FSIZE, &r) == 0;
  }
  // The limit goes up before the old handler returns, so no write can meet the low limit with the
  // signal active again.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &m_saved);
    ::signal(SIGXFSZ, m_handler);
  }
  // False when the limit could not be set. A test must check it, as its writes would then simply
  // succeed.
  bool set() const { return m_set; }

 private:
  rlimit m_saved{};
  sighandler_t m_handler{};
  bool m_set = false;
};

TEST_F(Window, ARecordWhoseWriteFailsEndsWithTheMessageAndTheCaptionBack) {
  StartSensor(12345);
  Open();
  ConnectToSensor();
  ASSERT_TRUE(WaitForDisplay("12.345000"));
  messages.clear();
  Click(IDC_BTN_RECORD);
  ASSERT_EQ(button(IDC_BTN_RECORD)->text(), "停止记录");
  const auto files = std::vector<std::filesystem::path>(std::filesystem::directory_iterator(dir), {});
  ASSERT_EQ(files.size(), 1u);
  // Waits until some whole lines are in the file, so there is something to cut back to.
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::file_size(files[0]) >= 50; }, 3000));
  {
    // Room for a few bytes more: the next line goes in short.
    FileSizeLimit limit(std::filesystem::file_size(files[0]) + 5);
    ASSERT_TRUE(limit.set());
    // The limit must stay in force until the message shows, and it must be gone before the next
    // record starts, hence the block around it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !messages.isEmpty(); }, 3000));
  }
  EXPECT_EQ(messages, QStringList{"record failed"});
  EXPECT_EQ(button(IDC_BTN_RECORD)->text(), "记录");
  EXPECT_FALSE(dlg->engine().recording());
  const std::string content = Slurp(files[0]);
  // The reading and its line end are both there, so neither a piece of the failed line nor a cut
  // line end is left.
  EXPECT_TRUE(content.ends_with(",12.345000\r\n")) << "cut back to its last whole line: " << content;

  // The button starts a new record, as after a stop.
  Click(IDC_BTN_RECORD);
  EXPECT_EQ(button(IDC_BTN_RECORD)->text(), "停止记录");
  // Still the one message from before: starting anew raised no second box.
  EXPECT_EQ(messages.size(), 1);
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    // Returning false passes the event on, so counting does not keep the widget from painting.
    return false;
  }
};

TEST_F(Window, ACommandRunsOffTheWindowsThreadWhileTheWindowPaints) {
  StartSensor(12345);
  options.engine.settlePause = 800ms;  // the connect's open takes this long
  MovraWindow& d = Open();
  // Address 0 raises the address box at the start of the connect, which gives the test a message
  // to see while the command is still running.
  TypeInto(IDC_EDIT_ADDRESS, "0");
  TypeInto(IDC_COMBO_PORT, QString::fromStdString(sensor->portPath()));
  PaintCounter counter;
  d.control(IDC_EDIT_INTERVAL)->installEventFilter(&counter);

  const auto start = std::chrono::steady_clock::now();
  QTest::mouseClick(button(IDC_BTN_CONNECT), Qt::LeftButton);
  // Half of the pause: if the port were opened on the window's thread, the click could not return
  // before the 800 ms were over.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 400ms) << "the click returns at once";
  ASSERT_TRUE(d.commandRunning());
  for (int id : {IDC_BTN_CONNECT, IDC_COMBO_PORT, IDC_COMBO_BAUD, IDC_EDIT_ADDRESS, IDC_BTN_ZERO, IDC_BTN_CHANGEBAUD,
                 IDC_COMBO_NEWPARITY, IDC_COMBO_DECIMAL, IDC_BTN_RECORD})
    EXPECT_FALSE(d.control(id)->isEnabled()) << id;
  // The interval is a record's setting and not part of the command, so it stays enabled while the
  // others are greyed.
  EXPECT_TRUE(d.control(IDC_EDIT_INTERVAL)->isEnabled());
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);

  // The event loop runs during the command: a timer fires and the window
  // repaints.
  bool timerFired = false;
  QTimer::singleShot(100, [&] { timerFired = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return timerFired; }, 1000));
  // update() merely asks for a repaint; the paint event comes when the event loop gets round to
  // it, which is what the counter then shows.
  d.control(IDC_EDIT_INTERVAL)->update();
  EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 1000));
  // Without this the timer and the paint might have come after the command and would prove
  // nothing.
  EXPECT_TRUE(d.commandRunning());
  EXPECT_EQ(messages, QStringList{"address in 1~255"}) << "shown the moment it arises";

  ASSERT_TRUE(WaitForCommand());
  EXPECT_EQ(messages, (QStringList{"address in 1~255", "connect success"}));
  EXPECT_TRUE(d.engine().connected());
  for (int id : {IDC_BTN_CONNECT, IDC_COMBO_PORT, IDC_BTN_RECORD}) EXPECT_TRUE(d.control(id)->isEnabled()) << id;
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // The connect button lost the focus when it was greyed, so the window has to give it back by
  // itself.
  EXPECT_EQ(d.focusWidget(), d.control(IDC_BTN_CONNECT)) << "the focus comes back";
}

TEST_F(Window, ABoxAskedForUnderAnOpenOneComesAfterIt) {
  StartSensor(12345);
  options.engine.settlePause = 300ms;
  // The first box stays open (a nested event loop, as QMessageBox::exec)
  // until the command is over.
  QStringList order;
  options.showMessage = [&](QWidget*, const QString& text) {
    order << "open " + text;
    // Holds up the first box alone. By the time this wait ends the command is over and its success
    // message has been asked for, with the first box still open.
    if (order.size() == 1) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg->commandRunning(); }, 5000));
    }
    order << "close " + text;
  };
  Open();
  TypeInto(IDC_EDIT_ADDRESS, "300");
  TypeInto(IDC_COMBO_PORT, QString::fromStdString(sensor->portPath()));
  QTest::mouseClick(button(IDC_BTN_CONNECT), Qt::LeftButton);
  // Four entries are two boxes, each opened and closed. A nested second box would put "open
  // connect success" in second place instead of third.
  ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 4; }, 5000));
  EXPECT_EQ(order, (QStringList{"open address in 1~255", "close address in 1~255", "open connect success",
                                "close connect success"}));
}

// Each way of closing is tried while the connect is held up for 600 ms. A close from the title bar
// is remembered and carried out afterwards, whereas Esc and Enter are dropped for good.
TEST_F(Window, DuringACommandTheCloseBoxWaitsForItAndKeysCloseNothing) {
  StartSensor(12345);
  options.engine.settlePause = 600ms;
  struct Case {
    const char* name;
    std::function<void(MovraWindow&)> close;
    bool closes;  // once the command is over
  };
  for (const Case& c : {Case{"close_box", [](MovraWindow& d) { d.windowHandle()->close(); }, true},
                        Case{"esc", [](MovraWindow&) { Press(Qt::Key_Escape); }, false},
                        Case{"enter", [](MovraWindow&) { Press(Qt::Key_Return); }, false}}) {
    messages.clear();
    MovraWindow& d = Open();
    TypeInto(IDC_COMBO_PORT, QString::fromStdString(sensor->portPath()));
    QTest::mouseClick(button(IDC_BTN_CONNECT), Qt::LeftButton);
    ASSERT_TRUE(d.commandRunning());
    c.close(d);
    // Even the close box leaves the window up at this point, since the command is still running.
    EXPECT_TRUE(d.isVisible()) << c.name;
    if (c.closes) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return !d.isVisible(); }, 5000)) << c.name;
      EXPECT_EQ(d.result(), QDialog::Rejected);
      EXPECT_TRUE(d.engine().connected()) << "the command ran to its end";
      EXPECT_FALSE(d.engine().polling()) << "and the stop sequence after it";
      // The connect did succeed, but its message would have come after the operator had closed the
      // window.
      EXPECT_TRUE(messages.isEmpty()) << "a closed window shows no more boxes";
    } else {
      ASSERT_TRUE(WaitForCommand());
      // A key that had been kept for later would close the window in this time.
      QTest::qWait(100);
      EXPECT_TRUE(d.isVisible()) << c.name;
      EXPECT_TRUE(d.engine().polling()) << c.name;
      EXPECT_EQ(messages, QStringList{"connect success"}) << c.name;
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Takes the window and its connection down before the next case connects to the same sensor.
    dlg.reset();
  }
}

TEST_F(Window, TheChartStartsFlatTakesReadingsAtZeroAndNeverRescales) {
  StartSensor(5000);
  MovraWindow& d = Open();
  auto* chart = qobject_cast<StripChart*>(d.control(IDC_CHART));
  ASSERT_NE(chart, nullptr);
  QCPGraph* serie = chart->m_series;
  // The graph holds 50 points at x 0 to 49 from the start, all at zero, so the line is there
  // before the first reading.
  ASSERT_EQ(serie->data()->size(), 50);
  for (auto it = serie->data()->constBegin(); it != serie->data()->constEnd(); ++it) EXPECT_EQ(it->value, 0.0);
  EXPECT_EQ(serie->data()->constBegin()->key, 0.0);
  EXPECT_EQ((serie->data()->constEnd() - 1)->key, 49.0);
  EXPECT_EQ(serie->pen().width(), 5);
  EXPECT_EQ(serie->pen().color(), QColor(Qt::black));

  ConnectToSensor();
  // The newest reading stands at x = 0. The false asks for the point at that key itself and not
  // for its neighbour to the left, which findBegin includes by default.
  ASSERT_TRUE(QTest::qWaitFor([&] { return serie->data()->findBegin(0.0, false)->value != 0.0; }, 3000));
  EXPECT_EQ(serie->data()->findBegin(0.0, false)->value, 5.0);
  // The oldest point is still one of the starting zeros, so the reading went in at x = 0 and did
  // not fill the line.
  EXPECT_EQ(serie->data()->findBegin(49.0, false)->value, 0.0);

  sensor->SetFixedCount(30000);  // 30, above the top of the plot
  // 30000 * 0.001 is 30, above the plot's top of 25. The point is kept with its true value, and it
  // is the axis that must not follow.
  ASSERT_TRUE(QTest::qWaitFor([&] { return serie->data()->findBegin(0.0, false)->value > 29.99; }, 3000));
  chart->replot();
  EXPECT_EQ(chart->m_leftAxis->range(), QCPRange(-25, 25));
  EXPECT_EQ(chart->m_bottomAxis->range(), QCPRange(-1, 51));
  EXPECT_EQ(chart->m_bottomAxis->tickVector(), (QVector<double>{0, 10, 20, 30, 40, 50}));
  EXPECT_EQ(chart->m_bottomAxis->tickVectorLabels(), (QVector<QString>{"0", "10", "20", "30", "40", "50"}));
  EXPECT_EQ(chart->interactions(), QCP::Interactions());
}

TEST_F(Window, TheFiftyFirstPointDropsTheOldest) {
  StripChart chart;
  double x[50], y[50];
  // The oldest point comes first and gets the largest x: index 0 is x 49 with value 1, index 49 is
  // x 0 with value 50. The graph therefore receives its keys in falling order and must still find
  // them by key.
  for (int i = 0; i < 50; ++i) x[i] = 49 - i, y[i] = i + 1;  // 51 readings seen: 2..51 remain
  chart.SetPoints(x, y, 50);
  EXPECT_EQ(chart.m_series->data()->size(), 50);
  EXPECT_EQ(chart.m_series->data()->findBegin(49.0, false)->value, 1.0);
  EXPECT_EQ(chart.m_series->data()->findBegin(0.0, false)->value, 50.0);
}

// The line as drawn: 5 px thick, up to the plot's edge and no further, and
// after any run of readings what a chart drawn afresh with the last one
// shows, pixel for pixel.
TEST_F(Window, TheLineIsFivePixelsThickAndEachReadingLeavesWhatAFreshChartDraws) {
  const auto points = [](const std::array<double, 50>& values, StripChart& chart) {
    double x[50];
    for (int i = 0; i < 50; ++i) x[i] = 49 - i;
    chart.SetPoints(x, values.data(), 50);
  };
  const auto shown = [](StripChart& chart) {
    // Lets pending repaints finish before the picture is taken. Converting to one pixel format
    // makes the images and their colours comparable.
    QTest::qWait(20);
    return chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
  };
  std::array<double, 50> flat{}, high{}, low{}, wave{};
  // high jumps between 24 and 30 across the top edge at 25, low climbs from -40 to 9 through the
  // bottom edge at -25, and wave stays within 14 of zero.
  for (int i = 0; i < 50; ++i) {
    high[i] = i % 2 ? 30.0 : 24.0;  // above the top edge and back
    low[i] = -40.0 + i;
    wave[i] = 14.0 * std::sin(i / 4.0);
  }
  StripChart chart;
  chart.resize(663, 243);
  chart.show();
  QTest::qWait(50);
  // Ends on flat, the same line the fresh chart gets. The tall lines before it would leave traces
  // far from zero if too small an area were cleared.
  for (const auto* values : {&high, &low, &flat, &wave, &flat}) points(*values, chart);
  const QImage after = shown(chart);

  StripChart fresh;
  // The size must match the first chart's, or the two images could not be compared pixel by pixel.
  fresh.resize(663, 243);
  fresh.show();
  QTest::qWait(50);
  points(flat, fresh);
  const QImage drawn = shown(fresh);
  ASSERT_EQ(after.size(), drawn.size());
  EXPECT_EQ(after, drawn) << "a reading left pixels of an earlier line";

  // The flat line at 0: 5 black rows in every column it runs through.
  const int row0 = static_cast<int>(std::lround(fresh.m_leftAxis->coordToPixel(0.0)));
  // Three places between the points and away from the line's ends, where the end of the pen could
  // change the count.
  for (double at : {0.5, 25.0, 48.5}) {
    const int column = static_cast<int>(std::lround(fresh.m_bottomAxis->coordToPixel(at)));
    int black = 0;
    // Looks 8 rows to either side, so a line that is too thick is counted in full and fails just
    // as one that is too thin.
    for (int y = row0 - 8; y <= row0 + 8; ++y) black += drawn.pixel(column, y) == qRgb(0, 0, 0);
    EXPECT_EQ(black, 5) << "at x = " << at;
  }
  // Cut at the top edge: nothing above the plot.
  points(high, fresh);
  const QImage cut = shown(fresh);
  const QRect plot = fresh.axisRect()->rect();
  for (int y = 0; y < plot.top(); ++y)
    for (int x = plot.left() + 1; x < plot.right(); ++x)
      ASSERT_NE(cut.pixel(x, y), qRgb(0, 0, 0)) << "above the plot at " << x << ", " << y;
  // Starts at the image's height, meaning nothing found, and the row loop stops once a black pixel
  // has changed it. If the top ten rows hold no black, it keeps that value and the check below
  // fails.
  int top = cut.height();
  for (int y = plot.top(); y < plot.top() + 10 && top == cut.height(); ++y)
    for (int x = plot.left() + 10; x < plot.right() - 10; ++x)
      if (cut.pixel(x, y) == qRgb(0, 0, 0)) top = y;
  EXPECT_LE(top, plot.top() + 1) << "the line runs up to the edge";
}

TEST_F(Window, TheAboutBoxOpensForCommands16To31) {
  MovraWindow& d = Open();
  // 16 and 31 are the two ends of the range that opens the box; 32 lies just outside it.
  for (unsigned id : {16u, 31u, 32u, 0xF060u}) {
    QString title, text;
    // Set before the call because the box is modal: OnSysCommand does not return until something
    // inside its event loop closes it.
    QTimer::singleShot(50, [&] {
      if (auto* about = qobject_cast<AboutWindow*>(QApplication::activeModalWidget())) {
        title = about->windowTitle();
        text = about->findChild<QLabel*>("lblVersion")->text();
        about->accept();
      }
    });
    d.OnSysCommand(id);
    // Longer than the timer's 50 ms, so where no box opens the timer still fires in this round,
    // while title and text exist.
    QTest::qWait(80);
    if (id < 32) {
      EXPECT_EQ(title, "关于 Movra") << id;
      EXPECT_EQ(text, "Movra，版本 1.0");
    } else {
      EXPECT_TRUE(title.isEmpty()) << id;
    }
  }
}

TEST_F(Window, EscEnterAndCloseEndCleanlyWhilePollingAndRecording) {
  struct Case {
    const char* name;
    std::function<void(MovraWindow&)> close;
    int result;
  };
  StartSensor(12345);
  for (const Case& c : {Case{"esc", [](MovraWindow&) { Press(Qt::Key_Escape); }, QDialog::Rejected},
                        Case{"enter_in_an_edit",
                             [](MovraWindow& d) {
                               // Puts the focus into an edit, where Enter accepts the dialog; on a
                               // focused button it would click that button instead.
                               QTest::mouseClick(d.control(IDC_EDIT_INTERVAL), Qt::LeftButton);
                               Press(Qt::Key_Return);
                             },
                             QDialog::Accepted},
                        Case{"close_box", [](MovraWindow& d) { d.windowHandle()->close(); }, QDialog::Rejected}}) {
    // Empties the folder for each case, so the single file found later belongs to this one.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    MovraWindow& d = Open();
    ConnectToSensor();
    Click(IDC_BTN_RECORD);
    ASSERT_TRUE(WaitForDisplay("12.345000"));
    // Time for some lines to reach the record before the window closes on it.
    QTest::qWait(120);
    const auto start = std::chrono::steady_clock::now();
    c.close(d);
    // The close does not return before the stop sequence is through, which takes 300 ms or more.
    // Everything below can therefore be checked without waiting.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms) << c.name;
    EXPECT_FALSE(d.isVisible()) << c.name;
    EXPECT_EQ(d.result(), c.result) << c.name;
    EXPECT_FALSE(d.engine().recording());
    const auto files = std::vector<std::filesystem::path>(std::filesystem::directory_iterator(dir), {});
    ASSERT_EQ(files.size(), 1u) << c.name;
    const std::string content = Slurp(files[0]);
    ASSERT_FALSE(content.empty());
    // The record must end on a whole line even though the window closed while it was being
    // written.
    EXPECT_TRUE(content.ends_with(",12.345000\r\n")) << c.name << ": " << content;
    dlg.reset();
  }
}

// The opposite of Enter in an edit: here it starts the connect, and the window stays open.
TEST_F(Window, EnterOnAFocusedButtonClicksIt) {
  MovraWindow& d = Open();
  TypeInto(IDC_COMBO_PORT, "ttyNOSUCH4");
  Press(Qt::Key_Tab);
  ASSERT_EQ(d.focusWidget(), button(IDC_BTN_CONNECT)) << "Tab from the port list";
  // Begins before the key, since the failed open may print while the command runs on its own
  // thread.
  testing::internal::CaptureStdout();
  Press(Qt::Key_Return);
  ASSERT_TRUE(WaitForCommand());
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(messages, QStringList{"port failed"});
  EXPECT_TRUE(d.isVisible());
}


TEST_F(Window, TheAboutAndGaugeItemsAreInTheContextMenuEverywhereInTheWindow) {
  MovraWindow& d = Open();
  struct Case {
    const char* where;
    QPoint at;  // in the window
  };
  // Gives the middle of a control in window coordinates, as geometry() is relative to the parent.
  auto centre = [&](int id) { return d.control(id)->geometry().center(); };
  const QWidget* label = d.findChild<QWidget*>("lblInterval");
  const QWidget* group = d.findChild<QWidget*>("grpChangeParameters");
  for (const Case& c : {Case{"background", QPoint(3, d.height() - 3)}, Case{"chart", centre(IDC_CHART)},
                        Case{"chart_edge", d.control(IDC_CHART)->geometry().topLeft() + QPoint(4, 4)},
                        Case{"display", centre(IDC_EDIT_VALUE)}, Case{"label", label->geometry().center()},
                        Case{"group_box", group->geometry().topLeft() + QPoint(2, group->height() - 3)}}) {
    QStringList items;
    QTimer::singleShot(100, [&] {
      if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        for (QAction* action : menu->actions()) items << action->text();
        menu->close();
      }
    });
    // Sent to the native window and not to a widget, so Qt works out what lies under the point.
    // This is how the disabled chart and the labels get tested as the mouse would meet them.
    QTest::mouseClick(d.windowHandle(), Qt::RightButton, {}, c.at);
    // Longer than the timer's 100 ms, so items is filled, or known to be empty, before it is
    // compared and goes out of scope.
    QTest::qWait(200);
    // The same four items in the same order wherever the click lands.
    EXPECT_EQ(items, (QStringList{QString::fromUtf8(kAboutMenuText), QString::fromUtf8(kGaugeMenuText),
                                  QString::fromUtf8(kPublishMenuText), QString::fromUtf8(kFindMenuText)}))
        << c.where;
  }
}

// What a right click at `at` in w opens (through the window, as the
// mouse does: the menu opens as the button goes down, and the button comes
// up over it): the menu's actions as they stand, the menu then left to
// `then` (none: closed with Esc).
struct OpenedMenu {
  QStringList texts;       // separators as ""
  QStringList enabledKeys; // the enabled actions' shortcuts, as shown after their tab ("Ctrl+V")
  int enabled = 0;         // actions that are no separator
};
OpenedMenu RightClick(QWidget* w, QPoint at, std::function<void(QMenu&)> then = {}) {
  OpenedMenu opened;
  bool seen = false, released = false;
  // Runs while the menu is open, perhaps inside the mousePress below, which may not return before
  // the menu closes. That is why the timer is set first.
  QTimer::singleShot(100, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    seen = true;
    // The button comes up over the open menu and must not close it or pick an item. The flag stops
    // a second release further down.
    QTest::mouseRelease(w, Qt::RightButton, {}, at);
    released = true;
    for (QAction* action : menu->actions()) {
      opened.texts << (action->isSeparator() ? QString() : action->text());
      // Greyed items keep their place in texts but count neither as enabled nor among the keys.
      if (action->isSeparator() || !action->isEnabled()) continue;
      ++opened.enabled;
      // Qt puts the shortcut behind a tab in the item's text: "&Undo\tCtrl+Z" gives "Ctrl+Z".
      if (const qsizetype tab = action->text().indexOf('\t'); tab >= 0) opened.enabledKeys << action->text().mid(tab + 1);
    }
    if (then) then(*menu);
    else QTest::keyClick(menu->windowHandle(), Qt::Key_Escape);
  });
  QTest::mousePress(w, Qt::RightButton, {}, at);
  if (!released) QTest::mouseRelease(w, Qt::RightButton, {}, at);
  // Needs a menu that was seen and is gone again, so a `then` that leaves its menu open fails here
  // as well.
  EXPECT_TRUE(QTest::qWaitFor([&] { return seen && !QApplication::activePopupWidget(); }, 1000)) << "no menu";
  return opened;
}

// The edit fields and the lists' edit fields: their own edit menu, with the
// window's items after it; a pick there does what it does in the window's.
TEST_F(Window, EveryEditAndListGivesItsEditMenuAndTheWindowsItems) {
  MovraWindow& d = Open();
  // Qt greys Paste while the clipboard is empty, so without a text the check for Ctrl+V would
  // fail.
  QApplication::clipboard()->setText("777");
  QStringList windowItems;  // as the window's own menu gives them now
  for (const MenuItem& item : kWindowMenu) windowItems << QString::fromStdString(d.dialog().MenuState(item).text);
  for (int id : {IDC_COMBO_PORT, IDC_COMBO_BAUD, IDC_COMBO_PARITY, IDC_EDIT_ADDRESS, IDC_COMBO_NEWBAUD,
                 IDC_COMBO_NEWPARITY, IDC_EDIT_NEWADDRESS, IDC_EDIT_INTERVAL, IDC_COMBO_DECIMAL, IDC_BTN_CONNECT,
                 IDC_BTN_RECORD}) {
    QWidget* w = d.control(id);
    // The list's own edit field is the widget under the mouse, so the click must go there to bring
    // up the edit menu.
    if (auto* combo = qobject_cast<QComboBox*>(w)) w = combo->lineEdit();
    const OpenedMenu menu = RightClick(w, w->rect().center());
    ASSERT_GE(menu.texts.size(), windowItems.size()) << w->objectName().toStdString();
    // Compares the tail of the menu. What stands before it is Qt's edit menu, whose length this
    // test leaves open.
    EXPECT_EQ(menu.texts.mid(menu.texts.size() - windowItems.size()), windowItems)
        << d.control(id)->objectName().toStdString();
    if (qobject_cast<QLineEdit*>(w)) {
      EXPECT_TRUE(menu.enabledKeys.contains("Ctrl+V")) << "paste: " << d.control(id)->objectName().toStdString();
      EXPECT_EQ(menu.texts[menu.texts.size() - windowItems.size() - 1], "") << "a separator before the window's items";
    } else {
      // A button has no edit menu, so the window's items are the whole of it, with no separator in
      // front.
      EXPECT_EQ(menu.texts, windowItems) << d.control(id)->objectName().toStdString();
    }
  }

  // 公差与统计 picked with the mouse in the interval's menu.
  QWidget* interval = d.control(IDC_EDIT_INTERVAL);
  // Clicks where the item is drawn and does not trigger the action directly, so the way through
  // the mouse is tested too.
  RightClick(interval, interval->rect().center(), [](QMenu& menu) {
    for (QAction* action : menu.actions())
      if (action->text() == QString::fromUtf8(kGaugeMenuText))
        QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(action).center());
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return d.gaugePanel().isVisible(); }, 1000));
}

// The About box from the window's menu, picked by the mouse or by its
// access key, and closed by its button or by Enter.
TEST_F(Window, TheAboutBoxOpensFromTheMenuAndClosesByItsButtonOrEnter) {
  MovraWindow& d = Open();
  struct Case {
    const char* how;
    std::function<void(QMenu&)> pick;
    std::function<void(AboutWindow&)> close;
  };
  const Case cases[] = {
      {"mouse",
       [](QMenu& menu) {
         for (QAction* action : menu.actions())
           if (action->text() == QString::fromUtf8(kAboutMenuText))
             QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(action).center());
       },
       [](AboutWindow& about) { QTest::mouseClick(about.findChild<QPushButton*>(), Qt::LeftButton); }},
      {"keys", [](QMenu& menu) { QTest::keyClick(menu.windowHandle(), Qt::Key_A); },
       [](AboutWindow& about) { QTest::keyClick(about.windowHandle(), Qt::Key_Return); }},
  };
  for (const Case& c : cases) {
    QString title;
    bool closed = false;
    // The box appears at no fixed time after the pick, so the timer keeps looking. It is started
    // before the right click because the box may run its own event loop inside that call.
    QTimer poll;  // until the box shows
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* about = qobject_cast<AboutWindow*>(QApplication::activeModalWidget());
      if (!about || !about->isVisible()) return;
      // Stopped before the waits below, which run the event loop and would otherwise let this
      // handler start a second time.
      poll.stop();
      // Keys go to the active window, so Enter must not be sent before the box has become that.
      EXPECT_TRUE(QTest::qWaitForWindowActive(about)) << c.how;
      title = about->windowTitle();
      c.close(*about);
      closed = !about->isVisible();
      // A box left open would keep its event loop running and the test would hang; closed stays
      // false, so the failure is still reported.
      if (!closed) about->reject();  // so that the test goes on
    });
    poll.start();
    RightClick(&d, QPoint(3, d.height() - 3), c.pick);
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed; }, 2000)) << c.how;
    EXPECT_EQ(title, "关于 Movra") << c.how;
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << c.how;
  }
}

// Qt's own texts follow the language: the edit menu, and the save dialog
// the panel opens (Qt's own, on this platform), in Chinese for zh_CN.
TEST_F(Window, QtsOwnMenusAndDialogsSpeakTheLanguageOfTheLocale) {
  StartSensor(12345);
  struct Case {
    QLocale locale;
    bool catalogue;  // English is Qt's own: it has none
    QString undo;    // the edit menu's first item
    QString save;    // the save dialog's button
  };
  for (const Case& c : {Case{QLocale(QLocale::Chinese, QLocale::China), true, "撤消(&U)\tCtrl+Z", "保存(&S)"},
                        Case{QLocale(QLocale::English, QLocale::UnitedStates), false, "&Undo\tCtrl+Z", "&Save"}}) {
    const std::string name = c.locale.name().toStdString();
    // Installed before the window is built, so its texts and the edit menu are made in that
    // language. English returns null here.
    QTranslator* translator = InstallQtTranslations(c.locale);
    ASSERT_EQ(translator != nullptr, c.catalogue) << name << ": qt6-translations-l10n";
    MovraWindow& d = Open();
    QWidget* interval = d.control(IDC_EDIT_INTERVAL);
    const OpenedMenu menu = RightClick(interval, interval->rect().center());
    ASSERT_FALSE(menu.texts.isEmpty()) << name;
    EXPECT_EQ(menu.texts.front(), c.undo) << name;

    ConnectToSensor();
    ASSERT_TRUE(WaitForDisplay("12.345000"));
    Press(Qt::Key_F9);
    Press(Qt::Key_F2);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d.gaugePanel()));
    QStringList buttons;
    // The save dialog is modal and holds up the click that opens it, so its buttons are read, and
    // Esc pressed, from a timer set beforehand.
    QTimer::singleShot(200, [&] {
      if (auto* box = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
        for (const QPushButton* button : box->findChildren<QPushButton*>()) buttons << button->text();
        QTest::keyClick(box->windowHandle(), Qt::Key_Escape);
      }
    });
    QTest::mouseClick(d.gaugePanel().control(IDC_GAUGE_SAVE), Qt::LeftButton);
    EXPECT_TRUE(buttons.contains(c.save)) << name << ": " << buttons.join(", ").toStdString();

    // The window goes first, then the translator, which would otherwise still be installed when
    // the English case runs and translate its texts.
    dlg.reset();
    if (translator) QCoreApplication::removeTranslator(translator);
    delete translator;
  }
}

TEST_F(Window, DuringACommandTheIntervalsMenuOffersNothingThatChangesIt) {
  StartSensor(12345);
  options.engine.settlePause = 1500ms;  // the connect holds the line this long
  MovraWindow& d = Open();
  QApplication::clipboard()->setText("777");
  TypeInto(IDC_COMBO_PORT, QString::fromStdString(sensor->portPath()));
  QTest::mouseClick(button(IDC_BTN_CONNECT), Qt::LeftButton);
  ASSERT_TRUE(d.commandRunning());
  QWidget* interval = d.control(IDC_EDIT_INTERVAL);
  const OpenedMenu menu = RightClick(interval, interval->rect().center());
  // Copy and select all (the interval's text is not selected: copy is
  // greyed), and the window's three items (About, the gauge panel and
  // publishing; find is greyed): no undo, redo, cut, paste, delete.
  EXPECT_TRUE(menu.enabledKeys.contains("Ctrl+A")) << "the menu is the edit's own";
  // Select all and the window's three enabled items. A number and not a list of names, so that any
  // further enabled item fails the test too.
  EXPECT_EQ(menu.enabled, 4) << menu.texts.join(" | ").toStdString();
  EXPECT_TRUE(menu.texts.contains(QString::fromUtf8(kGaugeMenuText)));
  // If the connect had ended before the menu was read, the items would say nothing about the time
  // during a command.
  ASSERT_TRUE(d.commandRunning()) << "the menu came after the command";
  ASSERT_TRUE(WaitForCommand());
}

TEST_F(Window, DuringACommandNoKeyChangesASettingOrClosesTheWindow) {
  StartSensor(12345);
  options.engine.settlePause = 800ms;
  MovraWindow& d = Open();
  TypeInto(IDC_COMBO_PORT, QString::fromStdString(sensor->portPath()));
  QTest::mouseClick(button(IDC_BTN_CONNECT), Qt::LeftButton);
  ASSERT_TRUE(d.commandRunning());
  // Greying the focused button makes Qt pass the focus on, and the interval is the one setting
  // still enabled. Typed keys would then land in it unnoticed.
  EXPECT_NE(d.focusWidget(), d.control(IDC_EDIT_INTERVAL)) << "the focus does not fall into the interval";
  Press(Qt::Key_Tab);
  EXPECT_NE(d.focusWidget(), d.control(IDC_EDIT_INTERVAL)) << "nor does Tab take it there";
  Type("9");
  Press(Qt::Key_Return);
  Press(Qt::Key_Escape);
  EXPECT_EQ(get<QLineEdit>(IDC_EDIT_INTERVAL)->text(), "50");
  ASSERT_TRUE(WaitForCommand());
  // Time for a key that was held back during the command to take effect after all.
  QTest::qWait(100);
  EXPECT_TRUE(d.isVisible()) << "Enter and Esc during the command closed the window";
  EXPECT_EQ(d.focusWidget(), d.control(IDC_BTN_CONNECT)) << "the focus is back where it was";
  EXPECT_EQ(d.engine().intervalMs(), 50);
}

TEST_F(Window, DuringACommandTheIntervalClickedIntoTakesNoKeyAndAfterItDoes) {
  StartSensor(12345);
  options.engine.settlePause = 1500ms;  // the connect holds the line this long
  MovraWindow& d = Open();
  auto* interval = get<QLineEdit>(IDC_EDIT_INTERVAL);
  QApplication::clipboard()->setText("777");
  TypeInto(IDC_COMBO_PORT, QString::fromStdString(sensor->portPath()));
  QTest::mouseClick(button(IDC_BTN_CONNECT), Qt::LeftButton);
  ASSERT_TRUE(d.commandRunning());
  QTest::qWait(200);  // well into the connect
  // A deliberate click may give the interval the focus, unlike the automatic move or Tab. What it
  // must not do is let keys through.
  QTest::mouseClick(interval, Qt::LeftButton);
  ASSERT_TRUE(interval->hasFocus()) << "the interval, a record's setting, stays enabled";
  struct Way {
    const char* name;
    std::function<void()> keys;
  };
  // Four ways to change a text, each checked by itself against the unchanged "50". The clipboard
  // holds 777, so the paste would show.
  for (const Way& w : {Way{"typed", [] { Type("999"); }},
                       Way{"pasted", [] { Press(Qt::Key_V, Qt::ControlModifier); }},
                       Way{"cut", [] { Press(Qt::Key_A, Qt::ControlModifier), Press(Qt::Key_X, Qt::ControlModifier); }},
                       Way{"deleted", [] { Press(Qt::Key_End), Press(Qt::Key_Backspace); }}}) {
    w.keys();
    EXPECT_EQ(interval->text(), "50") << w.name;
  }
  ASSERT_TRUE(d.commandRunning()) << "the keys came after the command";
  ASSERT_TRUE(WaitForCommand());
  EXPECT_EQ(d.focusWidget(), interval) << "the focus stays where the operator put it";
  // The counterpart: the same field takes typing again once the command is over, so the block does
  // not outlast it.
  TypeInto(interval, "999");
  EXPECT_EQ(interval->text(), "999");
}

TEST_F(Window, AReadingRedrawsOnlyWhatChanged) {
  MovraWindow& d = Open();
  auto* chart = qobject_cast<StripChart*>(d.control(IDC_CHART));
  auto* value = qobject_cast<ReadingDisplay*>(d.control(IDC_EDIT_VALUE));
  // Lets the first full paint pass before the counters go on, since it would be counted otherwise.
  QTest::qWait(100);  // the first paint
  PaintCounter chartPaints, valuePaints;
  chart->installEventFilter(&chartPaints);
  value->installEventFilter(&valuePaints);
  History h{};
  auto show = [&](const char* text) {
    ShownReading r;
    r.text = text;
    r.history = h;
    // Hands in a reading directly through the view interface, with no sensor or polling, so each
    // repaint belongs to a known call.
    static_cast<IDialogView&>(d).ShowReading(r);
    QTest::qWait(50);
  };
  show("");  // the flat line again, no text yet
  EXPECT_EQ(chartPaints.paints, 0) << "the same 50 points drew again";
  EXPECT_EQ(valuePaints.paints, 0);

  // The last element of the history is the newest reading and is drawn at x = 0, the left end of
  // the line.
  h[49] = 10.0;  // the newest reading, at x = 0
  show("10.000000");
  EXPECT_EQ(chartPaints.paints, 1);
  EXPECT_EQ(valuePaints.paints, 1);
  const QRect plot = chart->axisRect()->rect();
  const QRect redrawn = chart->lastRepaint();
  EXPECT_TRUE(plot.contains(redrawn)) << "the axes and labels stay as drawn";
  // From 0 to 10 is a fifth of the 50 units shown, so even with the pen's width added the area
  // stays well under half.
  EXPECT_LT(redrawn.height(), plot.height() / 2) << "a line from 0 to 10 spans less than half of -25..25";
  // Rows count downwards, so the upper edge of the area is at the value 10. The 2 pixels here and
  // below make room for half of the 5 pixel pen on either side of the line's middle.
  EXPECT_LE(redrawn.top(), static_cast<int>(chart->m_leftAxis->coordToPixel(10.0)) - 2);
  EXPECT_GE(redrawn.bottom(), static_cast<int>(chart->m_leftAxis->coordToPixel(0.0)) + 2);

  show("10.000000");  // a steady reading: the same text, the same line
  // The counts are those from before: an unchanged reading costs no repaint of either widget.
  EXPECT_EQ(chartPaints.paints, 1);
  EXPECT_EQ(valuePaints.paints, 1);
  EXPECT_EQ(value->text(), "10.000000");
}

}  // namespace
}  // namespace movra::ui
