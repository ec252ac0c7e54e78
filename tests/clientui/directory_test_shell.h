#pragma once

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QScrollArea>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>
#include <vector>

#include "catalog/tool.h"
#include "clientui/directory.h"
#include "clientui/shell.h"
#include "clientui/text.h"
#include "clientui/tool_card.h"
#include "directory_qstring_print.h"

namespace dirtest {

// The part of the shell the directory uses: the main window, the search field
// wired to the filter, and the tool list box in a vertical-only scroll area.
struct TestShell {
  clientui::Shell shell;
  std::unique_ptr<QMainWindow> window = std::make_unique<QMainWindow>();

  TestShell() {
    shell.window = window.get();
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    shell.toolSearch = new QLineEdit;
    layout->addWidget(shell.toolSearch);
    shell.toolListBox = new QWidget;
    auto* list = new QVBoxLayout(shell.toolListBox);
    list->setAlignment(Qt::AlignTop);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(shell.toolListBox);
    layout->addWidget(scroll, 1);
    window->setCentralWidget(page);
    window->resize(900, 700);
    clientui::Shell* s = &shell;
    QObject::connect(shell.toolSearch, &QLineEdit::textChanged, shell.toolSearch,
                     [s](const QString& text) { clientui::filterDirectory(*s, text); });
  }

  void filter(const QString& text) { clientui::filterDirectory(shell, text); }

  // The widgets of the tool list box, in layout order.
  std::vector<QWidget*> listed() const {
    std::vector<QWidget*> out;
    QLayout* layout = shell.toolListBox->layout();
    for (int i = 0; i < layout->count(); ++i)
      if (QWidget* w = layout->itemAt(i)->widget()) out.push_back(w);
    return out;
  }

  std::vector<clientui::ToolCard*> cards() const {
    std::vector<clientui::ToolCard*> out;
    for (QWidget* w : listed())
      if (auto* card = qobject_cast<clientui::ToolCard*>(w)) out.push_back(card);
    return out;
  }

  QStringList cardTitles() const {
    QStringList out;
    for (auto* card : cards()) out << card->title();
    return out;
  }
};

inline catalog::Tool tool(std::string id, std::string name, std::string category,
                          std::string purpose, std::string provenance, std::string availability) {
  catalog::Tool t;
  t.ID = std::move(id);
  t.Name = std::move(name);
  t.Category = std::move(category);
  t.Purpose = std::move(purpose);
  t.Provenance = std::move(provenance);
  t.Availability = std::move(availability);
  t.Execution = "sync";
  return t;
}

}  // namespace dirtest
