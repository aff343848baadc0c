// SPDX-License-Identifier: GPL-3.0-or-later
#include "movra_dlg.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <algorithm>
#include <cmath>
#include <utility>

#include "about_dlg.h"
#include "dialog_units.h"
#include "port_presence.h"
#if MOVRA_WINDOW_PUBLISHING
#include <QTimer>

#include "window_publishing.h"
#else
namespace movra::publish {
// A window built without libmosquitto publishes nothing: it has none.
class WindowPublisher {};
}  // namespace movra::publish
#endif

namespace movra::ui {
namespace {

void ShowMessageBox(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, parent);
  box.exec();
}

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Arial, or the nearest sans, as Windows makes it from a height of 60, an
// average character width of 20 and weight 1000. A positive height is the
// character cell's, internal leading included (ascent + descent), so the em
// is smaller than 60 px: about 52 px with Arial's metrics.
QFont MakeDisplayFont() {
  constexpr int kCell = dialog::kDisplayFontCell;
  constexpr int kAverageWidth = dialog::kDisplayFontAverageWidth;
  QFont font(QString::fromLatin1(dialog::kDisplayFontFace));
  font.setStyleHint(QFont::SansSerif);
  font.setWeight(static_cast<QFont::Weight>(dialog::kDisplayFontWeight));  // the top of Qt 6's scale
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

MovraWindow::MovraWindow(QWidget* parent) : MovraWindow(Options{}, parent) {}

MovraWindow::MovraWindow(Options options, QWidget* parent)
    : QDialog(parent), m_options(std::move(options)), m_settings(m_options.settingsFile) {
  if (!m_options.showMessage) m_options.showMessage = ShowMessageBox;
  m_icon = QApplication::windowIcon();
  setWindowTitle(QString::fromUtf8(kMainDialogCaption));
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  setSizeGripEnabled(false);
  setWindowIcon(m_icon);
  CreateControls();
  // The panel's boxes as the window's.
  if (!m_options.gaugePanel.showMessage) m_options.gaugePanel.showMessage = m_options.showMessage;
  m_panel = new GaugePanelWindow(m_options.gaugePanel, this);
  m_find = new FindSensorWindow(this);
  CreatePublishing();

  MainDialog::Options logic;
  logic.publishing = m_publisher.get();
  if (m_publishPanel) logic.openPublishing = [this] { m_publishPanel->Open(); };
  logic.engine = m_options.engine;
  logic.gaugePanel = m_panel;
  logic.settings = &m_settings;
  logic.findView = m_find;
  logic.listPorts = [source = m_options.listPorts] {
    if (!source) return SystemPortNames();
    std::vector<std::string> ports;
    for (const QString& name : source()) ports.push_back(name.toStdString());
    return ports;
  };
  m_dialog = std::make_unique<MainDialog>(static_cast<IDialogView&>(*this), std::move(logic));
  m_panel->SetDialog(&m_dialog->gauge());
  m_find->SetDialog(m_dialog->find());
  m_dialog->OnInitDialog();
#if MOVRA_WINDOW_PUBLISHING
  m_publisher->SetGauge(&m_dialog->gauge().gauge());
  m_publisher->SetRecording([engine = &m_dialog->engine()] { return engine->recording(); });
  m_publishDialog->OnInitDialog();
  ShowPublishingState();
  // The state as often as an operator looks; reading it takes a few locks.
  auto* timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, [this] { ShowPublishingState(); });
  timer->start(250);
#endif

  // A flat line at 0 from x = 0 to x = 49.
  const History flat{};
  m_chart->SetPoints(kHistoryX.data(), flat.data(), kHistorySize);

  m_displayFont = MakeDisplayFont();
  m_valueEdit->setFont(m_displayFont);
  ConnectControls();
  control(IDC_COMBO_PORT)->setFocus();  // the first tab stop, as the dialog manager gives it
}

MovraWindow::~MovraWindow() {
  // The stop sequence while the widgets still exist; queued calls go with
  // this object.
  m_find->SetDialog(nullptr);
  if (m_publishPanel) m_publishPanel->SetDialog(nullptr);
#if MOVRA_WINDOW_PUBLISHING
  // Publishing ends while the gauge it reads its statistics from lives.
  if (m_publisher) m_publisher->Stop();
#endif
  m_dialog.reset();
  // What is queued drains while the broker answers, then "offline".
  m_publishDialog.reset();
  m_publisher.reset();
  m_panel->SetDialog(nullptr);
  if (m_cursorSet) QApplication::restoreOverrideCursor();
}

void MovraWindow::CreatePublishing() {
#if MOVRA_WINDOW_PUBLISHING
  m_publisher = std::make_unique<publish::WindowPublisher>();
  m_publishPanel = new PublishWindow(this);
  const std::string password =
      m_options.passwordFile.empty() ? publish::WindowPasswordPath() : m_options.passwordFile;
  m_publishDialog = std::make_unique<PublishDialog>(
      *m_publishPanel, publish::WindowPublishingOptions(*m_publisher, &m_settings, password));
  m_publishPanel->SetDialog(m_publishDialog.get());
#endif
}

void MovraWindow::ShowPublishingState() {
#if MOVRA_WINDOW_PUBLISHING
  const PublishingStatus status = publish::StatusOf(m_publisher->state());
  m_publishDialog->ShowStatus(status);
  m_valueEdit->ShowPublishing(status.on ? Q(PublishingStateLine(status)) : QString());
#endif
}

void MovraWindow::CreateControls() {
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
          w = m_valueEdit = new ReadingDisplay(this);  // closed to the operator by itself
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
      case ControlKind::ListView:
      case ControlKind::ProgressBar:
      case ControlKind::Picture:
      case ControlKind::CheckBox:
        continue;  // none in this template
    }
    w->setObjectName(QString::fromLatin1(c.name));
    w->setProperty("controlId", c.id);
    w->setGeometry(r);
    if (c.id != -1) m_controls[c.id] = w;
    if (closed) w->setEnabled(false);
    if (c.hidden) w->hide();
    if (w->focusPolicy() != Qt::NoFocus && w->isEnabled()) {
      if (previous) setTabOrder(previous, w);
      previous = w;
    }
  }
  if (group) group->lower();  // a frame behind the controls it surrounds

  // The window may be resized and maximised; no control moves with it.
  resize(units.x(kMainDialogWidth), units.y(kMainDialogHeight));
}

