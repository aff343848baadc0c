// SPDX-License-Identifier: GPL-3.0-or-later
#include "movra_dlg.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <algorithm>
#include <cmath>
#include <utility>

#include "about_dlg.h"
#include "dialog_template.h"
#include "dialog_units.h"
#include "port_list.h"

namespace movra::ui {
namespace {

const char* const kBauds[] = {"9600", "19200", "38400"};
const char* const kPresets[] = {"None,2停止位", "Odd,1停止位", "Even,1停止位"};

void ShowMessageBox(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, parent);
  box.exec();
}

// Arial, or the nearest sans, as Windows makes it from a height of 60, an
// average character width of 20 and weight 1000. A positive height is the
// character cell's, internal leading included (ascent + descent), so the em
// is smaller than 60 px: about 52 px with Arial's metrics.
QFont MakeDisplayFont() {
  constexpr int kCell = 60;          // px
  constexpr int kAverageWidth = 20;  // px
  QFont font(QStringLiteral("Arial"));
  font.setStyleHint(QFont::SansSerif);
  font.setWeight(static_cast<QFont::Weight>(1000));  // the top of Qt 6's scale, as of the original's
  auto cell = [&font](int em) {
    font.setPixelSize(em);
    return QFontMetrics(font).height();
  };
  // The largest em whose cell is at most 60 px, from the estimate; hinting
  // rounds each size's cell on its own.
  int em = std::max(1, kCell * kCell / std::max(1, cell(kCell)));
  while (em > 1 && cell(em) > kCell) --em;
  while (cell(em + 1) <= kCell) ++em;
  font.setPixelSize(em);

  // Narrowed to the average width. The width moves in steps (whole pixels
  // of the scaled em), so take the stretch that comes nearest to 20.
  const double average = QFontMetricsF(font).averageCharWidth();
  if (average > 0) {
    const int estimate = static_cast<int>(std::lround(100.0 * kAverageWidth / average));
    int best = estimate;
    double bestError = HUGE_VAL;
    for (int stretch = std::max(1, estimate - 8); stretch <= std::min(4000, estimate + 8); ++stretch) {
      font.setStretch(stretch);
      const double error = std::abs(QFontMetricsF(font).averageCharWidth() - kAverageWidth);
      if (error < bestError) bestError = error, best = stretch;
    }
    font.setStretch(std::clamp(best, 1, 4000));
  }
  return font;
}

}  // namespace

CMovraDlg::CMovraDlg(QWidget* parent) : CMovraDlg(Options{}, parent) {}

CMovraDlg::CMovraDlg(Options options, QWidget* parent) : QDialog(parent), m_options(std::move(options)) {
  if (!m_options.showMessage) m_options.showMessage = ShowMessageBox;
  m_hIcon = QApplication::windowIcon();
  setWindowTitle(QStringLiteral("光栅接触式位移单传感器软件V1.2"));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  setSizeGripEnabled(false);
  CreateControls();
  OnInitDialog();
}

CMovraDlg::~CMovraDlg() { OnClose(); }

