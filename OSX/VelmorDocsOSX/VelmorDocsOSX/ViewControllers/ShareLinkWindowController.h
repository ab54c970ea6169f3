#pragma once
// ShareLinkWindowController: asks the server for a share link to one
// document or folder, with the protection, use limit, expiry and download
// notification the node's policy allows, then shows the link's mail text to
// copy or mail. A new window per request: open() shows it and the window
// deletes itself when closed, so the opener keeps nothing.
//
// The core answers every link request with an event about no object, so
// each window acts only on the answers to its own CreateLinkAction; the
// subscriptions end with the window, and a late answer reaches nobody.
//
// Threads: the GUI thread only; the answers are delivered there.

#include <QtWidgets/QDialog>

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>

namespace Pontrel {
class NodeItem;
}

class CreateLinkAction;
class CreateLinkActionFailure;
class CreateLinkActionSuccess;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTextBrowser;
class QUrl;

namespace ServerModel {
class Link;
}

class ShareLinkWindowController : public QDialog {
public:
    enum Mode { Create = 0, Results = 1, Progress = 2, Error = 3 };

    explicit ShareLinkWindowController(std::shared_ptr<Pontrel::NodeItem> nodeItem);
    ~ShareLinkWindowController() override;

    // A new window for the item, shown; it deletes itself on closing.
    static ShareLinkWindowController* open(std::shared_ptr<Pontrel::NodeItem> nodeItem);

    void setDialogModeTo(int mode);
    int dialogMode() const { return mode_; }
    void setEnableStates();
    // Each number field rewritten as its whole number, raised to 1.
    void controlTextDidChange();
    void createLinkClicked();
    void backClicked();
    void reportFailure(const std::string& message);
    void copyFullText();
    void copyLinkText();
    void emailLink();

    // The mailto URL of the link's mail text; empty without a link.
    QUrl mailUrl() const;

    boost::shared_ptr<CreateLinkAction> createLinkAction() const { return createLinkAction_; }
    boost::shared_ptr<ServerModel::Link> link() const { return link_; }
    std::int64_t passwordExpiryUses() const { return passwordExpiryUses_; }
    std::int64_t linkExpiryDays() const { return linkExpiryDays_; }

    QStackedWidget* panes() const { return panes_; }
    QCheckBox* createPasswordCheckbox() const { return createPasswordCheckbox_; }
    QCheckBox* passwordExpiresCheckbox() const { return passwordExpiresCheckbox_; }
    QPushButton* passwordExpiresLabel() const { return passwordExpiresLabel_; }
    QLineEdit* passwordExpiresTextbox() const { return passwordExpiresTextbox_; }
    QLabel* passwordExpiresUses() const { return passwordExpiresUses_; }
    QCheckBox* linkExpiresCheckBox() const { return linkExpiresCheckBox_; }
    QPushButton* linkExpiresLabel() const { return linkExpiresLabel_; }
    QLineEdit* linkExpiresTextbox() const { return linkExpiresTextbox_; }
    QCheckBox* sendEmailCheckbox() const { return sendEmailCheckbox_; }
    QPushButton* generateLinkButton() const { return generateLinkButton_; }
    QPushButton* doneButton() const { return doneButton_; }
    QLabel* errorMessageLabel() const { return errorMessageLabel_; }
    QTextBrowser* linkField() const { return linkField_; }

    struct Receiver;

private:
    void windowDidLoad();
    void readNumberFields();
    void createLinkActionSuccess(const boost::shared_ptr<CreateLinkActionSuccess>& event);
    void createLinkActionFailure(const boost::shared_ptr<CreateLinkActionFailure>& event);
    QWidget* makeCreatePane();
    QWidget* makeProgressPane();
    QWidget* makeResultsPane();
    QWidget* makeErrorPane();
    QWidget* makeNodeHeader(QLabel*& name, QLabel*& icon);

    const std::shared_ptr<Pontrel::NodeItem> nodeItem_;
    boost::shared_ptr<CreateLinkAction> createLinkAction_;
    boost::shared_ptr<ServerModel::Link> link_;
    QString linkUrl_;
    std::int64_t passwordExpiryUses_ = 5;
    std::int64_t linkExpiryDays_ = 5;
    int mode_ = -1;
    boost::shared_ptr<Receiver> receiver_;

    QStackedWidget* panes_ = nullptr;
    QWidget* createView_ = nullptr;
    QWidget* progressView_ = nullptr;
    QWidget* resultsView_ = nullptr;
    QWidget* errorView_ = nullptr;
    QProgressBar* spinner_ = nullptr;
    QLabel* nodeName_ = nullptr;
    QLabel* iconView_ = nullptr;
    QLabel* nodeNameResults_ = nullptr;
    QLabel* iconViewResults_ = nullptr;
    QCheckBox* createPasswordCheckbox_ = nullptr;
    QCheckBox* passwordExpiresCheckbox_ = nullptr;
    QPushButton* passwordExpiresLabel_ = nullptr;
    QLineEdit* passwordExpiresTextbox_ = nullptr;
    QLabel* passwordExpiresUses_ = nullptr;
    QCheckBox* linkExpiresCheckBox_ = nullptr;
    QPushButton* linkExpiresLabel_ = nullptr;
    QLineEdit* linkExpiresTextbox_ = nullptr;
    QCheckBox* sendEmailCheckbox_ = nullptr;
    QPushButton* generateLinkButton_ = nullptr;
    QPushButton* doneButton_ = nullptr;
    QLabel* errorMessageLabel_ = nullptr;
    QPushButton* errorViewCloseButton_ = nullptr;
    QTextBrowser* linkField_ = nullptr;
};