void MovraWindow::ConnectControls() {
  // Every push button of the template goes to the logic by its ID.
  for (const ControlSpec& c : MainDialogTemplate())
    if (c.kind == ControlKind::PushButton && c.id != -1)
      connect(static_cast<QPushButton*>(control(c.id)), &QPushButton::clicked, this,
              [this, id = c.id] { m_dialog->OnButton(id); });
  // The operator's pick only (the list, arrow keys, the wheel): never a
  // typed text, and never the program's own selection.
  connect(static_cast<QComboBox*>(control(IDC_COMBO_DECIMAL)), &QComboBox::activated, this,
          [this](int index) { m_dialog->OnSelectionPicked(IDC_COMBO_DECIMAL, index); });
  connect(static_cast<QLineEdit*>(control(IDC_EDIT_INTERVAL)), &QLineEdit::textChanged, this,
          [this] { m_dialog->OnTextChanged(IDC_EDIT_INTERVAL); });
  // An edit's own menu (undo, copy, paste...) with the window's items after
  // it, in the fields and in the lists' edit fields alike.
  for (const auto& [id, w] : m_controls) {
    auto* edit = qobject_cast<QLineEdit*>(w);
    if (auto* list = qobject_cast<QComboBox*>(w)) edit = list->lineEdit();
    if (!edit) continue;
    edit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(edit, &QWidget::customContextMenuRequested, this, [this, edit](const QPoint& at) {
      const std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
      ExecWithWindowItems(*menu, edit->mapToGlobal(at));
    });
  }
  static_cast<DropDownBox*>(control(IDC_COMBO_PORT))->SetDropDownHandler([this] {
    m_dialog->OnDropDown(IDC_COMBO_PORT);
  });
  // Wherever the focus is in the window, a command running or not.
  for (int key : MainDialog::Keys()) {
    auto* shortcut = new QShortcut(FunctionKey(key), this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, key] { m_dialog->OnKey(key); });
  }
}

QWidget* MovraWindow::control(int id) const {
  const auto it = m_controls.find(id);
  return it == m_controls.end() ? nullptr : it->second;
}

std::string MovraWindow::GetText(int id) {
  QWidget* w = control(id);
  if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->currentText().toStdString();
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text().toStdString();
  if (auto* display = qobject_cast<ReadingDisplay*>(w)) return display->text().toStdString();
  if (auto* button = qobject_cast<QPushButton*>(w)) return button->text().toStdString();
  return {};
}

void MovraWindow::SetText(int id, std::string_view text) {
  QWidget* w = control(id);
  if (auto* combo = qobject_cast<QComboBox*>(w)) combo->setEditText(Q(text));
  else if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->setText(Q(text));
  else if (auto* display = qobject_cast<ReadingDisplay*>(w)) display->setText(Q(text));
  else if (auto* button = qobject_cast<QPushButton*>(w)) button->setText(Q(text));
}

