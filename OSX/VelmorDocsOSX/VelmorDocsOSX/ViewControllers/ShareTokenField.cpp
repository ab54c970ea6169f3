/*
 * Turns typed names into share tokens and draws the kept ones as removable chips in front of the
 * edit. Typing goes through textEdited to offerCompletions, while a chosen completion, Return and
 * a bar all end in endToken, where the Rules callbacks resolve the name and decide what is kept.
 * chips_ holds the state, and the buttons are rebuilt from it after each change. The rules need to
 * be set before the tokens, because labels are worked out during that rebuild.
 */
#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/ShareTokenField.h"

#include <QtCore/QStringListModel>
#include <QtCore/QTimer>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QCompleter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

ShareTokenField::ShareTokenField(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    chipRow_ = new QHBoxLayout;
    chipRow_->setSpacing(4);
    layout->addLayout(chipRow_);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("shareTokenEdit"));
    layout->addWidget(edit_, 1);
    completions_ = new QStringListModel(this);
    completer_ = new QCompleter(completions_, this);
    completer_->setCaseSensitivity(Qt::CaseInsensitive);
    // The user list has filtered already: every offered name is shown.
    completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    // setWidget attaches the popup without letting the completer write into the edit, as
    // QLineEdit::setCompleter would; the chosen name arrives through activated instead.
    completer_->setWidget(edit_);
    connect(edit_, &QLineEdit::textEdited, this, &ShareTokenField::textEdited);
    // Return in the completion list also reaches the edit, before the chosen
    // completion does: what is typed is ended after the choice, if it still
    // stands.
    connect(edit_, &QLineEdit::returnPressed, this,
            [this] { QTimer::singleShot(0, this, [this] { commitTyping(); }); });
    connect(completer_, qOverload<const QString&>(&QCompleter::activated), this,
            [this](const QString& chosen) { endToken(chosen); });
}

void ShareTokenField::setRules(Rules rules)
{
    rules_ = std::move(rules);
}

// Half-typed text is dropped, and edited_ is not called: clear() does not emit textEdited, so
// loading tokens never counts as a change by the user.
void ShareTokenField::setTokens(const std::vector<ShareToken>& tokens)
{
    chips_ = tokens;
    edit_->clear();
    rebuildChips();
}

std::vector<ShareToken> ShareTokenField::objectValue() const
{
    std::vector<ShareToken> value = chips_;
    // The typed remainder is added as a plain string without being resolved, so the last entry can
    // be a name that matches nobody.
    const QString typed = edit_->text().trimmed();
    if (!typed.isEmpty()) {
        value.emplace_back(typed.toStdString());
    }
    return value;
}

void ShareTokenField::commitTyping()
{
    const QString typed = edit_->text().trimmed();
    if (!typed.isEmpty()) {
        endToken(typed);
    }
}

void ShareTokenField::textEdited(const QString& text)
{
    // With "Ann|" the bar is at 3, so "Ann" is ended and the edit is left empty. setText does not
    // emit textEdited, so this slot is not entered again.
    const int bar = text.indexOf(QLatin1Char('|'));
    if (bar >= 0) {
        const QString ended = text.left(bar).trimmed();
        edit_->setText(text.mid(bar + 1));
        if (!ended.isEmpty()) {
            endToken(ended);
        }
    } else {
        edited();
    }
    offerCompletions(edit_->text());
}

void ShareTokenField::offerCompletions(const QString& text)
{
    if (!rules_.completions || text.trimmed().isEmpty()) {
        completions_->setStringList({});
        completer_->popup()->hide();
        return;
    }
    const auto answer = rules_.completions(text.trimmed().toStdString());
    // No answer yet: the old list stays as it is until completionsArrived asks again. An empty
    // answer, by contrast, hides the popup.
    if (!answer) {
        return;
    }
    QStringList names;
    for (const std::string& name : answer->first) {
        names << QString::fromStdString(name);
    }
    completions_->setStringList(names);
    if (names.isEmpty()) {
        completer_->popup()->hide();
        return;
    }
    completer_->complete();
    if (answer->second >= 0) {
        completer_->popup()->setCurrentIndex(completions_->index(answer->second, 0));
    }
}

void ShareTokenField::completionsArrived(const std::string& text)
{
    // The comparison uses trimmed text because offerCompletions asked with trimmed text. An answer
    // for "an" that comes when "ann" is typed is dropped.
    if (edit_->text().trimmed().toStdString() == text) {
        offerCompletions(edit_->text());
    }
}

void ShareTokenField::endToken(const QString& text)
{
    if (!rules_.representedObject) {
        return;
    }
    const ShareToken token = rules_.representedObject(text.trimmed().toStdString());
    const std::vector<ShareToken> kept = rules_.tokensToAdd ? rules_.tokensToAdd({token}) : std::vector<ShareToken>{};
    if (kept.empty()) {
        // Nobody of that name: the text stays as typed.
        return;
    }
    for (const ShareToken& added : kept) {
        addChip(added);
    }
    // Cleared before edited() runs: a callback reading objectValue() would otherwise get the name
    // twice, as a chip and as typed text.
    edit_->clear();
    completer_->popup()->hide();
    edited();
}

void ShareTokenField::addChip(const ShareToken& token)
{
    chips_.push_back(token);
    rebuildChips();
}

void ShareTokenField::rebuildChips()
{
    // A layout item does not own its widget, so both are deleted; takeAt returns null once the row
    // is empty.
    while (QLayoutItem* item = chipRow_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        const auto shown = rules_.displayString ? rules_.displayString(chips_[i]) : std::nullopt;
        const std::string* text = std::get_if<std::string>(&chips_[i]);
        auto* chip = new QToolButton(this);
        chip->setObjectName(QStringLiteral("shareChip"));
        // The label is displayString's answer, else the token's own string, else empty for a token
        // that holds no string.
        const std::string label = shown.value_or(text ? *text : std::string());
        chip->setText(QString::fromStdString(label) + QStringLiteral("  \u00d7"));
        chip->setToolTip(tr("Remove"));
        chip->setAutoRaise(false);
        chip->setStyleSheet(QStringLiteral("QToolButton#shareChip { border: 1px solid #8fb0dd; border-radius: 9px;"
                                           " background: #e3edfa; padding: 1px 8px; }"));
        connect(chip, &QToolButton::clicked, this, [this, i] {
            if (i < chips_.size()) {
                chips_.erase(chips_.begin() + static_cast<std::ptrdiff_t>(i));
                rebuildChips();
                edited();
            }
        });
        chipRow_->addWidget(chip);
    }
}
