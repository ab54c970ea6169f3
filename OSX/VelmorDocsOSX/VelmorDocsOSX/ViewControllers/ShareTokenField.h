#pragma once
// ShareTokenField: the users and groups a library is shared with, as chips
// before a line edit. Typing offers completions from the page's filtered
// user list; choosing one, Return or "|" ends the token. A token that
// resolves to a directory entry becomes a chip holding it; typed text that
// resolves to nobody stays text in the edit and is never a chip.
//
// Threads: the GUI thread only.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/ManageLibraryView.h"

#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QCompleter;
class QHBoxLayout;
class QLineEdit;
class QStringListModel;

class ShareTokenField : public QWidget {
public:
    struct Rules {
        std::function<std::optional<std::string>(const ShareToken&)> displayString;
        // None while the answer is still coming.
        std::function<std::optional<std::pair<std::vector<std::string>, int>>(const std::string&)> completions;
        std::function<ShareToken(const std::string&)> representedObject;
        std::function<std::vector<ShareToken>(const std::vector<ShareToken>&)> tokensToAdd;
    };

    explicit ShareTokenField(QWidget* parent = nullptr);

    void setRules(Rules rules);
    void setTokens(const std::vector<ShareToken>& tokens);
    // The chips, then the edit's text when it is not empty.
    std::vector<ShareToken> objectValue() const;
    // Ends the token being typed, as Return does.
    void commitTyping();
    // Offers the completions of the given text again, if it is still typed.
    void completionsArrived(const std::string& text);

    QLineEdit* lineEdit() const { return edit_; }
    QCompleter* completer() const { return completer_; }
    int chipCount() const { return static_cast<int>(chips_.size()); }

    // Called after each change the user makes.
    void setEdited(std::function<void()> callback) { edited_ = std::move(callback); }

private:
    void textEdited(const QString& text);
    void offerCompletions(const QString& text);
    void endToken(const QString& text);
    void addChip(const ShareToken& token);
    void rebuildChips();

    void edited() const
    {
        if (edited_) {
            edited_();
        }
    }

    Rules rules_;
    std::function<void()> edited_;
    std::vector<ShareToken> chips_;
    QHBoxLayout* chipRow_ = nullptr;
    QLineEdit* edit_ = nullptr;
    QCompleter* completer_ = nullptr;
    QStringListModel* completions_ = nullptr;
};
