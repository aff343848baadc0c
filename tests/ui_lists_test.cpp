// SPDX-License-Identifier: GPL-3.0-or-later
// The drop-down lists: the port list read again as it drops down, every
// item shown whole, the start of a text shown, and typed texts read exactly
// as typed.
#include <QAbstractItemView>
#include <QApplication>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolTip>
#include <QWheelEvent>

#include "line_settings.h"
#include "ui_fixture.h"

namespace movra::ui {
namespace {

// Exercises the window's drop-down lists by mouse, keys and wheel, and compares what a list shows
// with its current index, with what the handlers read through Selection, and with what reaches the
// engine or the sensor. A picked item and a typed text are told apart throughout, since a typed
// text may be no item at all. The port list takes its items from the fixture's ports, which a test
// may change while the window is open; the other lists come from fixed tables.
const int kLists[] = {IDC_COMBO_PORT,    IDC_COMBO_BAUD,      IDC_COMBO_PARITY,
                      IDC_COMBO_NEWBAUD, IDC_COMBO_NEWPARITY, IDC_COMBO_DECIMAL};

// How many items a settings list holds: its table's rows.
int TableRows(int id) {
  switch (id) {
    case IDC_COMBO_BAUD:
    case IDC_COMBO_NEWBAUD: return static_cast<int>(std::size(kBaudRates));
    case IDC_COMBO_PARITY:
    case IDC_COMBO_NEWPARITY: return static_cast<int>(std::size(kParityPresets));
    case IDC_COMBO_DECIMAL: return static_cast<int>(std::size(kResolutions));
    // The port list has no table. A count is never -1, so a caller that forgets to treat it apart
    // fails instead of passing by chance.
    default: return -1;
  }
}

QStringList Items(const QComboBox* combo) {
  QStringList items;
  for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
  return items;
}

TEST_F(Window, ThePortListIsReadAgainEachTimeItDropsDown) {
  Open();
  auto* portList = list(IDC_COMBO_PORT);
  ASSERT_EQ(Items(portList), (QStringList{"ttyS1", "ttyUSB0"}));

  // A typed name stays as typed, cursor and all.
  TypeInto(portList, "ttyX");
  // Home and two steps to the right put the cursor at 2, inside the four letters of "ttyX". A
  // refill that set the text anew would move it, which the check below would catch.
  Press(Qt::Key_Home);
  Press(Qt::Key_Right);
  Press(Qt::Key_Right);
  // Given out of order on purpose: the list must come back sorted, with ttyACM0 first.
  ports = QStringList{"ttyUSB0", "ttyS1", "ttyACM0"};  // plugged in after start-up
  DropDown(portList);
  EXPECT_EQ(Items(portList), (QStringList{"ttyACM0", "ttyS1", "ttyUSB0"}));
  EXPECT_EQ(portList->currentText(), "ttyX");
  EXPECT_EQ(portList->currentIndex(), -1);
  EXPECT_EQ(portList->lineEdit()->cursorPosition(), 2);
  Press(Qt::Key_Escape);
  // The popup must be gone before the next Pick opens the list again.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !portList->view()->isVisible(); }, 1000));

  // A selected port stays selected where it now stands; one that went
  // away keeps its text, with no selection.
  Pick(portList, 2);
  ASSERT_EQ(portList->currentText(), "ttyUSB0");
  // ttyUSB0 moves from row 2 to row 0, so the selection has to follow the name. Keeping the row
  // number would point past the end of a list of two.
  ports = QStringList{"ttyUSB0", "ttyUSB1"};
  DropDown(portList);
  EXPECT_EQ(portList->currentIndex(), 0);
  EXPECT_EQ(portList->currentText(), "ttyUSB0");
  Press(Qt::Key_Escape);
  // With the selected port gone the index must be -1, while the text stays, so the operator still
  // sees which port was meant.
  ports = QStringList{"ttyUSB1"};
  DropDown(portList);
  EXPECT_EQ(portList->currentIndex(), -1);
  EXPECT_EQ(portList->currentText(), "ttyUSB0");
  Press(Qt::Key_Escape);
}

TEST_F(Window, EveryListShowsAllItsItemsWhole) {
  // Set before Open. The long name is the hard case, as the popup has to be wide enough for it.
  ports = QStringList{"ttyS1", "ttyUSB0", "ttyUSB1", "/dev/serial/by-id/usb-FTDI_FT232R-if00"};
  MovraWindow& d = Open();
  for (int id : kLists) {
    auto* combo = list(id);
    QAbstractItemView* view = DropDown(combo);
    ASSERT_TRUE(view->isVisible()) << id;
    EXPECT_FALSE(view->verticalScrollBar()->isVisible()) << id;
    const QRect viewport = view->viewport()->rect();
    for (int row = 0; row < combo->count(); ++row) {
      const QModelIndex index = view->model()->index(row, 0);
      const QRect item = view->visualRect(index);
      EXPECT_TRUE(viewport.contains(item)) << id << " row " << row;
      // A row narrower than its size hint would have its text cut, so the hint must fit the row's
      // width as well as the row fitting the viewport.
      EXPECT_LE(view->sizeHintForIndex(index).width(), item.width())
          << id << ": " << combo->itemText(row).toStdString() << " is cut";
    }
    Press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isVisible(); }, 1000)) << id;
  }
  // The loop above would pass without a single check on an empty list; this makes sure that the
  // baud list at least is filled.
  EXPECT_EQ(list(IDC_COMBO_BAUD)->count(), TableRows(IDC_COMBO_BAUD));
  (void)d;
}