void CMovraDlg::CreateControls() {
  const QFont font = DialogFont();
  setFont(font);
  const DialogUnits units(font);
  QWidget* previous = nullptr;
  QGroupBox* group = nullptr;
  for (const ControlSpec& c : MainDialogTemplate()) {
    const QString text = c.text ? QString::fromUtf8(c.text) : QString();
    QRect r = units.rect(c.x, c.y, c.w, c.h);
    QWidget* w = nullptr;
    bool closed = c.disabled;  // to the operator
    switch (c.kind) {
      case ControlKind::ComboBox:
        w = new DropDownBox(this);
        r.setHeight(units.y(12));  // the closed box; the template's height is the old list height
        break;
      case ControlKind::PushButton: {
        auto* button = new QPushButton(text, this);
        button->setAutoDefault(false);
        button->setDefault(false);
        w = button;
        break;
      }
      case ControlKind::Edit:
        if (c.disabled) {
          w = new ReadingDisplay(this);  // closed to the operator by itself
          closed = false;
        } else {
          w = new QLineEdit(this);
        }
        break;
      case ControlKind::GroupBox:
        w = group = new QGroupBox(text, this);
        break;
      case ControlKind::Label:
        w = new QLabel(text, this);
        break;
      case ControlKind::Chart:
        w = m_chart = new StripChart(this);
        break;
      case ControlKind::Bitmap: {
        auto* bitmap = new QLabel(this);
        bitmap->setPixmap(QPixmap(QStringLiteral(":/res/bitmap130.bmp")));
        w = bitmap;
        break;
      }
      case ControlKind::Icon:
        continue;
    }
    w->setObjectName(QString::fromLatin1(c.name));
    w->setProperty("controlId", c.id);
    w->setGeometry(r);
    if (closed) w->setEnabled(false);
    if (c.hidden) w->hide();
    if (w->focusPolicy() != Qt::NoFocus && w->isEnabled()) {
      if (previous) setTabOrder(previous, w);
      previous = w;
    }
  }
  if (group) group->lower();  // a frame behind the controls it surrounds

  auto find = [this](const char* name) { return findChild<QWidget*>(QString::fromLatin1(name)); };
  m_cbPort = static_cast<DropDownBox*>(find("m_cbPort"));
  m_cbBaud = static_cast<DropDownBox*>(find("m_cbBaud"));
  m_cbParity = static_cast<DropDownBox*>(find("m_cbParity"));
  m_edAddress = static_cast<QLineEdit*>(find("m_edAddress"));
  m_cbNewBaud = static_cast<DropDownBox*>(find("m_cbNewBaud"));
  m_cbNewParity = static_cast<DropDownBox*>(find("m_cbNewParity"));
  m_edInterval = static_cast<QLineEdit*>(find("m_edInterval"));
  m_edNewAddress = static_cast<QLineEdit*>(find("m_edNewAddress"));
  m_edValue = static_cast<ReadingDisplay*>(find("m_edValue"));
  m_btnRecord = static_cast<QPushButton*>(find("m_btnRecord"));
  m_cbDecimal = static_cast<DropDownBox*>(find("m_cbDecimal"));

  // The window may be resized and maximised; no control moves with it.
  resize(units.x(kMainDialogWidth), units.y(kMainDialogHeight));
}

QWidget* CMovraDlg::control(int id) const {
  for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (w->property("controlId").toInt() == id && id != -1) return w;
  return nullptr;
}

void CMovraDlg::OnInitDialog() {
  setWindowIcon(m_hIcon);

  // Sorted each time the list drops down; the first port is selected once.
  m_cbPort->SetItemSource([source = m_options.listPorts] {
    return source ? SortedPortNames(source()) : ListSerialPorts();
  });
  m_cbPort->setCurrentIndex(m_cbPort->count() == 0 ? -1 : 0);

  // The engine starts both workers, idle until the operator acts.
  ReadingBridge::Handlers handlers;
  handlers.reading = [this](const QString& text, const History& history) { ShowReading(text, history); };
  handlers.stale = [this](bool stale, WallClock::time_point since) { m_edValue->ShowStale(stale, since); };
  handlers.recordFailed = [this](const QString&, const QString&) { OnRecordFailed(); };
  m_bridge = std::make_unique<ReadingBridge>(this, std::move(handlers));
  m_engine = std::make_unique<MonitorEngine>(m_bridge.get(), m_options.engine);

  m_edInterval->setText(QStringLiteral("50"));
  m_engine->SetIntervalText("50");
  connect(m_edInterval, &QLineEdit::textChanged, this,
          [this](const QString& text) { m_engine->SetIntervalText(text.toStdString()); });

  // A flat line at 0 from x = 0 to x = 49.
  const History flat{};
  m_chart->SetPoints(kHistoryX.data(), flat.data(), kHistorySize);

  for (DropDownBox* list : {m_cbBaud, m_cbNewBaud}) {
    for (const char* baud : kBauds) list->addItem(QString::fromUtf8(baud));
    list->setCurrentIndex(2);
  }
  for (DropDownBox* list : {m_cbParity, m_cbNewParity}) {
    for (const char* preset : kPresets) list->addItem(QString::fromUtf8(preset));
    list->setCurrentIndex(0);
  }
  m_edAddress->setText(QStringLiteral("1"));
  m_edNewAddress->setText(QStringLiteral("1"));
  m_cbDecimal->addItem(QStringLiteral("千分"));
  m_cbDecimal->addItem(QStringLiteral("万分"));
  m_cbDecimal->setCurrentIndex(0);
  m_engine->SetResolution(0);

  m_displayFont = MakeDisplayFont();
  m_edValue->setFont(m_displayFont);

  auto button = [this](int id) { return static_cast<QPushButton*>(control(id)); };
  connect(button(IDC_BTN_CONNECT), &QPushButton::clicked, this, &CMovraDlg::OnBnClickedConnect);
  connect(button(IDC_BTN_CHANGEBAUD), &QPushButton::clicked, this, &CMovraDlg::OnBnClickedChangeBaud);
  connect(button(IDC_BTN_CHANGEPARITY), &QPushButton::clicked, this, &CMovraDlg::OnBnClickedChangeParity);
  connect(button(IDC_BTN_CHANGEADDRESS), &QPushButton::clicked, this, &CMovraDlg::OnBnClickedChangeAddress);
  connect(m_btnRecord, &QPushButton::clicked, this, &CMovraDlg::OnBnClickedRecord);
  connect(button(IDC_BTN_ZERO), &QPushButton::clicked, this, &CMovraDlg::OnBnClickedZero);
  // The operator's pick only (the list, arrow keys, the wheel): never a
  // typed text, and never the program's own selection.
  connect(m_cbDecimal, &QComboBox::activated, this, &CMovraDlg::OnCbnSelchangeDecimal);

  m_cbPort->setFocus();
}

