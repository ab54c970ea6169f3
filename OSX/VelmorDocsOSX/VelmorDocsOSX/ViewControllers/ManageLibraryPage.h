/*
 * Puts a tree of Qt widgets behind an abstract view, so the logic can work with strings, flags,
 * row numbers and shared library objects instead of widgets. State goes to the screen through the
 * setters, and the user's edits come back through the matching getters. The controller pointer
 * starts null and attach supplies the controller, so the page has no logic to call before then. A
 * second set of accessors bypasses the view interface and hands out the widgets themselves.
 */
#pragma once
// ManageLibraryPage: the widgets of the library editor page (the library
// list, the detail tabs, the two segment controls, the create and
// save-progress sheets) behind ManageLibraryView; every action goes to the
// page's logic. Exposed for the interface tests.
//
// Threads: the GUI thread only.

#include "OSX/VelmorDocsOSX/VelmorDocsOSX/ViewControllers/ManageLibraryView.h"

#include <QtWidgets/QWidget>

// Forward declarations are enough here because the class holds only pointers to these types. Code
// that calls through one of the accessors has to include the full header of that widget itself.
class QButtonGroup;
class QCheckBox;
class QDialog;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStandardItemModel;
class QTabWidget;
class ShareTokenField;
class SingleColBrowserDelegate;
class NetworkBrowserWindowController;
class ManageLibraryViewController;

// Bases are destroyed in reverse order, so the ManageLibraryView part is gone before QWidget's
// destructor deletes the remaining child widgets. There is no Q_OBJECT macro, so the class cannot
// declare signals of its own.
class ManageLibraryPage : public QWidget, public ManageLibraryView {
public:
    // With a parent, Qt's ownership applies: the parent deletes the page. Without one, the creator
    // must destroy it.
    explicit ManageLibraryPage(QWidget* parent = nullptr);
    ~ManageLibraryPage() override;

    // Connects the widgets' actions to the logic.
    void attach(ManageLibraryViewController& controller);

    // From here to runContentsChooser each method overrides the view interface, so a signature
    // changed there must be changed here too or the build fails.
    void setApplyCancelEnabled(bool enabled) override;
    void setSyncChecked(bool on) override;
    bool syncChecked() override;
    void setNameText(const std::string& text) override;
    std::string nameText() override;
    void setDescriptionText(const std::string& text) override;
    std::string descriptionText() override;
    // The owner has a setter but no getter in this class, as it is shown in a label the user
    // cannot edit.
    void setOwnerText(const std::string& text) override;
    void setAllowControlChecked(bool on) override;
    bool allowControlChecked() override;
    void setForceDownloadChecked(bool on) override;
    bool forceDownloadChecked() override;
    void setAllowControlExplanation(const std::string& text) override;
    void setForceDownloadExplanation(const std::string& text) override;
    void setShareTokens(const std::vector<ShareToken>& tokens) override;
    // The optional keeps two results apart: no value at all, and a list that is present but empty.
    // Callers must test it before reading the tokens.
    std::optional<std::vector<ShareToken>> shareTokens() override;
    void setContents(const std::vector<std::shared_ptr<Pontrel::NodeItem>>& items) override;
    std::vector<int> selectedContentsRows() override;
    void setDetailVisible(bool visible) override;
    bool detailVisible() override;
    void selectFirstDetailTab() override;
    void setNoPermissionVisible(bool visible) override;
    void setDeleteSegmentEnabled(bool enabled) override;
    void setLibraryRows(const std::vector<std::shared_ptr<Pontrel::DeviceLibrary>>& rows) override;
    // Row 0 is an ordinary value, so "no row" has to be passed as an empty optional, not as zero.
    void setSelectedRow(std::optional<std::int64_t> row) override;
    void setObservingSelection(bool observing) override;
    void setLoadingSpinner(bool running) override;
    void endEditing() override;
    void showCreateSheet(const std::string& prompt, const std::string& name) override;
    std::string createSheetName() override;
    void closeCreateSheet() override;
    void showSaveProgress() override;
    void closeSaveProgress() override;
    // Returns nothing, so the chosen items cannot be read from the call itself.
    void runContentsChooser() override;