TEST_F(Window, APickedItemAndAFinishedTextShowTheirStart) {
  MovraWindow& d = Open();
  auto* parity = list(IDC_COMBO_PARITY);
  // The second pick of row 2 changes no index, so Qt sends no index-changed signal. The cursor
  // must go back to the start all the same.
  for (int row : {2, 2}) {  // a new item, then the same again
    Pick(parity, row);
    EXPECT_EQ(parity->currentText(), "Even,1停止位");
    EXPECT_EQ(parity->lineEdit()->cursorPosition(), 0);
  }

  auto* portList = list(IDC_COMBO_PORT);
  TypeInto(portList, "/dev/serial/by-id/usb-x");
  EXPECT_EQ(portList->lineEdit()->cursorPosition(), 23) << "while typing the cursor follows";
  // Clicking another field takes the focus away and so finishes the text. The cursor goes from 23,
  // the length of the text, to 0.
  QTest::mouseClick(d.control(IDC_EDIT_INTERVAL), Qt::LeftButton);
  EXPECT_EQ(portList->currentText(), "/dev/serial/by-id/usb-x");
  EXPECT_EQ(portList->lineEdit()->cursorPosition(), 0);
  const QRect cursor = portList->lineEdit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
  // The centre is tested and not the whole rectangle, as at position 0 the cursor's box may reach
  // past the field's edge.
  EXPECT_TRUE(portList->lineEdit()->rect().contains(cursor.center())) << "the start is in view";
}