void CMovraDlg::ShowReading(const QString& text, const History& history) {
  m_edValue->ShowReading(text);
  m_chart->SetPoints(kHistoryX.data(), history.data(), kHistorySize);
}

void CMovraDlg::Message(const QString& text) {
  if (m_closed || m_closeRequest) return;  // the operator has closed the window
  m_messageQueue << text;
  ShowQueuedMessages();
}

void CMovraDlg::ShowQueuedMessages() {
  // A box asked for while one is open (a command's result arriving under
  // "address in 1~255") waits for it.
  if (m_showingMessage) return;
  m_showingMessage = true;
  while (!m_messageQueue.isEmpty() && !m_closed) {
    const QString text = m_messageQueue.takeFirst();
    UpdateCursor();
    m_options.showMessage(this, text);
  }
  m_showingMessage = false;
  UpdateCursor();
}

void CMovraDlg::ShowMessages(const CommandResult& result) {
  for (const std::string& text : result.messages) Message(QString::fromStdString(text));
}

void CMovraDlg::UpdateCursor() {
  // The wait cursor while a command runs; a message box takes the arrow.
  if (!m_commands.running()) {
    if (m_cursorSet) QApplication::restoreOverrideCursor();
    m_cursorSet = false;
    return;
  }
  const Qt::CursorShape shape = m_showingMessage ? Qt::ArrowCursor : Qt::WaitCursor;
  if (m_cursorSet) {
    QApplication::changeOverrideCursor(shape);
  } else {
    QApplication::setOverrideCursor(shape);
    m_cursorSet = true;
  }
}

void CMovraDlg::SetCommandControlsEnabled(bool enabled) {
  // Everything that starts a command or that one reads; the interval, the
  // display and the chart stay as they are.
  for (QWidget* w : std::initializer_list<QWidget*>{m_cbPort, m_cbBaud, m_cbParity, m_edAddress, m_cbNewBaud,
                                                    m_cbNewParity, m_edNewAddress, m_cbDecimal, m_btnRecord})
    w->setEnabled(enabled);
  for (int id : {IDC_BTN_CONNECT, IDC_BTN_ZERO, IDC_BTN_CHANGEBAUD, IDC_BTN_CHANGEPARITY, IDC_BTN_CHANGEADDRESS})
    control(id)->setEnabled(enabled);
}

void CMovraDlg::RunCommand(CommandThread::Work work) {
  if (m_closed || m_commands.running()) return;
  m_focusBeforeCommand = focusWidget();
  if (!m_commands.Start(std::move(work))) return;
  SetCommandControlsEnabled(false);
  UpdateCursor();
}

void CMovraDlg::EndCommand() {
  SetCommandControlsEnabled(true);
  // Disabling the focused control moved the focus on; give it back.
  if (m_focusBeforeCommand && m_focusBeforeCommand->isEnabled()) m_focusBeforeCommand->setFocus();
  UpdateCursor();
  if (m_closeRequest) done(*std::exchange(m_closeRequest, std::nullopt));
}

