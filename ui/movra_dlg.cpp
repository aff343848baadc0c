// SPDX-License-Identifier: GPL-3.0-or-later
#include "movra_dlg.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>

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

// Shows the wait cursor for the lifetime of the object.
struct WaitCursor {
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Arial, or the nearest sans: 60 px high, characters 20 px wide on average,
// the heaviest weight.
QFont MakeDisplayFont() {
  QFont font(QStringLiteral("Arial"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(60);
  font.setWeight(QFont::Black);
  const int average = QFontMetrics(font).averageCharWidth();
  if (average > 0) font.setStretch(std::clamp(100 * 20 / average, 1, 4000));
  return font;
}

}  // namespace

int SelectedPosition(const QComboBox* combo) {
  const int index = combo->currentIndex();
  if (index < 0 || combo->currentText() != combo->itemText(index)) return -1;
  return index;
}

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
    switch (c.kind) {
      case ControlKind::ComboBox: {
        auto* combo = new QComboBox(this);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setMaxVisibleItems(std::max(1, (r.height() - units.y(12)) / std::max(1, units.y(8))));
        r.setHeight(units.y(12));  // the closed box; the template gives the list's height
        w = combo;
        break;
      }
      case ControlKind::PushButton: {
        auto* button = new QPushButton(text, this);
        button->setAutoDefault(false);
        button->setDefault(false);
        w = button;
        break;
      }
      case ControlKind::Edit:
        w = new QLineEdit(this);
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
    if (c.disabled) w->setEnabled(false);
    if (c.hidden) w->hide();
    if (w->focusPolicy() != Qt::NoFocus && w->isEnabled()) {
      if (previous) setTabOrder(previous, w);
      previous = w;
    }
  }
  if (group) group->lower();  // a frame behind the controls it surrounds

  auto find = [this](const char* name) { return findChild<QWidget*>(QString::fromLatin1(name)); };
  m_cbPort = static_cast<QComboBox*>(find("m_cbPort"));
  m_cbBaud = static_cast<QComboBox*>(find("m_cbBaud"));
  m_cbParity = static_cast<QComboBox*>(find("m_cbParity"));
  m_edAddress = static_cast<QLineEdit*>(find("m_edAddress"));
  m_cbNewBaud = static_cast<QComboBox*>(find("m_cbNewBaud"));
  m_cbNewParity = static_cast<QComboBox*>(find("m_cbNewParity"));
  m_edInterval = static_cast<QLineEdit*>(find("m_edInterval"));
  m_edNewAddress = static_cast<QLineEdit*>(find("m_edNewAddress"));
  m_edValue = static_cast<QLineEdit*>(find("m_edValue"));
  m_btnRecord = static_cast<QPushButton*>(find("m_btnRecord"));
  m_cbDecimal = static_cast<QComboBox*>(find("m_cbDecimal"));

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

  const QStringList ports = m_options.ports ? SortedPortNames(*m_options.ports) : ListSerialPorts();
  m_cbPort->addItems(ports);
  m_cbPort->setCurrentIndex(ports.isEmpty() ? -1 : 0);

  // The engine starts both workers, idle until the operator acts.
  m_bridge = std::make_unique<ReadingBridge>(this, [this](const QString& text, const History& history) {
    ShowReading(text, history);
  });
  m_engine = std::make_unique<MonitorEngine>(m_bridge.get(), m_options.engine);

  m_edInterval->setText(QStringLiteral("50"));
  m_engine->SetIntervalText("50");
  connect(m_edInterval, &QLineEdit::textChanged, this,
          [this](const QString& text) { m_engine->SetIntervalText(text.toStdString()); });

  // A flat line at 0 from x = 0 to x = 49.
  const History flat{};
  m_chart->SetPoints(kHistoryX.data(), flat.data(), kHistorySize);

  for (QComboBox* list : {m_cbBaud, m_cbNewBaud}) {
    for (const char* baud : kBauds) list->addItem(QString::fromUtf8(baud));
    list->setCurrentIndex(2);
  }
  for (QComboBox* list : {m_cbParity, m_cbNewParity}) {
    for (const char* preset : kPresets) list->addItem(QString::fromUtf8(preset));
    list->setCurrentIndex(0);
  }
  m_edAddress->setText(QStringLiteral("1"));
  m_edNewAddress->setText(QStringLiteral("1"));
  m_cbDecimal->addItem(QStringLiteral("千分"));
  m_cbDecimal->addItem(QStringLiteral("万分"));
  m_cbDecimal->setCurrentIndex(0);
  m_engine->SetResolution(0);

  // A choice wider than its field shows its start, as the operator reads it.
  for (QComboBox* list : findChildren<QComboBox*>()) {
    list->lineEdit()->setCursorPosition(0);
    connect(list, &QComboBox::currentIndexChanged, list, [list] { list->lineEdit()->setCursorPosition(0); });
  }

  m_displayFont = MakeDisplayFont();
  m_edValue->setFont(m_displayFont);

  auto button = [this](int id) { return static_cast<QPushButton*>(control(id)); };
  connect(button(IDC_BTN_CONNECT), &QPushButton::clicked, this, &CMovraDlg::OnBnClickedConnect);
  connect(button(IDC_BTN_CHANGEBAUD), &QPushButton::clicked, this, &CMovraDlg::OnBnClickedChangeBaud);
  connect(button(IDC_BTN_CHANGEPARITY), &QPushButton::clicked, this, &CMovraDlg::OnBnClickedChangeParity);
  connect(button(IDC_BTN_CHANGEADDRESS), &QPushButton::clicked, this, &CMovraDlg::OnBnClickedChangeAddress);
  connect(m_btnRecord, &QPushButton::clicked, this, &CMovraDlg::OnBnClickedRecord);
  connect(button(IDC_BTN_ZERO), &QPushButton::clicked, this, &CMovraDlg::OnBnClickedZero);
  connect(m_cbDecimal, &QComboBox::currentIndexChanged, this, &CMovraDlg::OnCbnSelchangeDecimal);

  m_cbPort->setFocus();
}

void CMovraDlg::ShowReading(const QString& text, const History& history) {
  m_edValue->setText(text);
  m_edValue->setCursorPosition(0);  // a text wider than the field shows its start
  m_chart->SetPoints(kHistoryX.data(), history.data(), kHistorySize);
}

void CMovraDlg::Message(const QString& text) { m_options.showMessage(this, text); }

void CMovraDlg::ShowMessages(const CommandResult& result) {
  for (const std::string& text : result.messages) Message(QString::fromStdString(text));
}

void CMovraDlg::OnBnClickedConnect() {
  WaitCursor wait;
  m_engine->Connect(m_cbPort->currentText().toStdString(), SelectedPosition(m_cbBaud), SelectedPosition(m_cbParity),
                    m_edAddress->text().toStdString(), [this](const std::string& text) {
                      // The box takes the arrow; the command's wait cursor comes back after it.
                      QApplication::setOverrideCursor(Qt::ArrowCursor);
                      Message(QString::fromStdString(text));
                      QApplication::restoreOverrideCursor();
                    });
}

void CMovraDlg::OnBnClickedZero() {
  if (!m_engine->connected()) return;
  WaitCursor wait;
  m_engine->Zero();
}

void CMovraDlg::OnBnClickedChangeBaud() {
  if (!m_engine->connected()) return;
  WaitCursor wait;
  const CommandResult result = m_engine->ChangeBaud(SelectedPosition(m_cbNewBaud));
  if (result.baudSelection) m_cbBaud->setCurrentIndex(*result.baudSelection);
}

void CMovraDlg::OnBnClickedChangeParity() {
  if (!m_engine->connected()) return;
  WaitCursor wait;
  const CommandResult result = m_engine->ChangeParity(SelectedPosition(m_cbNewParity));
  if (result.paritySelection) m_cbParity->setCurrentIndex(*result.paritySelection);
}

void CMovraDlg::OnBnClickedChangeAddress() {
  if (!m_engine->connected()) return;
  CommandResult result;
  {
    WaitCursor wait;
    result = m_engine->ChangeAddress(m_edNewAddress->text().toStdString());
    if (result.addressText) m_edAddress->setText(QString::fromStdString(*result.addressText));
  }
  ShowMessages(result);
}

void CMovraDlg::OnBnClickedRecord() {
  const RecordToggle toggle = m_engine->ToggleRecording();
  if (!toggle.message.empty()) Message(QString::fromStdString(toggle.message));
  m_btnRecord->setText(toggle.recording ? QStringLiteral("停止记录") : QStringLiteral("记录"));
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
  if (m_engine) m_engine->Stop();
}

void CMovraDlg::done(int result) {
  OnClose();
  QDialog::done(result);
}

}  // namespace movra::ui