TEST_F(Window, TypedTextsReadAsTypedAndOthersAsNoSelection) {
  ports = QStringList{"ttyS1", "ttyUSB0", "ttyUSB10"};
  MovraWindow& d = Open();
  struct Case {
    int id;
    QString typed;
    int position;  // as the handlers read it
  };
  // Most of these are near misses: "ttyUSB1" is the beginning of "ttyUSB10", "19" fits no rate in
  // full, and "odd" differs from its item in case alone. The two full matches, "9600" and the Even
  // item, must read as rows 0 and 2.
  for (const Case& c : {Case{IDC_COMBO_PORT, "ttyUSB1", -1}, Case{IDC_COMBO_NEWBAUD, "1", -1},
                        Case{IDC_COMBO_BAUD, "19", -1}, Case{IDC_COMBO_BAUD, "9600", 0},
                        Case{IDC_COMBO_PARITY, "O", -1}, Case{IDC_COMBO_PARITY, "odd,1停止位", -1},
                        Case{IDC_COMBO_NEWPARITY, "Even,1停止位", 2}, Case{IDC_COMBO_DECIMAL, "万", -1}}) {
    auto* combo = list(c.id);
    // Taken before typing, because the combo's own index has to stay put even for a full match.
    // Typing "9600" leaves currentIndex where it was while Selection gives 0, so the handlers go
    // by the text and not by the index.
    const int selected = combo->currentIndex();
    TypeInto(combo, c.typed);
    EXPECT_EQ(combo->currentText(), c.typed) << "no completion: " << c.typed.toStdString();
    QTest::mouseClick(d.control(IDC_EDIT_INTERVAL), Qt::LeftButton);  // the focus leaves
    EXPECT_EQ(combo->currentText(), c.typed) << c.typed.toStdString();
    EXPECT_EQ(combo->currentIndex(), selected) << "no item taken up: " << c.typed.toStdString();
    EXPECT_EQ(d.dialog().Selection(c.id), c.position) << c.typed.toStdString();
    EXPECT_EQ(combo->count(), c.id == IDC_COMBO_PORT ? static_cast<int>(ports.size()) : TableRows(c.id))
        << "nothing inserted";
  }
  EXPECT_EQ(d.engine().resolution(), 0.001) << "a typed 万 does not switch the resolution";

  // The resolution follows a pick only.
  auto* decimal = list(IDC_COMBO_DECIMAL);
  TypeInto(decimal, "万分");
  QTest::mouseClick(d.control(IDC_EDIT_INTERVAL), Qt::LeftButton);
  EXPECT_EQ(d.engine().resolution(), 0.001);
  // Typing has left the index on row 0 all along, so the single Down that follows reaches row 1.
  // That is a pick, and it switches the resolution to 0.0001.
  TypeInto(decimal, "千分");  // the item again, typed: still no pick
  EXPECT_EQ(d.engine().resolution(), 0.001);
  Press(Qt::Key_Down);
  EXPECT_EQ(decimal->currentText(), "万分");
  EXPECT_EQ(d.engine().resolution(), 0.0001);
}

TEST_F(Window, ATypedBaudRateThatIsNoItemWritesCodeFFAndReopensAt38400) {
  StartSensor(12345);
  MovraWindow& d = Open();
  ConnectToSensor();
  ASSERT_TRUE(WaitForDisplay("12.345000"));
  TypeInto(IDC_COMBO_NEWBAUD, "1");
  Click(IDC_BTN_CHANGEBAUD);
  // The start of a Modbus write of one register: device 1, function 0x06, register 0x0201, value
  // 0x00FF, high bytes first. Whatever follows these six bytes in the request is not compared.
  const std::vector<std::uint8_t> write{1, 0x06, 0x02, 0x01, 0x00, 0xFF};
  bool written = false;
  // The end of the compared range is capped at the request's own length, so a shorter request is
  // not read past its end; std::equal then finds the lengths unequal and gives false.
  for (const auto& request : sensor->requests())
    written |= std::equal(write.begin(), write.end(), request.begin(), request.begin() + std::min(request.size(), write.size()));
  EXPECT_TRUE(written) << "the write of code 0xFF to register 0x0201";
  EXPECT_EQ(d.engine().baud(), 38400);
  EXPECT_EQ(list(IDC_COMBO_BAUD)->currentIndex(), -1) << "the connect list follows the new list's -1";
  // A new count, so that "3.000000" can come only from a reading made after the port was opened
  // again, and not from one left on the display.
  sensor->SetFixedCount(3000);
  EXPECT_TRUE(WaitForDisplay("3.000000")) << "still at 38400, the sensor still answers";
}

TEST_F(Window, EnterInAListEndsTheDialogWithTheTextAsTyped) {
  struct Case {
    int id;
    QString typed;  // empty: the list's text as it stands, all selected
  };
  for (const Case& c : {Case{IDC_COMBO_BAUD, ""}, Case{IDC_COMBO_PORT, "tty"}}) {
    MovraWindow& d = Open();
    auto* combo = list(c.id);
    const QString before = combo->currentText();
    // An empty typed text stands for Enter on an untouched list. The text is selected in full, and
    // Enter must not clear or replace it.
    if (c.typed.isEmpty()) {
      QTest::mouseClick(combo->lineEdit(), Qt::LeftButton);
      Press(Qt::Key_A, Qt::ControlModifier);
    } else {
      TypeInto(combo, c.typed);
    }
    Press(Qt::Key_Return);
    EXPECT_FALSE(d.isVisible()) << c.id;
    EXPECT_EQ(d.result(), QDialog::Accepted) << c.id;
    // An accepted dialog is hidden but not yet destroyed, so its lists can still be read until the
    // reset below.
    EXPECT_EQ(combo->currentText(), c.typed.isEmpty() ? before : c.typed) << c.id;
    dlg.reset();
  }
}


