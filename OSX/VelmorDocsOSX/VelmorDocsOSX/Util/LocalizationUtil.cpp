/*
 * Walks a widget tree and swaps the texts it finds for the results of a string lookup. The
 * recursion goes through child widgets, and a step per widget type reads the text, looks it up and
 * writes it back. All entry points share one process-wide lookup slot. The shown text is itself
 * the key and no original is kept, so a second pass looks up the already replaced texts.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/Util/LocalizationUtil.h"

#include "Pontrel/ModelExtensions/Forms/Localized.h"

#include <QtGui/QAction>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QTreeView>

namespace {

// Returned by reference so that setLookup() can assign to the same object lookUp() reads.
LocalizationUtil::Lookup& installedLookup()
{
    static LocalizationUtil::Lookup lookup;
    return lookup;
}

std::string lookUp(const std::string& key)
{
    const auto& lookup = installedLookup();
    return lookup ? lookup(key) : Pontrel::localized(key);
}

// The text's replacement, or nothing when it or its lookup is empty.
template <class Set>
void localizeText(const QString& text, Set set)
{
    if (text.isEmpty()) {
        return;
    }
    const std::string found = lookUp(text.toStdString());
    if (!found.empty()) {
        set(QString::fromStdString(found));
    }
}

void localizeOwnTexts(QWidget* view)
{
    if (auto* outline = qobject_cast<QTreeView*>(view)) {
        QAbstractItemModel* model = outline->model();
        if (!model) {
            return;
        }
        // Header texts belong to the model, not the view, so other views on the same model show
        // the change too.
        for (int column = 0; column < model->columnCount(); ++column) {
            localizeText(model->headerData(column, Qt::Horizontal).toString(), [&](const QString& text) {
                model->setHeaderData(column, Qt::Horizontal, text);
            });
        }
    } else if (auto* label = qobject_cast<QLabel*>(view)) {
        localizeText(label->text(), [&](const QString& text) { label->setText(text); });
    } else if (auto* field = qobject_cast<QLineEdit*>(view)) {
        localizeText(field->text(), [&](const QString& text) { field->setText(text); });
    } else if (auto* button = qobject_cast<QAbstractButton*>(view)) {
        localizeText(button->text(), [&](const QString& text) { button->setText(text); });
    } else if (auto* tabs = qobject_cast<QTabWidget*>(view)) {
        for (int tab = 0; tab < tabs->count(); ++tab) {
            localizeText(tabs->tabText(tab), [&](const QString& text) { tabs->setTabText(tab, text); });
        }
    }
}

} // namespace

void LocalizationUtil::localizeView(QWidget* view)
{
    if (!view) {
        return;
    }
    for (QObject* child : view->children()) {
        // children() also holds layouts, actions and other plain objects; this test is what makes
        // the static_cast below valid.
        if (child->isWidgetType()) {
            localizeView(static_cast<QWidget*>(child));
        }
    }
    localizeOwnTexts(view);
}

void LocalizationUtil::localizeWindow(QWidget* window)
{
    if (!window) {
        return;
    }
    // Goes round localizeText() on purpose of the empty case: a lookup that gives an empty text
    // clears the title.
    window->setWindowTitle(QString::fromStdString(lookUp(window->windowTitle().toStdString())));
    localizeView(window);
}

void LocalizationUtil::localizeToolbar(QToolBar* toolbar)
{
    if (!toolbar) {
        return;
    }
    for (QAction* action : toolbar->actions()) {
        localizeText(action->text(), [&](const QString& text) { action->setText(text); });
    }
}

void LocalizationUtil::setLookup(Lookup lookup)
{
    installedLookup() = std::move(lookup);
}