    // The widgets, for the tests.
    QListView* libraryList() const { return libraryList_; }
    // This is the live model, not a copy: changing an item through it changes what an attached
    // view shows.
    QStandardItemModel* libraryRows() const { return rows_; }
    QTabWidget* detailTabs() const { return detailTabs_; }
    QLineEdit* nameField() const { return name_; }
    QPlainTextEdit* descriptionField() const { return description_; }
    QLabel* ownerLabel() const { return owner_; }
    QLabel* noPermissionLabel() const { return noPermission_; }
    QCheckBox* syncBox() const { return sync_; }
    QCheckBox* allowControlBox() const { return allowControl_; }
    QCheckBox* forceDownloadBox() const { return forceDownload_; }
    QLabel* allowControlExplanation() const { return allowExplanation_; }
    QLabel* forceDownloadExplanation() const { return forceExplanation_; }
    ShareTokenField* shareField() const { return shares_; }
    QListView* contentsList() const { return contentsList_; }
    QButtonGroup* addRemoveSegments() const { return addRemove_; }
    QButtonGroup* contentsSegments() const { return contentsAddRemove_; }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* cancelButton() const { return cancel_; }
    QProgressBar* loadingSpinner() const { return loading_; }
    QDialog* createSheet() const { return createSheet_; }
    QLabel* createSheetLabel() const { return createLabel_; }
    QLineEdit* createSheetField() const { return createName_; }
    QPushButton* createSheetOK() const { return createOK_; }
    QPushButton* createSheetCancel() const { return createCancel_; }
    QDialog* saveProgressSheet() const { return saveSheet_; }
    NetworkBrowserWindowController* contentsChooser() const { return chooser_; }

private:
    // Only declared here, so its layout can change without rebuilding the code that includes this
    // header.
    class ChooserAnswer;

    void buildCreateSheet();
    void buildSaveSheet();

    // Held as a plain pointer, so the page does not keep the controller alive.
    ManageLibraryViewController* controller_ = nullptr;
    bool observing_ = false;
    bool createClosing_ = false;
    QListView* libraryList_ = nullptr;
    // A QListView does not take ownership of the model set on it, so the model's lifetime must be
    // arranged separately, for example through a QObject parent.
    QStandardItemModel* rows_ = nullptr;
    QProgressBar* loading_ = nullptr;
    QTabWidget* detailTabs_ = nullptr;
    QLabel* noPermission_ = nullptr;
    QCheckBox* sync_ = nullptr;
    QLineEdit* name_ = nullptr;
    QPlainTextEdit* description_ = nullptr;
    QLabel* owner_ = nullptr;
    ShareTokenField* shares_ = nullptr;
    QCheckBox* allowControl_ = nullptr;
    QLabel* allowExplanation_ = nullptr;
    QCheckBox* forceDownload_ = nullptr;
    QLabel* forceExplanation_ = nullptr;
    QListView* contentsList_ = nullptr;
    SingleColBrowserDelegate* contents_ = nullptr;
    // A QButtonGroup is not a widget: it groups buttons logically and neither draws nor lays them
    // out.
    QButtonGroup* addRemove_ = nullptr;
    QButtonGroup* contentsAddRemove_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QDialog* createSheet_ = nullptr;
    QLabel* createLabel_ = nullptr;
    QLineEdit* createName_ = nullptr;
    QPushButton* createOK_ = nullptr;
    QPushButton* createCancel_ = nullptr;
    QDialog* saveSheet_ = nullptr;
    NetworkBrowserWindowController* chooser_ = nullptr;
    // A shared_ptr member may point to an incomplete type, because the deleter is fixed where the
    // object is created. As the last member it is released first, before QWidget's destructor
    // runs.
    std::shared_ptr<ChooserAnswer> chooserAnswer_;
};