TEST_F(Window, AListChangesByTheWheelOnlyWithTheFocus) {
  MovraWindow& d = Open();
  auto* decimal = list(IDC_COMBO_DECIMAL);
  // Sends one notch down, -120 in Qt's eighths of a degree, straight to the list. sendEvent
  // returns when the event has been handled, so the checks can follow without a wait.
  auto wheel = [&] {
    const QPointF at = decimal->rect().center();
    QWheelEvent event(at, decimal->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(decimal, &event);
  };
  // Puts the focus in another field first, so that the first notch meets the list without it.
  QTest::mouseClick(d.control(IDC_EDIT_INTERVAL), Qt::LeftButton);
  wheel();  // passing over 小数点
  EXPECT_EQ(decimal->currentIndex(), 0);
  EXPECT_EQ(d.engine().resolution(), 0.001) << "every reading would drop tenfold";
  EXPECT_EQ(d.focusWidget(), d.control(IDC_EDIT_INTERVAL)) << "the wheel takes no focus";
  // The same notch with the focus in the list moves it one row, from 0 to 1.
  QTest::mouseClick(decimal->lineEdit(), Qt::LeftButton);
  wheel();
  EXPECT_EQ(decimal->currentText(), "万分");
  EXPECT_EQ(d.engine().resolution(), 0.0001);
}

// Each pick of 小数点 is in force at once, by the mouse as by the arrow
// keys: the display shows the sensor's count at the resolution picked.
TEST_F(Window, EachResolutionPickIsInForceAtOnceByTheMouseAndByTheArrowKeys) {
  // 12700 counts give 12.7 at 0.001 and 1.27 at 0.0001, so the display tells which resolution is
  // in force.
  StartSensor(12700);
  MovraWindow& d = Open();
  ConnectToSensor();
  ASSERT_TRUE(WaitForDisplay("12.700000"));
  auto* decimal = list(IDC_COMBO_DECIMAL);
  struct Step {
    const char* how;
    std::function<void()> act;
    double resolution;
    const char* shown;
  };
  // The order matters: Down needs the list on row 0, where the second step leaves it, and Up needs
  // row 1. The last step goes back to the mouse after the keys.
  for (const Step& s : {Step{"mouse 万分", [&] { Pick(decimal, 1); }, 0.0001, "1.270000"},
                        Step{"mouse 千分", [&] { Pick(decimal, 0); }, 0.001, "12.700000"},
                        Step{"Down", [] { Press(Qt::Key_Down); }, 0.0001, "1.270000"},
                        Step{"Up", [] { Press(Qt::Key_Up); }, 0.001, "12.700000"},
                        Step{"mouse 万分 again", [&] { Pick(decimal, 1); }, 0.0001, "1.270000"}}) {
    s.act();
    // The engine is checked with no wait, since the pick itself must set it. The display gets
    // time, as it changes with a reading.
    EXPECT_EQ(d.engine().resolution(), s.resolution) << s.how;
    EXPECT_TRUE(WaitForDisplay(s.shown)) << s.how << ": " << display().toStdString();
  }
}

// Where the template's widths cut a list's text, the mouse resting on it
// shows it whole; a text that fits shows no tooltip.
TEST_F(Window, ATextTheListCutsShowsWholeOnHover) {
  MovraWindow& d = Open();
  const QString path = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
  struct Case {
    int id;
    QString typed;  // "": the list's own text
    QString tip;    // "": none
  };
  // An empty tip means that the text fits and that hovering must show nothing. The last case has
  // markup in its text, which must appear as typed and not as bold letters.
  for (const Case& c : {Case{IDC_COMBO_PARITY, "", "None,2停止位"}, Case{IDC_COMBO_NEWPARITY, "", "None,2停止位"},
                        Case{IDC_COMBO_BAUD, "", ""}, Case{IDC_COMBO_PORT, path, path}, Case{IDC_COMBO_PORT, "ttyS1", ""},
                        Case{IDC_COMBO_PORT, "<b>ttyS1</b> and a long tail", "<b>ttyS1</b> and a long tail"}}) {
    const std::string name = d.control(c.id)->objectName().toStdString() + " " + c.typed.toStdString();
    if (!c.typed.isEmpty()) TypeInto(c.id, c.typed);
    // Moving to the window's corner and hiding any old tip makes the next move a fresh hover, so a
    // tip left from the case before is not taken for this one.
    QTest::mouseMove(&d, QPoint(3, d.height() - 3));
    QToolTip::hideText();
    QWidget* field = list(c.id)->lineEdit();
    QTest::mouseMove(field, field->rect().center());
    if (c.tip.isEmpty()) {
      // Absence can be shown only by waiting longer than a tooltip normally takes to appear.
      QTest::qWait(1200);
      EXPECT_FALSE(QToolTip::isVisible()) << name << ": " << QToolTip::text().toStdString();
    } else {
      ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 3000)) << name;
      QTextDocument shown;
      shown.setHtml(QToolTip::text());
      // If Qt would treat the tip as rich text, what the reader sees is compared. An unescaped
      // "<b>ttyS1</b>" would render as "ttyS1" and fail.
      EXPECT_EQ(Qt::mightBeRichText(QToolTip::text()) ? shown.toPlainText() : QToolTip::text(), c.tip) << name;
    }
  }
  EXPECT_EQ(list(IDC_COMBO_PARITY)->width(), d.control(IDC_BTN_CONNECT)->width()) << "the template's width stays";
}