void CMovraDlg::OnBnClickedConnect() {
  const std::string port = m_cbPort->currentText().toStdString();
  const int baud = SelectedPosition(m_cbBaud), parity = SelectedPosition(m_cbParity);
  const std::string address = m_edAddress->text().toStdString();
  RunCommand([this, port, baud, parity, address]() -> CommandThread::Finish {
    // Each message is posted the moment it arises: "address in 1~255" while
    // the port is still being opened.
    m_engine->Connect(port, baud, parity, address, [this](const std::string& text) {
      QMetaObject::invokeMethod(
          this, [this, text = QString::fromStdString(text)] { Message(text); }, Qt::QueuedConnection);
    });
    return [this] { EndCommand(); };
  });
}

void CMovraDlg::OnBnClickedZero() {
  if (!m_engine->connected()) return;
  RunCommand([this]() -> CommandThread::Finish {
    m_engine->Zero();
    return [this] { EndCommand(); };
  });
}

void CMovraDlg::OnBnClickedChangeBaud() {
  if (!m_engine->connected()) return;
  const int position = SelectedPosition(m_cbNewBaud);
  RunCommand([this, position]() -> CommandThread::Finish {
    const CommandResult result = m_engine->ChangeBaud(position);
    return [this, result] {
      if (result.baudSelection) m_cbBaud->setCurrentIndex(*result.baudSelection);
      EndCommand();
    };
  });
}

void CMovraDlg::OnBnClickedChangeParity() {
  if (!m_engine->connected()) return;
  const int position = SelectedPosition(m_cbNewParity);
  RunCommand([this, position]() -> CommandThread::Finish {
    const CommandResult result = m_engine->ChangeParity(position);
    return [this, result] {
      if (result.paritySelection) m_cbParity->setCurrentIndex(*result.paritySelection);
      EndCommand();
    };
  });
}

void CMovraDlg::OnBnClickedChangeAddress() {
  if (!m_engine->connected()) return;
  const std::string text = m_edNewAddress->text().toStdString();
  RunCommand([this, text]() -> CommandThread::Finish {
    const CommandResult result = m_engine->ChangeAddress(text);
    return [this, result] {
      if (result.addressText) m_edAddress->setText(QString::fromStdString(*result.addressText));
      EndCommand();
      ShowMessages(result);
    };
  });
}

void CMovraDlg::OnBnClickedRecord() {
  const RecordToggle toggle = m_engine->ToggleRecording();
  if (!toggle.message.empty()) Message(QString::fromStdString(toggle.message));
  m_btnRecord->setText(toggle.recording ? QStringLiteral("停止记录") : QStringLiteral("记录"));
}

void CMovraDlg::OnRecordFailed() {
  // The engine has ended the recording: the caption says so before the box.
  m_btnRecord->setText(m_engine->recording() ? QStringLiteral("停止记录") : QStringLiteral("记录"));
  Message(QString::fromLatin1(kMsgRecordFailed));
}

void CMovraDlg::OnCbnSelchangeDecimal() { m_engine->SetResolution(m_cbDecimal->currentIndex()); }

void CMovraDlg::OnSysCommand(unsigned nID) {
  if ((nID & 0xFFF0u) == IDM_ABOUTBOX) {
    CAboutDlg about(this);
    about.exec();
  }
}

void CMovraDlg::contextMenuEvent(QContextMenuEvent* event) {
  // Linux gives the window no system menu of its own: the About item lives
  // in the dialog's context menu instead.
  QMenu menu(this);
  QAction* about = menu.addAction(QStringLiteral("关于 Movra(&A)..."));
  about->setData(IDM_ABOUTBOX);
  if (menu.exec(event->globalPos()) == about) OnSysCommand(IDM_ABOUTBOX);
}

void CMovraDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
      button->click();
    } else {
      accept();  // the OK command: Enter where no push button has the focus
    }
    return;
  }
  QDialog::keyPressEvent(event);  // Esc: reject
}

void CMovraDlg::OnClose() {
  if (m_closed) return;
  m_closed = true;
  m_messageQueue.clear();
  m_commands.Wait();  // the command under way ends first; its results are not shown
  if (m_engine) m_engine->Stop();
  if (m_cursorSet) QApplication::restoreOverrideCursor();
  m_cursorSet = false;
}

void CMovraDlg::done(int result) {
  if (m_commands.running() && !m_closed) {
    // Esc, Enter or the close box during a command: the window stops once
    // the command is over, and keeps painting meanwhile.
    m_closeRequest = result;
    return;
  }
  OnClose();
  QDialog::done(result);
}

}  // namespace movra::ui
