// SPDX-License-Identifier: GPL-3.0-or-later
#include "template_controls.h"

#include <QHeaderView>
#include <QStringList>

namespace movra::ui {

// Fits widgets out from dialog template rows and list column tables. Tab order follows the order
// of calls that share one previous, which skips labels and controls without focus; the first to
// take focus has nothing to link to.
void AddTemplateControl(QWidget* w, const dialog::ControlSpec& c, const QRect& at, std::map<int, QWidget*>& controls,
                        QWidget*& previous) {
  w->setObjectName(QString::fromLatin1(c.name));
  w->setProperty("controlId", c.id);
  w->setGeometry(at);
  if (c.id != -1) controls[c.id] = w;
  if (w->focusPolicy() != Qt::NoFocus && c.kind != dialog::ControlKind::Label) {
    if (previous) QWidget::setTabOrder(previous, w);
    previous = w;
  }
}

void SetListColumns(QTreeWidget* list, std::span<const dialog::ListColumn> columns, const DialogUnits& units) {
  list->setRootIsDecorated(false);
  list->setUniformRowHeights(true);
  QStringList headers;
  for (const dialog::ListColumn& column : columns) headers << QString::fromUtf8(column.text);
  // The labels create the columns, so they come before the widths set by index.
  list->setHeaderLabels(headers);
  for (int i = 0; i < static_cast<int>(columns.size()); ++i) list->setColumnWidth(i, units.x(columns[i].width));
  list->header()->setStretchLastSection(true);
}

}  // namespace movra::ui