// The connect lists and the new parity list: what a pick by the mouse or by
// the arrow keys shows is what the command reads.
TEST_F(Window, EachListsPickIsWhatItsCommandReads) {
  StartSensor(12345);
  MovraWindow& d = Open();
  TypeInto(IDC_COMBO_PORT, QString::fromStdString(sensor->portPath()));
  QTest::mouseClick(list(IDC_COMBO_BAUD)->lineEdit(), Qt::LeftButton);
  // Two steps up have to end on 9600, the first row of the table, so this relies on the list
  // starting no lower than row 2.
  Press(Qt::Key_Up);
  Press(Qt::Key_Up);
  ASSERT_EQ(list(IDC_COMBO_BAUD)->currentText(), "9600");
  Pick(IDC_COMBO_PARITY, 1);
  ASSERT_EQ(list(IDC_COMBO_PARITY)->currentText(), "Odd,1停止位");
  Click(IDC_BTN_CONNECT);
  // Both settings differ from those used for the second connect below, so they show that the
  // command read this very pick.
  EXPECT_EQ(d.engine().baud(), 9600);
  EXPECT_EQ(d.engine().parity(), ParitySettingAt(1));

  // On a pty the line's settings change nothing: the sensor answers.
  TypeInto(IDC_COMBO_BAUD, "38400");
  Pick(IDC_COMBO_PARITY, 0);
  Click(IDC_BTN_CONNECT);
  ASSERT_TRUE(WaitForDisplay("12.345000"));
  // The new parity list starts on its first item, "None,2停止位", so two steps down reach row 2, the
  // Even item. The same 2 is then expected as the sensor's code and as the engine's setting.
  QTest::mouseClick(list(IDC_COMBO_NEWPARITY)->lineEdit(), Qt::LeftButton);
  Press(Qt::Key_Down);
  Press(Qt::Key_Down);
  ASSERT_EQ(list(IDC_COMBO_NEWPARITY)->currentText(), "Even,1停止位");
  Click(IDC_BTN_CHANGEPARITY);
  EXPECT_EQ(sensor->parityCode(), 2);
  EXPECT_EQ(d.engine().parity(), ParitySettingAt(2));
  EXPECT_EQ(list(IDC_COMBO_PARITY)->currentText(), "Even,1停止位") << "the connect list follows";
}

}  // namespace
}  // namespace movra::ui