void MovraWindow::SetItems(int id, std::span<const std::string> items, int selected) {
  QStringList texts;
  for (const std::string& item : items) texts << Q(item);
  if (auto* list = qobject_cast<DropDownBox*>(control(id))) list->SetItems(texts, selected);
}

std::vector<std::string> MovraWindow::GetItems(int id) {
  std::vector<std::string> items;
  if (auto* list = qobject_cast<QComboBox*>(control(id)))
    for (int i = 0; i < list->count(); ++i) items.push_back(list->itemText(i).toStdString());
  return items;
}

void MovraWindow::SetSelection(int id, int position) {
  if (auto* list = qobject_cast<QComboBox*>(control(id))) list->setCurrentIndex(position);
}

void MovraWindow::EnableControls(std::span<const int> ids, bool enabled) {
  for (int id : ids)
    if (QWidget* w = control(id)) w->setEnabled(enabled);
}

int MovraWindow::FocusedControl() {
  QWidget* focus = focusWidget();
  if (!focus) return -1;
  for (const auto& [id, w] : m_controls)
    if (w == focus || w->isAncestorOf(focus)) return id;
  return -1;
}

void MovraWindow::FocusControl(int id) {
  if (id == -1) {
    if (QWidget* focus = focusWidget()) focus->clearFocus();
  } else if (QWidget* w = control(id); w && w->isEnabled()) {
    w->setFocus();
  }
}

void MovraWindow::SetReadOnly(std::span<const int> ids, bool readOnly) {
  for (int id : ids)
    if (auto* edit = qobject_cast<QLineEdit*>(control(id))) edit->setReadOnly(readOnly);
}

void MovraWindow::SetWaitCursor(bool wait) {
  if (wait && !m_cursorSet) QApplication::setOverrideCursor(Qt::WaitCursor);
  if (!wait && m_cursorSet) QApplication::restoreOverrideCursor();
  m_cursorSet = wait;
}

void MovraWindow::ShowMessage(std::string_view text) { m_options.showMessage(this, Q(text)); }

void MovraWindow::ShowAbout() {
  AboutWindow about(this);
  about.exec();
}

void MovraWindow::ShowReading(const ShownReading& reading) {
  // Both views mark what changed; the window then repaints both in one
  // pass, with one flush to the screen, as soon as this event is done.
  // (A repaint of each now costs a second flush, more than the pass of the
  // event loop this saves.)
  m_valueEdit->ShowReading(Q(reading.text));
  m_chart->SetPoints(kHistoryX.data(), reading.history.data(), kHistorySize);
}

void MovraWindow::ShowMark(const DisplayMark& mark) { m_valueEdit->ShowMark(mark.judgement, Q(mark.note)); }

void MovraWindow::Beep() {
  if (m_options.beep) m_options.beep();
  else QApplication::beep();
}

void MovraWindow::Post(std::function<void()> call) {
  QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void MovraWindow::End(int result) { QDialog::done(result == MainDialog::kOk ? Accepted : Rejected); }

void MovraWindow::contextMenuEvent(QContextMenuEvent* event) {
  // Linux gives the window no system menu of its own: its items live in the
  // window's context menu instead, wherever the click falls.
  QMenu menu(this);
  ExecWithWindowItems(menu, event->globalPos());
}

void MovraWindow::ExecWithWindowItems(QMenu& menu, const QPoint& pos) {
  if (!menu.isEmpty()) menu.addSeparator();
  std::map<const QAction*, unsigned> commands;
  for (const MenuItem& item : kWindowMenu) {
    // Greyed where it cannot be used now, and its text says why.
    const MainDialog::MenuItemState state = m_dialog->MenuState(item);
    QAction* action = menu.addAction(Q(state.text));
    action->setData(item.command);
    action->setEnabled(state.enabled);
    commands[action] = static_cast<unsigned>(item.command);
  }
  if (const auto it = commands.find(menu.exec(pos)); it != commands.end()) m_dialog->OnSysCommand(it->second);
}

void MovraWindow::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button && button->isEnabled()) {
        button->click();
      } else {
        m_dialog->OnOk();  // the OK command: Enter where no push button has the focus
      }
      return;
    case Qt::Key_Escape:
      m_dialog->OnCancel();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

bool MovraWindow::focusNextPrevChild(bool next) {
  // No key moves the focus into a control while a command runs.
  if (m_dialog && m_dialog->commandRunning()) return true;
  return QDialog::focusNextPrevChild(next);
}

void MovraWindow::done(int result) {
  if (!m_dialog || m_dialog->closed()) {
    QDialog::done(result);
    return;
  }
  m_dialog->OnClose(result == Accepted ? MainDialog::kOk : MainDialog::kCancel);
}

}  // namespace movra::ui
