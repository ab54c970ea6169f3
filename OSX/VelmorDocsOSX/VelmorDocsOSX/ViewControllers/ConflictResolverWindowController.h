#pragma once
// ConflictResolverWindowController: the sheet over the main window for an
// upload the server refused. It names the file and the server's message and
// offers the choices the reply allows; each choice resolves the failure by
// exactly one call on the event. The move choice replaces the choices with
// a destination chooser.
//
// A window-modal QDialog: the main window opens it with open(), which
// returns at once, and learns its end from finished(int): 1 when a choice
// was made, 0 for try later (the try-later row, Escape, or a move that
// could not be made). Every exit resolves the failure; an exception from
// the event is logged and the failure is resolved as try later, so nothing
// reaches Qt's event loop and the event's sync blocker never outlives the
// sheet.
//
// Threads: the GUI thread only.

#include <QtWidgets/QDialog>

#include <boost/shared_ptr.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTableWidget;
class QLabel;
class SelectLocationCellView;

namespace AppEvents {
class UploadFailed;
}

class ConflictResolverWindowController : public QDialog {
public:
    // The row views, in the order they may appear.
    enum class Row { Header, UseMyDoc, UseServerDoc, DeleteFile, ChooseLocation, TryLater, ConflictInfo };

    // The sheet for the failure, on the main window; none when the event
    // or its item or reply is missing. The controller may outlive its
    // parent window: the pointer then deletes nothing.
    static std::shared_ptr<ConflictResolverWindowController>
    make(const boost::shared_ptr<AppEvents::UploadFailed>& uploadFailed, QWidget* parent);
    ~ConflictResolverWindowController() override;

    const boost::shared_ptr<AppEvents::UploadFailed>& uploadFailed() const { return uploadFailed_; }
    const std::string& uploadLocation() const { return uploadLocation_; }
    const std::string& fileName() const { return fileName_; }
    const std::vector<Row>& buttons() const { return buttons_; }
    bool isDisplaySelectLocation() const { return isDisplaySelectLocation_; }

    void useMyDoc();
    void useServerDoc();
    void justDelete();
    void useSelectLocation();
    void selectLocation();
    void cancelLocation();
    // 0 resolves as try later first; then the sheet ends with the code.
    void closeDialog(int returnCode);

    QTableWidget* tableView() const { return tv_; }
    QLabel* errorMessageField() const { return errorMessageField_; }
    SelectLocationCellView* selectLocationCell() const { return selectLocationCell_; }
    // The table's row showing that row view; -1 when it is not shown.
    int rowOf(Row row) const;

    // Escape: closeDialog with 0.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    ConflictResolverWindowController(boost::shared_ptr<AppEvents::UploadFailed> uploadFailed, QWidget* parent);

    void windowDidLoad();
    void reloadTable();
    void tableViewSelectionDidChange();
    QWidget* rowView(Row row) const;
    bool confirm(const std::string& message, const std::string& informativeText);
    // The location into the message, the file name into the informative
    // text; on "Yes" the resolution, and the sheet ends.
    void resolveAfterAsking(const char* messageKey, const char* informativeKey, const char* what,
                            const std::function<void()>& resolve);
    // Runs one call on the event; a throw is logged and, unless told
    // otherwise, resolved as try later. Whether the call returned.
    template <class Call>
    bool guarded(const char* what, Call&& call, bool setAsideOnThrow = true);

    const boost::shared_ptr<AppEvents::UploadFailed> uploadFailed_;
    std::string uploadLocation_;
    std::string fileName_;
    std::vector<Row> buttons_;
    bool isDisplaySelectLocation_ = false;
    bool resolved_ = false;
    QTableWidget* tv_ = nullptr;
    QLabel* errorMessageField_ = nullptr;
    SelectLocationCellView* selectLocationCell_ = nullptr;
    std::vector<QWidget*> rowViews_;
};
