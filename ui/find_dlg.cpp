// SPDX-License-Identifier: GPL-3.0-or-later
#include "find_dlg.h"

#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <iterator>

#include "dialog_template.h"
#include "dialog_units.h"
#include "drop_down_box.h"
#include "template_controls.h"

namespace movra::ui {
namespace {

using namespace movra::dialog;

// Builds the dialog's widgets from a table of control specifications, then works as a view over
// them: text, items, rows and progress are reached by control id through one map. Clicks, row
// activations and requests to close go to the logic object, when one is set. Run blocks in a modal
// loop until End closes the window; a close asked for by the user only tells the logic. A setter
// given an unknown id, or a control of an unsuitable kind, does nothing, and a getter then gives
// an empty string or -1.
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

FindSensorWindow::FindSensorWindow(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromUtf8(kFindDialogCaption));
  setModal(true);
  const QFont font = DialogFont();
  setFont(font);
  const DialogUnits units(font);
  QWidget* previous = nullptr;
  for (const ControlSpec& c : FindDialogTemplate()) {
    const QString text = c.text ? QString::fromUtf8(c.text) : QString();
    QRect r = units.rect(c.x, c.y, c.w, c.h);
    QWidget* w = nullptr;
    switch (c.kind) {
      case ControlKind::PushButton: {
        auto* button = new QPushButton(text, this);
        // Enter activates a row or presses the focused button, never a default.
        button->setAutoDefault(false);
        button->setDefault(false);
        // The id is copied because c refers to the loop's current entry; m_find is read at the
        // click, so logic set after construction is still reached.
        connect(button, &QPushButton::clicked, this, [this, id = c.id] {
          if (m_find) m_find->OnButton(id);
        });
        w = button;
        break;
      }
      case ControlKind::ComboBox:
        w = new DropDownBox(this);
        // The closed box is 12 vertical units high, whatever height the template gives.
        r.setHeight(units.y(12));
        break;
      case ControlKind::Label: {
        auto* label = new QLabel(text, this);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        w = label;
        break;
      }
      case ControlKind::ProgressBar: {
        auto* bar = new QProgressBar(this);
        // The range matches SetProgress's permille: 250 fills a quarter of the bar.
        bar->setRange(0, 1000);
        bar->setTextVisible(false);
        w = bar;
        break;
      }
      case ControlKind::ListView: {
        w = m_list = new QTreeWidget(this);
        m_list->setSelectionMode(QAbstractItemView::SingleSelection);
        SetListColumns(m_list, kFoundColumns, units);
        connect(m_list, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
          if (m_find && item) m_find->OnRowActivated(m_list->indexOfTopLevelItem(item));
        });
        break;
      }
      case ControlKind::Edit:
      case ControlKind::GroupBox:
      case ControlKind::Chart:
      case ControlKind::Bitmap:
      case ControlKind::Icon:
      case ControlKind::Picture:
      case ControlKind::CheckBox:
        // w is still null here, so the AddTemplateControl call below must be skipped.
        continue;  // none in this template
    }
    AddTemplateControl(w, c, r, m_controls, previous);
  }
  setFixedSize(units.x(kFindDialogWidth), units.y(kFindDialogHeight));
}

QWidget* FindSensorWindow::control(int id) const {
  const auto it = m_controls.find(id);
  return it == m_controls.end() ? nullptr : it->second;
}

// Returns only when the dialog has closed. m_ending is reset first, or a second run would let Esc
// close the window without asking the logic.
void FindSensorWindow::Run() {
  m_ending = false;
  if (QWidget* start = control(IDC_FIND_START)) start->setFocus();
  exec();
}

// The qualified call goes straight to QDialog and not through the override below.
void FindSensorWindow::End() {
  m_ending = true;
  QDialog::done(Rejected);
}

// QDialog brings accept, reject and the close box here. With logic attached the result is dropped
// and the window stays open until End; without it the dialog closes at once, as nothing else could
// end it.
void FindSensorWindow::done(int result) {
  if (m_ending || !m_find) {
    QDialog::done(result);
    return;
  }
  m_find->OnClose();
}

// qobject_cast of null gives null, so an unknown id falls through to the empty string.
std::string FindSensorWindow::GetText(int id) {
  QWidget* w = control(id);
  if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->currentText().toStdString();
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text().toStdString();
  if (auto* button = qobject_cast<QPushButton*>(w)) return button->text().toStdString();
  return {};
}

void FindSensorWindow::SetText(int id, std::string_view text) {
  QWidget* w = control(id);
  if (auto* combo = qobject_cast<QComboBox*>(w)) combo->setEditText(Q(text));
  else if (auto* label = qobject_cast<QLabel*>(w)) label->setText(Q(text));
  else if (auto* button = qobject_cast<QPushButton*>(w)) button->setText(Q(text));
}

void FindSensorWindow::SetItems(int id, std::span<const std::string> items, int selected) {
  QStringList texts;
  for (const std::string& item : items) texts << Q(item);
  if (auto* list = qobject_cast<DropDownBox*>(control(id))) list->SetItems(texts, selected);
}

void FindSensorWindow::EnableControls(std::span<const int> ids, bool enabled) {
  for (int id : ids)
    if (QWidget* w = control(id)) w->setEnabled(enabled);
}

void FindSensorWindow::SetProgress(int id, int permille) {
  if (auto* bar = qobject_cast<QProgressBar*>(control(id))) bar->setValue(permille);
}

void FindSensorWindow::AddRow(int id, std::span<const std::string> cells) {
  auto* list = qobject_cast<QTreeWidget*>(control(id));
  if (!list) return;
  QStringList texts;
  for (const std::string& cell : cells) texts << Q(cell);
  // Passing the list as parent appends the row and gives the list ownership; ClearRows deletes it.
  auto* row = new QTreeWidgetItem(list, texts);
  list->scrollToItem(row);
}

void FindSensorWindow::ClearRows(int id) {
  if (auto* list = qobject_cast<QTreeWidget*>(control(id))) list->clear();
}

// Zero-based from the top; -1 also when nothing is selected.
int FindSensorWindow::GetSelectedRow(int id) {
  auto* list = qobject_cast<QTreeWidget*>(control(id));
  if (!list) return -1;
  const QList<QTreeWidgetItem*> selected = list->selectedItems();
  return selected.isEmpty() ? -1 : list->indexOfTopLevelItem(selected.front());
}

}  // namespace movra::ui
